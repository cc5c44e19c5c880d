// The further-calls list page: request cycle, links, tabs and title.
#include "calls/lists/nv_view_additional_calls.h"

#include <string>
#include <vector>

#include "calls/common/call_args.h"
#include "calls/common/call_tabs.h"
#include "calls/common/expression_text.h"
#include "calls/common/further_calls.h"
#include "engine/nv_html.h"
#include "engine/page_class.h"
#include "engine/page_script.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace call_lists {
// The paging handler's script text; this page puts it in the technician's script block
// (of_getjavascript) and also returns it unchanged from of_getbuttonclickedjavascript.
std::string_view call_paging_js();
}

// Reads the language ini path once and keeps it in is_ini; onetripex refreshes is_ini at the start
// of each request, so later calls in that request reuse it.
std::string nv_view_additional_calls::ini() {
    if (is_ini.empty()) is_ini = of_getlanguageinifile();
    return is_ini;
}

// Runs one request in a fixed order: ini files, form set-up, argument parsing, check-in, the
// access rule, retrieval, links, action and headings, then the tabbed page. The browser name is
// ignored.
std::string nv_view_additional_calls::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                                const std::string& /*as_browsername*/,
                                                const std::string& as_selflink, const std::string& as_selflinkargs,
                                                const std::string& as_action, const std::string& as_context) {
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    // A set-up error is escaped and kept to be shown before the list; while it is non-empty the
    // retrieval below is skipped.
    std::string error =
        platform::dw::html_escape(of_init("d_list_additional_calls_web", as_objectname, "", as_selflink, as_selflinkargs));
    const std::vector<std::string> fields = call_args::split(as_argstring);
    int32_t connection_id = 0, offset = 0;
    // Any other field count leaves the connection id and offset at 0 and the call and user ids as
    // they were, so the check-in decides what follows.
    if (fields.size() == 4) {
        il_call_no = call_args::to_long(fields[0]);
        connection_id = call_args::to_long(fields[1]);
        il_user_id = call_args::to_long(fields[2]);
        offset = call_args::offset_seconds(fields[3]);
    }
    // The check-in must pass before anything about the call is read.
    if (of_checkinuser(connection_id, il_user_id) != 1) return "SessionEnded";
    ii_user_type = of_getusertype(il_user_id);
    // Anyone but a technician sees the further calls of his own customer's
    // calls only, by the details page's rule (not the call header's, which
    // would show those of other customers' published calls).
    const auto allowed = [this](int16_t at) { return of_allowaccess(at, of_getrights(il_user_id)); };
    // Technicians (user type 1) skip this check; for everyone else the call is read and judged
    // with the user's own rights string.
    if (ii_user_type != 1 &&
        !further_calls::customer_sees_further_calls(of_sqlca(), il_user_id, il_call_no,
                                                    further_calls::read_call(of_sqlca(), il_call_no), allowed))
        return "CallNotFound";
    const std::string notassigned = engine::page_text(is_ini, "general items", "notassigned", "(Not Assigned)");
    // The four retrieval arguments are joined by newlines, e.g. call 1234, user 42, the default
    // text and offset 3600 give "1234\n42\n(Not Assigned)\n3600". A negative result replaces the
    // error with the engine's error HTML.
    if (error.empty() && retrieveex(std::to_string(il_call_no) + "\n" + std::to_string(il_user_id) + "\n" +
                                    notassigned + "\n" + std::to_string(offset)) < 0)
        error = of_geterrorhtml();
    // Runs after the retrieval because the "New" box depends on rowcount(); the call number passed
    // is the one parsed from the arguments.
    of_setcolumnlinks(il_call_no);
    // A failed action only replaces the error when the engine reports an error text.
    if (setaction(as_action, as_context) < 0 && !getlasterrorstring().empty()) error = of_geterrorhtml();
    of_translate();

    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    std::string result = error + generate();
    // Paging buttons appear only above 20 rows; 20 rows or fewer show none.
    if (rowcount() > 20) result += html.of_getnextpriorbuttons();
    std::vector<std::string> labels, attributes;
    tabs(labels, attributes);
    // The tab count passed is the number of attributes returned by tabs().
    const std::string page = html.of_getbasetabs(of_gettitle(), labels, attributes, result,
                                                 static_cast<int>(attributes.size()));
    // The script block goes before the page so that its handler exists when the page uses it.
    return of_getjavascript() + "\n" + html.of_getbasepage(page, ii_user_type);
}

