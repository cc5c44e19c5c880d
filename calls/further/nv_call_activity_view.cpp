// What the call activity page shows around its form: a new record's
// defaults, the date and duration formats, labels, title, tabs, the Submit
// and Cancel buttons and the client script (its file with the data block;
// the script members by contract).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/common/call_timing_script.h"
#include "calls/common/further_calls.h"
#include "calls/form/logged_calls_script.h"
#include "calls/further/additional_call_script.h"
#include "calls/further/call_activity_script.h"
#include "calls/further/nv_call_activity.h"
#include "engine/nv_html.h"
#include "engine/page_script.h"
#include "engine/page_text.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace {

using platform::Kind;
using platform::Value;

std::string text_of(const Value& v) { return v.kind() == Kind::String ? v.str() : std::string(); }

// A text for a single-quoted script literal inside a double-quoted HTML
// attribute: escaped for the script, then for the attribute.
std::string attr_script_text(std::string_view s) {
    const std::string quoted = platform::dw::js_string(s);
    return platform::dw::html_escape(quoted.substr(1, quoted.size() - 2));
}

std::string tab_attribute(const std::string& prompt, const std::string& link) {
    return "onMouseover=\"this.style.cursor = 'hand';\" onClick=\"\n"
           "  var li_status = dwClient.GetItemStatus(dwClient.GetRow(),0);\n"
           "  if((li_status==1)||(li_status==3))\n"
           "  {\n"
           "\t\tif(!confirm('" + attr_script_text(prompt) + "'))\n"
           "\t\t\treturn false;\n"
           "  }\n"
           "  window.parent.document.location.href='" + platform::dw::html_escape(link) + "';\n\"";
}

}  // namespace

// ---- the form's set-up ------------------------------------------------------------

int16_t nv_call_activity::of_setdefaults(int16_t ai_row) {
    std::vector<Value> formats{Value(""), Value("")};
    // No SYSPARAMS row keeps the defaults; a failed read must not pass for one.
    if (platform::db::Transaction* sqlca = of_sqlca())
        if (sqlca->select_into("SELECT SYSPARAMS.SYSTEM_DATEFORMAT, SYSPARAMS.SYSTEM_DURATIONFORMAT FROM SYSPARAMS",
                               {}, formats,
                               std::vector<platform::db::Want>{platform::db::Want::String,
                                                               platform::db::Want::String}) < 0)
            return -1;
    is_durationformat = text_of(formats[1]);
    // The save reads the duration format from the row.
    if (ids_datastore.set_item(ai_row, "system_dateformat", formats[0]) != 1 ||
        ids_datastore.set_item(ai_row, "system_durationformat", formats[1]) != 1)
        return -1;
    if (int16_t rc = setitemnumber(ai_row, "call_no", il_call_no); rc != 1) return rc;
    if (il_additional_call_no > 0)
        if (int16_t rc = setitemnumber(ai_row, "additional_call_no", il_additional_call_no); rc != 1) return rc;
    std::string name, full_name;
    of_get_user_info(name, full_name);
    const int32_t row = getrow();
    if (int16_t rc = setitemnumber(row, "user_id", il_user_id); rc != 1) return rc;
    if (int16_t rc = setitemstring(row, "user_name", name); rc != 1) return rc;
    if (int16_t rc = setitemstring(row, "user_fullname", full_name); rc != 1) return rc;
    return of_setformats(ai_row);
}

int16_t nv_call_activity::of_convert_to_hhmmss(int32_t al_duration, int16_t& ai_hrs, int16_t& ai_mins,
                                               int16_t& ai_secs) {
    return logged_calls_script::of_convert_to_hhmmss(al_duration, ai_hrs, ai_mins, ai_secs);
}

int16_t nv_call_activity::of_setformats(int16_t ai_row) {
    const std::string date_format = getitemstring(ai_row, "system_dateformat").value_or("");
    is_durationformat = getitemstring(ai_row, "system_durationformat").value_or("");
    // Without the mask the date shows in the form's own one.
    (void)modify("activity_date.Editmask.mask = '" + platform::dw::modify_quoted(date_format) + " hh:mm'");
    if (additional_call_script::is_standard_format(is_durationformat)) {
        // Parts left shown are not read back: the save takes the duration.
        (void)modify("DESTROY c_duration_hh DESTROY c_duration_mm DESTROY c_duration_ss DESTROY t_hrs_mins "
                     "DESTROY t_mins_secs DESTROY time_t");
        return 1;
    }
    const int32_t row = getrow();
    int16_t hours = 0, minutes = 0, seconds = 0;
    logged_calls_script::of_convert_to_hhmmss(further_calls::as_long(ids_datastore.get_item(row, "activity_duration")),
                                              hours, minutes, seconds);
    // A part left at 0 would be saved as such once another part changes; a
    // refused save's parts hold what was typed.
    if (!of_saverefused() &&
        (setitemnumber(row, "c_duration_hh", hours) != 1 || setitemnumber(row, "c_duration_mm", minutes) != 1 ||
         setitemnumber(row, "c_duration_ss", seconds) != 1))
        return -1;
    // The save takes the parts; a duration left shown is not read back.
    (void)modify("DESTROY activity_duration");
    return 1;
}

// ---- labels, title, tabs ------------------------------------------------------------

