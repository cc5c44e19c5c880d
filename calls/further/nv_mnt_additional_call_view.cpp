// What the further-call page shows around its form: a new row's defaults,
// the drop-down and formats, labels, title, tabs, buttons and the client
// script (its files with their data block; the script members by contract).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/common/call_timing_script.h"
#include "calls/common/further_calls.h"
#include "calls/form/logged_calls_script.h"
#include "calls/further/additional_call_script.h"
#include "calls/further/nv_mnt_additional_call.h"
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
    // js_string's result is taken to carry one quote character at each end; substr drops those two
    // so the caller can wrap the text in its own single quotes, and the inner text is then
    // HTML-escaped for the double-quoted attribute around it.
    const std::string quoted = platform::dw::js_string(s);
    return platform::dw::html_escape(quoted.substr(1, quoted.size() - 2));
}

// The length of a UTF-8 text as the browser's script counts it (UTF-16 units).
long script_length(std::string_view utf8) {
    // Counting starts at zero, so an empty text has length 0.
    long n = 0;
    for (unsigned char c : utf8) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so each character is counted once, at
        // its lead byte.
        if ((c & 0xC0) == 0x80) continue;
        // A lead byte of 0xF0 or more starts a four-byte character, which the browser holds as a
        // surrogate pair, so it counts 2: "é" (C3 A9) counts 1, while F0 9F 98 80 counts 2.
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// One tab's attributes: a changed row asks before leaving.
std::string tab_attribute(const std::string& prompt, const std::string& link) {
    // The cursor handler comes first; the onClick body is appended after it, one script line per
    // entry.
    std::string s = "onMouseover=\"this.style.cursor = 'hand';\" onClick=\"";
    // A row whose item status is 1 or 3 asks the prompt first, and cancelling returns false so the
    // page stays. Otherwise the parent window goes to the link, which is HTML-escaped inside a
    // single-quoted script string.
    const std::string lines[] = {
        "  var li_status;",
        "  li_status = dwClient.GetItemStatus(dwClient.GetRow(),0);",
        "  if((li_status==1)||(li_status==3))",
        "  { \t",
        "\t\tif(!confirm('" + attr_script_text(prompt) + "'))",
        "\t\t{",
        "\t\t\treturn false;",
        "\t\t}",
        "  }",
        "  window.parent.document.location.href='" + platform::dw::html_escape(link) + "';",
    };
    for (const std::string& line : lines) s.append("\n").append(line);
    // The closing quote ends the onClick attribute opened above.
    return s + "\n\"";
}

}  // namespace

// ---- the form's set-up ------------------------------------------------------------

int16_t nv_mnt_additional_call::of_setdefaults(int16_t ai_row) {
    // The three items are set in order and the first failure stops the set-up with -1; later items
    // are then left as they were.
    if (setitemnumber(ai_row, "logged_by", il_logged_by) != 1 || setitemnumber(ai_row, "call_no", il_call_no) != 1 ||
        setitemnumber(ai_row, "web_additional_call", 1) != 1)
        return -1;
    // Initial values are an empty date format, the member's current duration format and 0 for
    // recording activity; without a transaction the select is skipped and these are written to the
    // row.
    std::vector<Value> formats{Value(""), Value(is_durationformat), Value(0)};
    if (platform::db::Transaction* sqlca = of_sqlca()) {
        using platform::db::Want;
        // No row keeps the defaults; a failed read must not pass for one.
        if (sqlca->select_into("SELECT SYSPARAMS.SYSTEM_DATEFORMAT , SYSPARAMS.SYSTEM_DURATIONFORMAT , "
                               "SYSPARAMS.RECORD_CALL_ACTIVITY FROM WEB_DEFAULTS , SYSPARAMS "
                               "WHERE ( WEB_DEFAULTS.SYSTEM_NO =0 ) AND ( WEB_DEFAULTS.SYSTEM_TYPE ='L' ) ",
                               {}, formats, std::vector<Want>{Want::String, Want::String, Want::Number}) < 0)
            return -1;
    }
    // The member is updated here because script_context passes it to the client script.
    is_durationformat = text_of(formats[1]);
    nv_datastore& ds = ids_datastore;
    // The save reads the duration format from the row.
    if (ds.set_item(ai_row, "system_dateformat", formats[0]) != 1 ||
        ds.set_item(ai_row, "system_durationformat", formats[1]) != 1)
        return -1;
    // Only user type 1 gets record_call_activity; other users' rows leave that column untouched.
    if (ii_user_type == 1 && ds.set_item(ai_row, "record_call_activity", formats[2]) != 1) return -1;
    return 1;
}