// With no transaction, a failed read, a missing row or a null or non-numeric CALL_CLOSED, the call
// counts as open.
bool nv_view_additional_calls::of_iscallopen(int32_t al_call_no) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return true;
    std::vector<platform::Value> row;
    const platform::db::Param p("al_call_no", platform::Value(al_call_no));
    const platform::db::Want want[] = {platform::db::Want::Number};
    // Unread, the call counts as open: only links follow from it, and the
    // further-call page reads the call again before anything is written.
    const long rc =
        sqlca->select_into("SELECT LOGGED_CALLS.CALL_CLOSED FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_NO = :al_call_no",
                           {&p, 1}, row, want);
    // Only a numeric CALL_CLOSED of exactly 1 makes the call closed.
    return !(rc == 0 && !row.empty() && row[0].kind() == platform::Kind::Number && row[0].num() == 1);
}

std::string nv_view_additional_calls::of_setcolumnlinks(int32_t al_call_no) {
    const bool technician = ii_user_type == 1;
    // Any user who is not a technician counts as a customer.
    const bool may_add = technician ? of_check_rights(il_user_id, "EDITCALLDETAILS") : of_display_additional_calls() == 1;
    const bool open = of_iscallopen(al_call_no);
    // Only an open call, a technician and the right together lead to the edit page; every other
    // case links the date to the view page. The link arguments carry each row's own numbers.
    std::string result = setcolumnlink("date_logged",
                                       open && technician && may_add ? "qvEditAdditionalCall.asp" : "qvViewAdditionalCall.asp",
                                       "additional_call_no='string(additional_call_no)'|call_no='string(call_no)'", "");
    // The box keeps a link only when the date link was set without error and the list is empty,
    // e.g. call 77 gives LinkArgs "call_no='string(77)'". With rows or after an error it is left
    // as it is; a closed call or a missing right removes it.
    if (open && may_add) {
        if (result.empty() && rowcount() == 0)
            result = modify("t_newadditionalcall.HTML.LinkArgs=\"call_no='string(" + std::to_string(al_call_no) + ")'\"");
    } else {
        result = modify("DESTROY t_newadditionalcall");
    }
    return result;
}

std::string nv_view_additional_calls::of_get_hyperlinks(int32_t al_call_no) {
    const std::string call = std::to_string(al_call_no);
    const std::string details = engine::page_text(ini(), "call details tab", "tabname", "Call Details");
    const bool open = of_iscallopen(al_call_no);
    std::string out = "<P align=left><FONT size=2>";
    // On an open call, technicians get the edit link and user type 2 the view link, both followed
    // by "New"; any other user, or a closed call, gets only the view link. Both anchors use id A1.
    if (open && (ii_user_type == 1 || ii_user_type == 2)) {
        out += "<A id=A1 href=\"" + std::string(ii_user_type == 1 ? "qvEditACall.asp" : "qvViewACall.asp") +
               "?call_no=" + call + "\">" + details + "</A>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
        out += "<A id=A1 href=\"qvAddAdditionalCall.asp?call_no=" + call + "\">" +
               engine::page_text(ini(), "toolbar buttons", "new", "New") + "</A>";
    } else {
        out += "<A id=A1 href=\"qvViewACall.asp?call_no=" + call + "\">" + details + "</A>";
    }
    return out + "</FONT></P>";
}

// Returns the paging script for every user type, unlike of_getjavascript.
std::string nv_view_additional_calls::of_getbuttonclickedjavascript() {
    return std::string(call_lists::call_paging_js());
}

std::string nv_view_additional_calls::of_getjavascript() {
    std::string script = "<SCRIPT language=JavaScript>\n";
    // Non-technicians get an empty script element.
    if (ii_user_type == 1) script += engine::script_element_text(call_lists::call_paging_js());
    return script + "\n</SCRIPT>";
}

// With the defaults, call 1234 gives "Additional Calls - Call Number: 1234".
std::string nv_view_additional_calls::of_gettitle() {
    return engine::page_text(ini(), "additional calls tab", "tabname", "Additional Calls") + " - " +
           engine::page_text(ini(), "log a support call", "callnumber", "Call Number") + ": " +
           std::to_string(il_call_no);
}

