// The knowledge-base page: check-in, rights, the statements of the search
// service, the retrieval, the search form above the list.
#include "calls/kb/nv_kb_results.h"

#include <string>
#include <vector>

#include "calls/common/call_args.h"
#include "calls/common/expression_text.h"
#include "calls/kb/kb_carried.h"
#include "calls/kb/nv_knowledgebase.h"
#include "engine/nv_html.h"
#include "engine/page_class.h"
#include "engine/page_script.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace kb_results {
std::string_view kb_results_paging_js();
}

namespace {

// Real offsets lie within a day; anything beyond is no browser's and counts as 0.
constexpr int32_t kMaxOffsetMinutes = 24 * 60;

}  // namespace

// Customers are checked against this value plus one, 81, in onetripex.
nv_kb_results::nv_kb_results() { ii_accessoption = 80; }

// Order matters: the page set-up, then the session check-in, then the rights that decide the call
// link. Retrieval runs only when the set-up raised no error, then the action, relabelling, the
// list with its buttons, and the embedded search form above it, all inside the base page.
std::string nv_kb_results::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                     const std::string& as_browsername, const std::string& as_selflink,
                                     const std::string& as_selflinkargs, const std::string& as_action,
                                     const std::string& as_context) {
    of_setappinifile();
    const std::string ini = of_getlanguageinifile();
    // A non-empty result is an error text: retrieval and the action are skipped, and the escaped
    // text is shown above the list instead.
    std::string result = of_init("d_list_webcalls_knowledge_base", as_objectname, "", as_selflink, as_selflinkargs);

    std::vector<std::string> fields = call_args::split(as_argstring);
    // Resetting to eight empty fields keeps every index from 0 to 7 below in range.
    if (fields.size() != 8) fields.assign(8, "");
    const int32_t connection_id = call_args::to_long(fields[5]);
    const int32_t user_id = call_args::to_long(fields[6]);
    int32_t minutes = call_args::to_long(fields[7]);
    // An offset of 1500 minutes is out of range and becomes 0. An offset of -300 stays as it is
    // and reaches the criteria as -18000 seconds.
    if (minutes < -kMaxOffsetMinutes || minutes > kMaxOffsetMinutes) minutes = 0;
    // The check-in comes first whatever the set-up gave: no list without a session.
    if (of_checkinuser(connection_id, user_id) != 1) return "SessionEnded";

    const int16_t user_type = of_getusertype(user_id);
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    std::string link;
    // A customer without the right still gets the list, only without a link on call_no.
    if (user_type == 2) {
        if (of_allowaccess(static_cast<int16_t>(ii_accessoption + 1), of_getrights(user_id))) link = "qvViewACall.asp";
    } else {
        // Technician rights count only on a technician's string.
        const std::string rights = of_gettechnicianrights(user_id);
        if (!of_allowaccess(of_get_technician_access_index("KNOWLEDGEBASE"), rights))
            return html.of_displaymessage(
                engine::page_text(ini, "common dialogs", "norights", "Insufficient Rights"), true,
                engine::page_text(ini, "web items", "return", "Return"), "qvUserInfoPage.asp", "",
                engine::page_text(ini, "support menu", "knowledgebase", "Knowledgebase"));
        // Only the technician's rights string decides the link; the user type is not read there.
        link = call_link(user_type, rights);
    }
    // With an empty link no setcolumnlink call is made, so the call numbers are plain text.
    if (!link.empty()) setcolumnlink("call_no", link, "call_no='string(call_no)'", "");

    if (result.empty()) {
        // Next and Prior build the page from the counts its first page
        // sealed into the context (the same search's only) and count nothing.
        const kb_carried::Criteria criteria{fields[0],
                                            call_args::to_long(fields[1]),
                                            call_args::to_long(fields[2]),
                                            call_args::to_long(fields[3]),
                                            user_type,
                                            minutes * 60};
        nv_knowledgebase kb(of_sqlca());
        // A negative return puts the error text in place of the list, and setaction below is then
        // skipped.
        if (kb_carried::retrieve(ids_datastore, kb, criteria, as_action, as_context) < 0) result = getlasterrorstring();
    }
    if (result.empty() && setaction(as_action, as_context) < 0) result = getlasterrorstring();
    of_translate();

    // The page's rows are read here (paged retrieval).
    std::string list = platform::dw::html_escape(result) + generate();
    // Next and Prior buttons are added only when more than 20 rows are counted.
    if (rowcount() > 20) list += html.of_getnextpriorbuttons();
    // The form is told how many calls were found through rowcount, so it can show the count beside
    // the criteria.
    const std::string search = of_generate_search(as_browsername, as_selflink, "", "", fields, rowcount());
    // The embedded form can report an ended session itself, and that answer then replaces the
    // whole page.
    if (search == "SessionEnded") return search;
    return of_getjavascript() + "\n" + html.of_getbasepage("<DIV valign=\"top\">" + search + "</DIV><BR>" + list, user_type);
}