int16_t nv_mnt_additional_call::of_convert_to_hhmmss(int32_t al_duration, int16_t& ai_hrs, int16_t& ai_mins,
                                                     int16_t& ai_secs) {
    return logged_calls_script::of_convert_to_hhmmss(al_duration, ai_hrs, ai_mins, ai_secs);
}

int16_t nv_mnt_additional_call::of_setformats(int16_t ai_row) {
    // A missing item reads as ""; the mask is the date format, quoted for a modify string, plus "
    // hh:mm", so "dd/mm/yyyy" gives "dd/mm/yyyy hh:mm".
    const std::string date_format = getitemstring(ai_row, "system_dateformat").value_or("");
    is_durationformat = getitemstring(ai_row, "system_durationformat").value_or("");
    const std::string mask = platform::dw::modify_quoted(date_format) + " hh:mm";
    // Without the mask the date shows in the form's own one, and its hint with it.
    (void)modify("date_logged.Editmask.mask = '" + mask + "'");
    (void)modify("t_dateformat.text = '( " + mask + " )'");
    // The standard format keeps call_duration and removes the hour, minute and second controls;
    // any other format keeps those parts and removes call_duration below.
    if (additional_call_script::is_standard_format(is_durationformat)) {
        // Parts left shown are not read back: the save takes the duration.
        (void)modify("DESTROY cc_hours DESTROY t_hrs_mins DESTROY cc_mins DESTROY t_mins_secs DESTROY cc_secs "
                     "DESTROY cb_stopwatch DESTROY time_t");
        return 1;
    }
    // The parts start at 0 and are filled from the row's stored call_duration.
    int16_t hours = 0, minutes = 0, seconds = 0;
    logged_calls_script::of_convert_to_hhmmss(further_calls::as_long(ids_datastore.get_item(ai_row, "call_duration")),
                                              hours, minutes, seconds);
    // A part left at 0 would be saved as such once another part changes; a
    // refused save's parts hold what was typed.
    if (!of_saverefused() &&
        (setitemnumber(ai_row, "cc_hours", hours) != 1 || setitemnumber(ai_row, "cc_mins", minutes) != 1 ||
         setitemnumber(ai_row, "cc_secs", seconds) != 1))
        return -1;
    // The save takes the parts; a duration left shown is not read back.
    (void)modify("DESTROY call_duration");
    return 1;
}

int16_t nv_mnt_additional_call::of_setdropdown(int16_t ai_row) {
    // A null assignee becomes -1, the same value passed as the default next, so an unassigned row
    // selects the entry labelled not_assigned_text.
    const std::optional<int32_t> assigned = further_calls::as_long(ids_datastore.get_item(ai_row, "assigned_to"));
    return of_setdropdown_value(ai_row, "user_name", "user_id", "user_name", assigned.value_or(-1), -1,
                                not_assigned_text()) == 1
               ? 1
               : -1;
}

int16_t nv_mnt_additional_call::of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field,
                                                     const std::string& as_code, const std::string& as_description,
                                                     int32_t al_value, int32_t al_default_value,
                                                     const std::string& as_none) {
    // A hidden drop-down is left alone and counts as success.
    if (describe(as_dropdown_field + ".visible") != "1") return 1;
    platform::dw::DataStore* child = ids_datastore.get_child(as_dropdown_field);
    if (!child) return -1;
    // A list that already has rows only takes al_value. An empty list gets one entry with code
    // al_default_value and text as_none, and the row then takes that default, so al_value is not
    // used on that path.
    if (child->row_count() > 0) return setitemstring(ai_row, as_dropdown_field, std::to_string(al_value)) == 1 ? 1 : -1;
    const long added = child->insert_row(0);
    if (added < 1) return -1;
    if (child->set_item(added, as_code, Value(al_default_value)) != 1 ||
        child->set_item(added, as_description, Value(as_none)) != 1)
        return -1;
    return setitemstring(ai_row, as_dropdown_field, std::to_string(al_default_value)) == 1 ? 1 : -1;
}

// ---- labels, title, tabs ------------------------------------------------------------