int16_t nv_view_additional_calls::of_translate() {
    // Each row: the heading control, then the language.ini section and key of its text.
    static constexpr const char* labels[][3] = {
        {"date_logged_t", "call details tab", "datelogged"},
        {"call_duration_t", "call details tab", "callduration"},
        {"comments_t", "additional calls", "comments"},
        {"logged_by_t", "viewcalls", "loggedby"},
        {"assigned_to_t", "call details tab", "assignedto"},
    };
    for (const auto& l : labels) {
        const std::string text = engine::page_text(ini(), l[1], l[2], "");
        // A blank or missing text leaves the form's own heading.
        if (platform::text::blank(text)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l[0]) + ".text='" + platform::dw::modify_quoted(text) + "'");
    }
    const std::string page = engine::page_text(ini(), "common report items", "page", "Page");
    // The label is escaped for the expression and then quoted for modify; with the default it
    // shows e.g. "Page 2 / 5".
    const std::string expression = "\"" + calls::expression_text(page) + " \" + string(page()) + \" / \" + string(pageCount())";
    // Without the page counter the list still shows every row.
    (void)modify("cf_page.expression='" + platform::dw::modify_quoted(expression) + "'");
    return 1;
}

// Overwrites is_rights on every call, so it holds the rights of the last user checked.
bool nv_view_additional_calls::of_check_rights(int32_t al_user_id, const std::string& as_access) {
    // Technician rights count only on a technician's string.
    is_rights = of_gettechnicianrights(al_user_id);
    return of_allowaccess(of_get_technician_access_index(as_access), is_rights);
}

int16_t nv_view_additional_calls::of_display_additional_calls() { return display_additional_calls(of_sqlca()); }

void nv_view_additional_calls::tabs(std::vector<std::string>& labels, std::vector<std::string>& attributes) {
    call_tabs_input in;
    in.ini = ini();
    in.user_type = ii_user_type;
    in.call_no = il_call_no;
    // Before a call number is known, the current row's call_no is used, but only if it is a number
    // in 1..INT32_MAX; otherwise it stays as it is.
    if (in.call_no < 1) {
        const std::optional<platform::Value> v = ids_datastore.get_item(getrow(), "call_no");
        if (v && v->kind() == platform::Kind::Number && v->num() >= 1 && v->num() <= INT32_MAX)
            in.call_no = static_cast<int32_t>(v->num());
    }
    // Only a technician with EDITCALLDETAILS gets the editable tab; on_additional_page makes
    // Additional Calls the current tab.
    in.can_edit = ii_user_type == 1 && of_check_rights(il_user_id, "EDITCALLDETAILS");
    in.call_open = of_iscallopen(in.call_no);
    in.on_additional_page = true;
    in.trans = of_sqlca();
    call_tabs(in, labels, attributes);
}

// Builds the full tab set and keeps only the labels; always 1.
int16_t nv_view_additional_calls::of_gettabs(std::vector<std::string>& as_tabs) {
    std::vector<std::string> attributes;
    tabs(as_tabs, attributes);
    return 1;
}

// Builds the full tab set and keeps only the attributes; always 1.
int16_t nv_view_additional_calls::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    std::vector<std::string> labels;
    tabs(labels, as_tabsjava);
    return 1;
}

// Exposes the page's methods by name with their parameter names; tabs() and ini() stay internal.
HD_REGISTER_CLASS(
    page_class<nv_view_additional_calls>("nv_view_additional_calls")
        .with_inherited("is_default_library_list")
        .method("onetripex", &nv_view_additional_calls::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_view_additional_calls::of_translate)
        .method("of_getbuttonclickedjavascript", &nv_view_additional_calls::of_getbuttonclickedjavascript)
        .method("of_iscallopen", &nv_view_additional_calls::of_iscallopen, {"al_call_no"})
        .method("of_setcolumnlinks", &nv_view_additional_calls::of_setcolumnlinks, {"al_call_no"})
        .method("of_get_hyperlinks", &nv_view_additional_calls::of_get_hyperlinks, {"al_call_no"})
        .method("of_getjavascript", &nv_view_additional_calls::of_getjavascript)
        .method("of_gettitle", &nv_view_additional_calls::of_gettitle)
        .method("of_gettabs", &nv_view_additional_calls::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_view_additional_calls::of_gettabsjava, {"as_tabsjava"})
        .method("of_check_rights", &nv_view_additional_calls::of_check_rights, {"al_user_id", "as_access"})
        .method("of_display_additional_calls", &nv_view_additional_calls::of_display_additional_calls)
        .build());
