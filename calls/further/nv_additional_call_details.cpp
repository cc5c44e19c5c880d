// The further-call details page: who may see the further call, its
// retrieval, and the page around the read-only form.
#include "calls/further/nv_additional_call_details.h"

#include <string>
#include <string_view>
#include <vector>

#include "calls/common/further_calls.h"
#include "config/nv_string.h"
#include "engine/nv_html.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace {

// The one answer for a missing further call and for one the user may not see, so a customer cannot
// tell the two cases apart.
constexpr std::string_view call_not_found = "CallNotFound";

// One tab's onClick attribute: hovering shows a hand cursor, and a click sends the parent document
// to the link, HTML-escaped to fit inside the attribute, then returns false so the click goes no
// further.
std::string tab_attribute(const std::string& link) {
    return "onMouseover=\"this.style.cursor = 'hand';\" onClick=\"\nwindow.parent.document.location.href='" +
           platform::dw::html_escape(link) + "';\nreturn false;\n\"";
}

}  // namespace

std::string nv_additional_call_details::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                                  const std::string& /*as_browsername*/,
                                                  const std::string& as_selflink, const std::string& as_selflinkargs,
                                                  const std::string& as_action, const std::string& as_context) {
    // Both caches are cleared before anything else, so an object reused for another request never
    // answers tabs or the open state from the previous call.
    custom_tab_.reset();
    call_open_.reset();
    of_setappinifile();
    // The init error is kept rather than returned: the access checks below still run, and a
    // non-empty error only skips retrieval and the action, leaving the text in front of the page.
    std::string error =
        platform::dw::html_escape(of_init("d_view_additional_call_details", as_objectname, "", as_selflink,
                                          as_selflinkargs));
    std::optional<int32_t> entry;
    int32_t connection_id = 0, offset_seconds = 0;
    std::vector<std::string> args;
    // Only exactly four lines are read. Otherwise entry stays empty, so a request that passes
    // check-in still ends in CallNotFound.
    if (nv_string::of_parsetoarray(as_argstring, "\n", args) == 4) {
        entry = platform::text::to_key(args[0]);
        il_logged_by = platform::text::to_key(args[1]).value_or(0);
        connection_id = platform::text::to_key(args[2]).value_or(0);
        // The time-zone field is read as minutes and handed on in seconds: 90 becomes 5400.
        offset_seconds = further_calls::offset_minutes(args[3]) * 60;
    }
    if (of_checkinuser(connection_id, il_logged_by) != 1) return "SessionEnded";
    // The user type is read only after check-in. Type 1 skips the customer visibility tests below.
    ii_user_type = of_getusertype(il_logged_by);

    // The further call must exist; a customer sees it only on his own call
    // and only when the call's further-calls list shows it to him.
    if (!entry || *entry < 1) return std::string(call_not_found);
    const further_calls::entry_facts facts = further_calls::read_entry(of_sqlca(), *entry);
    // A further call needs both a row and a call number; either one missing reads as not found.
    if (!facts.found || !facts.call_no) return std::string(call_not_found);
    il_call_no = *facts.call_no;
    const further_calls::call_facts call = further_calls::read_call(of_sqlca(), il_call_no);
    // Cached for of_iscallopen, which of_gettabsjava calls for the same call number while the tabs
    // are built.
    call_open_ = !call.closed;
    // The access test the visibility helper applies to an index, always against the logged-in
    // user's rights.
    const auto allowed = [this](int16_t at) { return of_allowaccess(at, of_getrights(il_logged_by)); };
    if (ii_user_type != 1 &&
        (!further_calls::customer_sees_further_calls(of_sqlca(), il_logged_by, il_call_no, call, allowed) ||
         !further_calls::customer_sees_entry(of_sqlca(), il_logged_by, *entry)))
        return std::string(call_not_found);

    if (error.empty()) {
        const std::string not_assigned =
            engine::page_text(language_file(), "general items", "notassigned", "(Not Assigned)");
        // The retrieval argument is three lines: entry, the unassigned text and the offset in
        // seconds, e.g. "42\n(Not Assigned)\n5400".
        if (retrieveex(std::to_string(*entry) + "\n" + not_assigned + "\n" + std::to_string(offset_seconds)) < 0) {
            error = platform::dw::html_escape(getlasterrorstring());
            engine::page_log(getlasterrorstring());
        }
    }
    if (error.empty() && setaction(as_action, as_context) < 0) {
        const std::string text = getlasterrorstring();
        engine::page_log("ErrorCode : " + std::to_string(getlasterror()));
        engine::page_log("ErrorString : " + text);
        error = platform::dw::html_escape(text);
    }
    // Translated after retrieval and the action, so the headings are in place when generate
    // renders the form.
    of_translate();
    std::string body = error + generate();
    std::vector<std::string> tabs, tabsjava;
    of_gettabs(tabs);
    of_gettabsjava(tabsjava);
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    const std::string page =
        html.of_getbasetabs(of_gettitle(), tabs, tabsjava, body, static_cast<int>(tabsjava.size()));
    return html.of_getbasepage(page, ii_user_type);
}

