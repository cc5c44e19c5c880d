// What the call page shows around its form: labels from language.ini, the
// title, the tabs and the client script: the page's own script files with
// their data block, and the automation members that return script text
// (built by logged_calls_script).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/common/call_timing_script.h"
#include "calls/form/nv_logged_calls.h"
#include "engine/page_script.h"
#include "engine/page_text.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

// Sets each form label from its language.ini section and key. A blank text is skipped, so the
// form's own label stays. Labels marked technicians_only are skipped for any user type but 1.
int16_t nv_logged_calls::of_translate() {
    struct label {
        const char* section;
        const char* key;
        const char* control;
        bool checkbox;
        bool technicians_only;
    };
    static constexpr label labels[] = {
        {"call details tab", "contactname", "contact_name_t", false, false},
        {"call types", "singular", "call_type_description_t", false, false},
        {"call categories", "singular", "call_category_description_t", false, false},
        {"sub categories", "singular", "sub_category_description_t", false, false},
        {"product details tab", "singular", "product_description_t", false, false},
        {"call status", "key", "call_status_description_t", false, false},
        {"call details tab", "description", "call_description_t", false, false},
        {"call details tab", "problem", "problem_t", false, false},
        {"customer products tab", "serialno", "serial_no_t", false, true},
        {"call priority", "key", "call_priority_description_t", false, true},
        {"call details tab", "contract", "contract_description_t", false, true},
        {"customer details tab", "singular", "cust_t", false, true},
        {"call details tab", "number", "call_no_t", false, true},
        {"call details tab", "datelogged", "date_logged_t", false, true},
        {"call details tab", "solution", "solution_t", false, true},
        {"call details tab", "assignedto", "assigned_to_t", false, true},
        {"call details tab", "callduration", "call_duration_t", false, true},
        {"call details tab", "outofhours", "out_of_hours", true, true},
        {"call details tab", "duedate", "cbx_due_date", true, true},
        {"call details tab", "callclosed", "call_closed", true, true},
        {"call details tab", "dateclosed", "date_closed_t", false, true},
        {"call details tab", "totalduration", "total_duration_t", false, true},
    };
    for (const label& l : labels) {
        if (l.technicians_only && ii_user_type != 1) continue;
        std::string text = engine::page_text(is_ini, l.section, l.key, "");
        if (platform::text::trim_blanks(text).empty()) continue;
        // The closing quote completes the Modify value. For example, "Contact" becomes "Contact:".
        std::string value = platform::dw::modify_quoted(text) + ":'";
        // A label that does not take the text keeps the form's own.
        (void)modify(std::string(l.control) + (l.checkbox ? ".CheckBox.text='" : ".text = '") + value);
    }
    return 1;
}

std::string nv_logged_calls::of_gettitle() {
    return engine::page_text(is_ini, "support menu", "logcall", "Log a Support Call");
}

bool nv_logged_calls::custom_fields_tab(std::string& as_tabname) {
    // Whether a custom-fields tab exists, with its name written to as_tabname.
    return custom_tab_.find(of_sqlca(), as_tabname);
}

int16_t nv_logged_calls::of_gettabs(std::vector<std::string>& as_tabs) {
    // The call-details tab always comes first. Only user type 1 gets more: the custom tab if there
    // is one, then the additional-calls tab.
    as_tabs.assign(1, engine::page_text(is_ini, "call details tab", "tabname", "Call Details"));
    if (ii_user_type != 1) return 1;
    std::string custom;
    if (custom_fields_tab(custom)) as_tabs.push_back(custom);
    as_tabs.push_back(engine::page_text(is_ini, "additional calls tab", "tabname", "Additional Calls"));
    return 1;
}

std::string nv_logged_calls::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    // An unset call number is taken from the current row. If the row has none, the member keeps
    // its old value.
    if (il_call_no < 1) il_call_no = item_long(getrow(), "call_no").value_or(il_call_no);
    logged_calls_script::tabs_input in;
    in.ini = is_ini;
    in.user_type = ii_user_type;
    if (il_call_no >= 1) in.call_no = il_call_no;
    // Edit rights come from the technician access index for "EDITCALLDETAILS", checked against
    // is_rights.
    in.can_edit_call = of_allowaccess(of_get_technician_access_index("EDITCALLDETAILS"), is_rights);
    std::string custom;
    // The custom-fields tab is visible only to technicians, and only when one exists.
    in.custom_fields_visible = ii_user_type == 1 && custom_fields_tab(custom);
    return logged_calls_script::of_gettabsjava(in, as_tabsjava);
}

// ---- the client script --------------------------------------------------------

logged_calls_script_context nv_logged_calls::script_context() {
    // A snapshot of the form's state for logged_calls_script. Callers that let the script change
    // it pass it back through take_script_context.
    logged_calls_script_context ctx;
    ctx.user_type = ii_user_type;
    // A refused save's form keeps the stopwatch as the submit left it,
    // stopped at what was typed: only a new form starts it at load.
    ctx.new_call = ib_new_call && !of_saverefused();
    // A call number below 1 leaves ctx.call_no empty.
    if (il_call_no >= 1) ctx.call_no = il_call_no;
    ctx.row_call_no = item_long(getrow(), "call_no");
    ctx.timezoneoffset = il_timezoneoffset;
    ctx.durationformat = is_durationformat;
    ctx.dateformat = getitemstring(getrow(), "system_dateformat").value_or("");
    ctx.ini = is_ini;
    ctx.browsername = is_browsername;
    ctx.mandatory = {ii_contactname, ii_calltype,     ii_product,         ii_assignedto,    ii_category,
                     ii_problem,     ii_solution,     ii_callduration,    ii_callstatus,    ii_calldescription,
                     ii_totalduration, ii_subcategory, ii_serial_no,      ii_callpriority};
    ctx.trans = of_sqlca();
    ctx.customer = item_long(getrow(), "cust_no");
    return ctx;
}