// With LOGSUPPORTCALL but without EDITCALLDETAILS the link is the view page only. Without
// LOGSUPPORTCALL there is no link at all.
std::string nv_kb_results::call_link(int16_t /*ai_user_type*/, const std::string& as_rights) {
    if (!of_allowaccess(of_get_technician_access_index("LOGSUPPORTCALL"), as_rights)) return "";
    if (!of_allowaccess(of_get_technician_access_index("EDITCALLDETAILS"), as_rights)) return "qvViewACall.asp";
    // Closed calls open the view page, open ones the edit page.
    return "qvViewACall.asp\tif(call_closed = 1,\"qvViewACall.asp\",\"qvEditACall.asp\")";
}

std::string nv_kb_results::of_generate_search(const std::string& as_browser, const std::string& as_selflink,
                                              const std::string& /*as_action*/, const std::string& /*as_context*/,
                                              const std::vector<std::string>& as_args, int32_t al_call_count) {
    std::string args;
    // Fields 0 to 6 each end in a newline, and the count is then added as the eighth line in place
    // of the time-zone offset.
    for (size_t i = 0; i < 7; ++i) args += call_args::field(as_args, i) + "\n";
    args += std::to_string(al_call_count);
    // The criteria form is rendered as "dwSearch" from these arguments and returned as text for
    // onetripex to place above the list.
    return of_embedpage("nv_kb_criteria", "dwSearch", args, as_browser, as_selflink);
}

std::string nv_kb_results::of_setcolumnlinks(int32_t /*al_call_no*/) { return ""; }

std::string nv_kb_results::of_getbuttonclickedjavascript() {
    // The paging handler's text is wrapped into a script element.
    return engine::script_element_text(kb_results::kb_results_paging_js());
}

std::string nv_kb_results::of_getjavascript() {
    // onetripex writes this block ahead of the base page, so the handler exists before the list's
    // buttons can call it.
    return "<SCRIPT language=JavaScript>" + of_getbuttonclickedjavascript() + "\n</SCRIPT>";
}

int16_t nv_kb_results::of_translate() {
    const std::string ini = of_getlanguageinifile();
    struct label {
        const char* control;
        const char* section;
        const char* key;
    };
    // Each entry pairs a heading control with the language.ini section and key of its text.
    static constexpr label labels[] = {
        {"cf_relevance_t", "knowledge base", "relevance"},
        {"call_no_t", "call details tab", "number"},
        {"date_logged_t", "call details tab", "date"},
        {"call_description_t", "call details tab", "description"},
        {"products_description_t", "product details tab", "singular"},
        {"contact_name_t", "call details tab", "contactname"},
        {"call_category_t", "call categories", "singular"},
        {"date_closed_t", "call details tab", "dateclosed"},
    };
    for (const label& l : labels) {
        const std::string text = engine::page_text(ini, l.section, l.key, "");
        // A blank translation leaves the heading's design-time text in place.
        if (platform::text::blank(text)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text='" + platform::dw::modify_quoted(text) + "'");
    }
    const std::string page = engine::page_text(ini, "common report items", "page", "Page");
    // With the text "Page", the expression shows "Page 2 / 5" on the second of five pages;
    // expression_text makes the word safe inside the quoted expression.
    const std::string expression =
        "\"" + calls::expression_text(page) + " \" + string(page()) + \" / \" + string(pageCount())";
    // Without the page counter the list still shows every row.
    (void)modify("cf_page.expression='" + platform::dw::modify_quoted(expression) + "'");
    // The method returns 1 even when a modify call fails.
    return 1;
}

using nv_kb_results_class = page_class<nv_kb_results>;

// Registration exposes onetripex and the helper methods by name, with their parameter names, and
// inherits from is_default_library_list.
HD_REGISTER_CLASS(nv_kb_results_class("nv_kb_results")
                      .with_inherited("is_default_library_list")
                      .method("onetripex", &nv_kb_results::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs",
                               "as_action", "as_context"})
                      .method("of_translate", &nv_kb_results::of_translate)
                      .method("of_getjavascript", &nv_kb_results::of_getjavascript)
                      .method("of_getbuttonclickedjavascript", &nv_kb_results::of_getbuttonclickedjavascript)
                      .method("of_generate_search", &nv_kb_results::of_generate_search,
                              {"as_browser", "as_selflink", "as_action", "as_context", "as_args", "al_call_count"})
                      .method("of_setcolumnlinks", &nv_kb_results::of_setcolumnlinks, {"al_call_no"})
                      .build());