std::string nv_additional_call_details::language_file() { return of_getlanguageinifile(); }

int16_t nv_additional_call_details::of_translate() {
    struct label {
        const char* control;
        const char* section;
        const char* key;
    };
    // Each entry names a form control and the language.ini section and key of its heading. A blank
    // translation is skipped and the form's own text stays. Otherwise "Comments" becomes
    // "Comments:".
    static constexpr label labels[] = {
        {"call_no_t", "log a support call", "callnumber"},     {"date_logged_t", "call details tab", "datelogged"},
        {"call_duration_t", "call details tab", "callduration"}, {"user_name_t", "call details tab", "assignedto"},
        {"comments_t", "additional calls", "comments"},
    };
    const std::string file = language_file();
    for (const label& l : labels) {
        const std::string text = engine::page_text(file, l.section, l.key, "");
        if (platform::text::blank(text)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text = '" + platform::dw::modify_quoted(text) + ":'");
    }
    return 1;
}

// With call 1234 and no translations: "Additional Calls - Call Number: 1234".
std::string nv_additional_call_details::of_gettitle() {
    const std::string file = language_file();
    return engine::page_text(file, "additional calls tab", "tabname", "Additional Calls") + " - " +
           engine::page_text(file, "log a support call", "callnumber", "Call Number") + ": " +
           std::to_string(il_call_no);
}

bool nv_additional_call_details::of_iscallopen(int32_t al_call_no) {
    // The cache answers only for the call onetripex read. Any other number reads the call again.
    if (call_open_ && al_call_no == il_call_no) return *call_open_;
    return !further_calls::read_call(of_sqlca(), al_call_no).closed;
}

bool nv_additional_call_details::custom_fields_tab(std::string& as_tabname) {
    return custom_tab_.find(of_sqlca(), as_tabname);
}

int16_t nv_additional_call_details::of_gettabs(std::vector<std::string>& as_tabs) {
    const std::string file = language_file();
    as_tabs.assign(1, engine::page_text(file, "call details tab", "tabname", "Call Details"));
    std::string custom;
    // Only technicians get the custom-field tab, and only when the lookup returns a name. A
    // customer sees two tabs.
    if (ii_user_type == 1 && custom_fields_tab(custom)) as_tabs.push_back(custom);
    as_tabs.push_back(engine::page_text(file, "additional calls tab", "tabname", "Additional Calls"));
    return 1;
}

int16_t nv_additional_call_details::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    // Editing needs a technician with the EDITCALLDETAILS right.
    const bool can_edit = ii_user_type == 1 &&
                          of_allowaccess(of_get_technician_access_index("EDITCALLDETAILS"), of_getrights(il_logged_by));
    // When no call number is set yet, it comes from the current row's call_no, or 0 when there is
    // none.
    if (il_call_no < 1) il_call_no = further_calls::as_long(ids_datastore.get_item(getrow(), "call_no")).value_or(0);
    const std::string n = std::to_string(il_call_no);
    // The Call Details tab opens the edit page only for an open call the technician may edit, and
    // the view page otherwise.
    const bool edit_call = can_edit && of_iscallopen(il_call_no);
    as_tabsjava.assign(1, tab_attribute((edit_call ? "qvEditACall.asp?call_no=" : "qvViewACall.asp?call_no=") + n));
    std::string custom;
    // The same condition as of_gettabs. Here the edit or view choice depends on the right alone,
    // not on whether the call is open.
    if (ii_user_type == 1 && custom_fields_tab(custom))
        as_tabsjava.push_back(tab_attribute(
            (can_edit ? "qvCustomFields.asp?system_type=L&system_no=" : "qvViewCustomFields.asp?system_type=L&system_no=") +
            n));
    as_tabsjava.push_back(tab_attribute("qvListAdditionalCalls.asp?call_no=" + n));
    return 1;
}

using nv_additional_call_details_class = page_class<nv_additional_call_details>;

// Registers the page for automation: only the properties and methods listed here, with these
// parameter names, are reachable by name.
HD_REGISTER_CLASS(
    nv_additional_call_details_class("nv_additional_call_details")
        .with_inherited("is_default_library_list")
        .property("il_logged_by", &nv_additional_call_details::il_logged_by)
        .property("is_durationformat", &nv_additional_call_details::is_durationformat)
        .property("ii_user_type", &nv_additional_call_details::ii_user_type)
        .property("is_ini", &nv_additional_call_details::is_ini)
        .property("il_call_no", &nv_additional_call_details::il_call_no)
        .method("onetripex", &nv_additional_call_details::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_additional_call_details::of_translate)
        .method("of_gettitle", &nv_additional_call_details::of_gettitle)
        .method("of_gettabsjava", &nv_additional_call_details::of_gettabsjava, {"as_tabsjava"})
        .method("of_iscallopen", &nv_additional_call_details::of_iscallopen, {"al_call_no"})
        .method("of_gettabs", &nv_additional_call_details::of_gettabs, {"as_tabs"})
        .build());