// Copies back the call number, only when the script set one, and all fourteen mandatory flags.
void nv_logged_calls::take_script_context(const logged_calls_script_context& ctx) {
    if (ctx.call_no) il_call_no = *ctx.call_no;
    const logged_calls_mandatory& m = ctx.mandatory;
    ii_contactname = m.ii_contactname;
    ii_calltype = m.ii_calltype;
    ii_product = m.ii_product;
    ii_assignedto = m.ii_assignedto;
    ii_category = m.ii_category;
    ii_problem = m.ii_problem;
    ii_solution = m.ii_solution;
    ii_callduration = m.ii_callduration;
    ii_callstatus = m.ii_callstatus;
    ii_calldescription = m.ii_calldescription;
    ii_totalduration = m.ii_totalduration;
    ii_subcategory = m.ii_subcategory;
    ii_serial_no = m.ii_serial_no;
    ii_callpriority = m.ii_callpriority;
}

std::optional<std::string> nv_logged_calls::page_script() {
    logged_calls_script_context ctx = script_context();
    const nlohmann::json data = logged_calls_script::page_data(ctx);
    take_script_context(ctx);
    // Checked after take_script_context, so the call number and flags are already saved when no
    // script is returned.
    if (ctx.mandatory_unread) return std::nullopt;
    namespace ls = logged_calls_script;
    // Customers get only the common script. Technicians also get the stopwatch, duration and
    // technician scripts, in that order.
    if (ii_user_type != 1) return engine::page_script(ls::kDataBlockId, data, {ls::logged_calls_js()});
    return engine::page_script(ls::kDataBlockId, data,
                               {ls::logged_calls_js(), call_timing_script::stopwatch_js(),
                                call_timing_script::duration_js(), ls::logged_calls_technician_js()});
}

std::string nv_logged_calls::of_getjavascript() {
    logged_calls_script_context ctx = script_context();
    std::string script = logged_calls_script::of_getjavascript(ctx);
    take_script_context(ctx);
    return script;
}

std::string nv_logged_calls::of_getonsubmitjavascript() {
    logged_calls_script_context ctx = script_context();
    std::string script = logged_calls_script::of_getonsubmitjavascript(ctx);
    take_script_context(ctx);
    return script;
}

int16_t nv_logged_calls::of_getmandatory() {
    logged_calls_script_context ctx = script_context();
    // The mandatory flags read into ctx.mandatory are written back to the members.
    int16_t rc = logged_calls_script::of_getmandatory(ctx.trans, ctx.mandatory);
    take_script_context(ctx);
    return rc;
}

std::string nv_logged_calls::of_getmandatoryjavascript(int16_t ai_mandatory, const std::string& as_column,
                                                       const std::string& as_html_column,
                                                       const std::string& as_errmsg) {
    return logged_calls_script::of_getmandatoryjavascript(ai_mandatory, as_column, as_html_column, as_errmsg);
}

int16_t nv_logged_calls::of_convert_to_hhmmss(int32_t al_duration, int16_t& ai_hrs, int16_t& ai_mins,
                                              int16_t& ai_secs) {
    return logged_calls_script::of_convert_to_hhmmss(al_duration, ai_hrs, ai_mins, ai_secs);
}

std::string nv_logged_calls::of_getupdatestartjavascript() {
    return logged_calls_script::of_getupdatestartjavascript();
}
// This and the getters below build a fresh context on each call and do not write it back, so any
// change the script makes to it does not reach the members.
std::string nv_logged_calls::of_getitemerrorjavascript() {
    return logged_calls_script::of_getitemerrorjavascript(script_context());
}
std::string nv_logged_calls::of_getitemchangedjavascript(const std::string& as_none) {
    return logged_calls_script::of_getitemchangedjavascript(script_context(), as_none);
}
std::string nv_logged_calls::of_getsetfocusjavascript(const std::string& as_none) {
    return logged_calls_script::of_getsetfocusjavascript(script_context(), as_none);
}
std::string nv_logged_calls::of_getelementjavascript() { return logged_calls_script::of_getelementjavascript(); }
std::string nv_logged_calls::of_getbuttonclickedjavascript() {
    return logged_calls_script::of_getbuttonclickedjavascript(script_context());
}
std::string nv_logged_calls::of_getcalcdurationjavascript() {
    return logged_calls_script::of_getcalcdurationjavascript(script_context());
}
std::string nv_logged_calls::of_convertdurationsjavascript() {
    return logged_calls_script::of_convertdurationsjavascript();
}
std::string nv_logged_calls::of_getstopwatchjavascript() {
    return logged_calls_script::of_getstopwatchjavascript(script_context());
}
std::string nv_logged_calls::of_getsubcategories() {
    return logged_calls_script::of_getsubcategories(script_context());
}
std::string nv_logged_calls::of_getserialjavascript(const std::string& as_none) {
    return logged_calls_script::of_getserialjavascript(script_context(), as_none);
}
std::string nv_logged_calls::of_getcontractjavascript(const std::string& as_none) {
    return logged_calls_script::of_getcontractjavascript(script_context(), as_none);
}