int16_t nv_call_activity::of_translate() {
    struct label {
        const char* control;
        const char* section;
        const char* key;
    };
    static constexpr label labels[] = {
        {"title_t", "call activity", "title"},          {"call_no_t", "log a support call", "callnumber"},
        {"activity_date_t", "call activity", "activitydate"}, {"username_t", "users", "username"},
        {"activity_duration_t", "call activity", "duration"}, {"comments_t", "call activity", "comments"},
    };
    // Labels end in a colon; the form's title does not.
    for (const label& l : labels) {
        const std::string text = engine::page_text(is_ini, l.section, l.key, "");
        if (platform::text::blank(text)) continue;
        const bool title = std::string_view(l.control) == "title_t";
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text = '" + platform::dw::modify_quoted(text) + (title ? "'" : ":'"));
    }
    return 1;
}

std::string nv_call_activity::of_gettitle() {
    return engine::page_text(is_ini, "call details tab", "tabname", "Call Details");
}

bool nv_call_activity::custom_fields_tab(std::string& as_tabname) {
    return custom_tab_.find(of_sqlca(), as_tabname);
}

int16_t nv_call_activity::of_gettabs(std::vector<std::string>& as_tabs) {
    as_tabs.assign(1, engine::page_text(is_ini, "call details tab", "tabname", "Call Details"));
    std::string custom;
    if (custom_fields_tab(custom)) as_tabs.push_back(custom);
    as_tabs.push_back(engine::page_text(is_ini, "additional calls tab", "tabname", "Additional Calls"));
    return 1;
}

int16_t nv_call_activity::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    const std::string prompt =
        engine::page_text(is_ini, "web items", "changesdetected",
                          "Changes have been detected,if you continue you will lose these changes. Continue?");
    if (il_call_no < 1) il_call_no = further_calls::as_long(ids_datastore.get_item(getrow(), "call_no")).value_or(0);
    const std::string n = std::to_string(il_call_no);
    as_tabsjava.assign(1, std::string());
    std::string custom;
    if (custom_fields_tab(custom)) {
        std::string link;
        if (il_call_no >= 1)
            link = (of_allowaccess(of_get_technician_access_index("EDITCALLDETAILS"), is_rights)
                        ? "qvCustomFields.asp?system_type=L&system_no="
                        : "qvViewCustomFields.asp?system_type=L&system_no=") +
                   n;
        as_tabsjava.push_back(tab_attribute(prompt, link));
    }
    as_tabsjava.push_back(tab_attribute(prompt, "qvListAdditionalCalls.asp?call_no=" + n));
    return 1;
}

// ---- the page around the form ----------------------------------------------------------

std::string nv_call_activity::of_page(const std::string& as_generated) {
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    // A Cancel address is a checked relative address of a host page; it is
    // escaped for the script literal and the attribute all the same.
    const std::string cancel = engine::page_text(is_ini, "general", "cancel", "Cancel");
    std::string body = as_generated + "<BR><TABLE><TR><TD>" + html.of_getsubmitbutton() + "</TD><TD><BR>" +
                       "<INPUT id=INPUT1 type=button value=\"" + platform::dw::html_escape(cancel) +
                       "\" onclick=\"window.parent.document.location.href='" + attr_script_text(is_cancel) +
                       "';\"></TD></TR></TABLE>";
    body += page_script();
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    return html.of_getbasepage(html.of_getbasetabs(of_gettitle(), tabs, tabsjava, body, 1), ii_user_type);
}

// ---- the client script --------------------------------------------------------------

std::string nv_call_activity::page_script() {
    const call_activity_script::context ctx{is_durationformat, is_ini};
    return engine::page_script(call_activity_script::kDataBlockId, call_activity_script::page_data(ctx),
                               {call_timing_script::duration_js(), call_activity_script::call_activity_js()});
}

std::string nv_call_activity::of_getjavascript() {
    return call_activity_script::of_getjavascript({is_durationformat, is_ini});
}
std::string nv_call_activity::of_getonsubmitjavascript() {
    return call_activity_script::of_getonsubmitjavascript({is_durationformat, is_ini});
}
std::string nv_call_activity::of_getitemerrorjavascript() {
    return call_activity_script::of_getitemerrorjavascript({is_durationformat, is_ini});
}
std::string nv_call_activity::of_getupdatestartjavascript() {
    return call_activity_script::of_getupdatestartjavascript();
}
std::string nv_call_activity::of_getitemchangedjavascript(const std::string& /*as_none*/) {
    return call_activity_script::of_getitemchangedjavascript();
}
std::string nv_call_activity::of_getcalcdurationjavascript() {
    return call_activity_script::of_getcalcdurationjavascript();
}
std::string nv_call_activity::of_convertdurationsjavascript() {
    return call_activity_script::of_convertdurationsjavascript();
}
std::string nv_call_activity::of_getsetfocusjavascript(const std::string& /*as_none*/) {
    return call_activity_script::of_getsetfocusjavascript();
}
std::string nv_call_activity::of_getstopwatchjavascript() {
    return call_activity_script::of_getstopwatchjavascript();
}
std::string nv_call_activity::of_getbuttonclickedjavascript() {
    return call_activity_script::of_getbuttonclickedjavascript();
}
std::string nv_call_activity::of_getmandatoryjavascript(const std::string& as_column,
                                                        const std::string& as_html_column,
                                                        const std::string& as_errmsg) {
    return call_activity_script::of_getmandatoryjavascript(as_column, as_html_column, as_errmsg);
}