int16_t nv_mnt_additional_call::of_translate() {
    // Each entry maps a form control to the page-text section and key that relabel it.
    struct label {
        const char* control;
        const char* section;
        const char* key;
    };
    static constexpr label labels[] = {
        {"call_no_t", "log a support call", "callnumber"}, {"date_logged_t", "call details tab", "datelogged"},
        {"call_duration_t", "call details tab", "callduration"}, {"comments_t", "additional calls", "comments"},
        {"user_name_t", "call details tab", "assignedto"},     {"new_t", "toolbar buttons", "new"},
    };
    // The texts name the fields (the script's messages use them too); the
    // labels add their colon, as on the other call pages. NEW is a marker.
    for (const label& l : labels) {
        const std::string text = engine::page_text(is_ini, l.section, l.key, "");
        // A blank text leaves the control's own label.
        if (platform::text::blank(text)) continue;
        // Only new_t is written without a trailing colon.
        const bool marker = std::string_view(l.control) == "new_t";
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text = '" + platform::dw::modify_quoted(text) + (marker ? "'" : ":'"));
    }
    return 1;
}

std::string nv_mnt_additional_call::of_gettitle() {
    return engine::page_text(is_ini, "additional calls", "logcall", "Log Additional Call");
}

bool nv_mnt_additional_call::custom_fields_tab(std::string& as_tabname) {
    // The tab's name comes back through as_tabname; false means no custom-fields tab is added.
    return custom_tab_.find(of_sqlca(), as_tabname);
}

int16_t nv_mnt_additional_call::of_gettabs(std::vector<std::string>& as_tabs) {
    // The order is Call Details, then the custom tab for user type 1 when one is found, then
    // Additional Calls. This uses the same condition as of_gettabsjava, so the two lists match
    // entry by entry, as of_page passes them together.
    as_tabs.assign(1, engine::page_text(is_ini, "call details tab", "tabname", "Call Details"));
    std::string custom;
    if (ii_user_type == 1 && custom_fields_tab(custom)) as_tabs.push_back(custom);
    as_tabs.push_back(engine::page_text(is_ini, "additional calls tab", "tabname", "Additional Calls"));
    return 1;
}

std::string nv_mnt_additional_call::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    const std::string prompt =
        engine::page_text(is_ini, "web items", "changesdetected",
                          "Changes have been detected,if you continue you will lose these changes. Continue?");
    // When the member has no call number, it is read from the current row; a null reads as 0.
    if (il_call_no < 1) il_call_no = further_calls::as_long(ids_datastore.get_item(getrow(), "call_no")).value_or(0);
    std::string call_link, custom_link;
    // Without a call number both links stay empty, so those tabs navigate to an empty href.
    if (il_call_no >= 1) {
        const std::string n = std::to_string(il_call_no);
        // The edit pages are chosen only for user type 1 with edit rights on an open call;
        // everyone else gets the view pages.
        const bool edit = ii_user_type == 1 && can_edit_calls() && of_iscallopen(il_call_no);
        call_link = (edit ? "qvEditACall.asp?call_no=" : "qvViewACall.asp?call_no=") + n;
        custom_link = (edit ? "qvCustomFields.asp?system_type=L&system_no=" : "qvViewCustomFields.asp?system_type=L&system_no=") + n;
    }
    as_tabsjava.assign(1, tab_attribute(prompt, call_link));
    std::string custom;
    if (ii_user_type == 1 && custom_fields_tab(custom)) as_tabsjava.push_back(tab_attribute(prompt, custom_link));
    // The list tab is always added, even with il_call_no 0, in which case its link carries
    // call_no=0.
    as_tabsjava.push_back(tab_attribute(prompt, "qvListAdditionalCalls.asp?call_no=" + std::to_string(il_call_no)));
    // The result is returned through as_tabsjava; the returned string is always empty.
    return {};
}

// ---- the page around the form ----------------------------------------------------------

std::string nv_mnt_additional_call::of_page(const std::string& as_error, const std::string& as_generated) {
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    const std::string submit = platform::dw::html_escape(engine::page_text(is_ini, "web buttons", "submit", "Submit"));
    std::string body = as_error + as_generated;
    // Submit sends the client form's update; the row is not removed.
    body += "<P></P><BR><P align=center><INPUT id=CB_SUBMIT onclick=\"dwClient.Update();\" type=button value=\"" +
            submit + "\">";
    // Delete appears only for an existing entry, and only after the prompt is confirmed in the
    // browser.
    if (!ib_new_call) {
        const std::string prompt = engine::page_text(is_ini, "additional calls", "deletedialog",
                                                     "Delete the following additional call?");
        body += "&nbsp&nbsp&nbsp&nbsp&nbsp<INPUT id=CB_DELETE onclick=\"if (confirm('" + attr_script_text(prompt) +
                "')){\n dwClient.DeleteRow(dwClient.GetRow())\n};\" type=button value=\"" +
                platform::dw::html_escape(engine::page_text(is_ini, "toolbar buttons", "delete", "Delete")) + "\">";
    }
    body += "</P>";
    // The activity link is shown only to user type 1 and only when an entry number is set.
    if (ii_user_type == 1 && il_entry_) body += further_calls::activity_link(is_ini, il_call_no, il_entry_);
    body += page_script();
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    const std::string page =
        html.of_getbasetabs(of_gettitle(), tabs, tabsjava, body, static_cast<int>(tabsjava.size()));
    return "\n" + html.of_getbasepage(page, ii_user_type);
}

// ---- the client script --------------------------------------------------------------

additional_call_script::context nv_mnt_additional_call::script_context() {
    additional_call_script::context ctx;
    ctx.user_type = ii_user_type;
    // A refused save's form keeps the stopwatch as the submit left it,
    // stopped at what was typed: only a new form starts it at load.
    ctx.new_call = ib_new_call && !of_saverefused();
    // The format is the member set by of_setdefaults or of_setformats, so those should run before
    // the script is built.
    ctx.durationformat = is_durationformat;
    ctx.ini = is_ini;
    if (ii_user_type == 1 && call_logged_) ctx.call_logged = *call_logged_;
    // The limit is raised to the stored comment's UTF-16 length, using the row's original value.
    // For example, a stored comment of 300 units makes the limit at least 300, so an entry the
    // script would otherwise reject can still be reposted unchanged.
    if (rowcount() > 0) {
        const std::optional<Value> stored =
            ids_datastore.get_item(getrow(), "comments", platform::dw::Buffer::Primary, true);
        if (stored && stored->kind() == Kind::String)
            ctx.comments_limit = std::max(ctx.comments_limit, script_length(stored->str()));
    }
    return ctx;
}

std::string nv_mnt_additional_call::page_script() {
    namespace acs = additional_call_script;
    // script_context is built once here and used for the data block.
    const nlohmann::json data = acs::page_data(script_context());
    // Users other than type 1 get only the further-call script; type 1 also gets the stopwatch,
    // duration and technician scripts, in that order after it.
    if (ii_user_type != 1) return engine::page_script(acs::kDataBlockId, data, {acs::additional_call_js()});
    return engine::page_script(acs::kDataBlockId, data,
                               {acs::additional_call_js(), call_timing_script::stopwatch_js(),
                                call_timing_script::duration_js(), acs::additional_call_technician_js()});
}

// Each of these builds a fresh script_context, so the scripts reflect the row and members as they
// are at that moment.
std::string nv_mnt_additional_call::of_getjavascript() {
    return additional_call_script::of_getjavascript(script_context());
}
std::string nv_mnt_additional_call::of_getitemerrorjavascript() {
    return additional_call_script::of_getitemerrorjavascript(script_context());
}
std::string nv_mnt_additional_call::of_getonsubmitjavascript() {
    return additional_call_script::of_getonsubmitjavascript(script_context());
}
// These scripts take no context; they depend only on the argument passed, if any.
std::string nv_mnt_additional_call::of_convertdurationsjavascript() {
    return additional_call_script::of_convertdurationsjavascript();
}
std::string nv_mnt_additional_call::of_getcalcdurationjavascript() {
    return additional_call_script::of_getcalcdurationjavascript();
}
std::string nv_mnt_additional_call::of_getitemchangedjavascript(const std::string& as_none) {
    return additional_call_script::of_getitemchangedjavascript(as_none);
}
std::string nv_mnt_additional_call::of_getsetfocusjavascript() {
    return additional_call_script::of_getsetfocusjavascript();
}
std::string nv_mnt_additional_call::of_getbuttonclickedjavascript() {
    return additional_call_script::of_getbuttonclickedjavascript();
}
std::string nv_mnt_additional_call::of_getstopwatchjavascript() {
    return additional_call_script::of_getstopwatchjavascript();
}
