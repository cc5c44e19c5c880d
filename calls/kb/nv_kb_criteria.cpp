// The knowledge base's search form: check-in, the product list, the row with
// the criteria of the last search, its script.
#include "calls/kb/nv_kb_criteria.h"

#include <string>
#include <vector>

#include "calls/common/call_args.h"
#include "calls/common/client_lists.h"
#include "engine/page_browser.h"
#include "engine/page_class.h"
#include "engine/page_script.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace kb_criteria {
// These give the form's script texts, which the of_get...javascript methods copy into strings.
std::string_view kb_criteria_buttonclicked_js();
std::string_view kb_criteria_setfocus_js();
std::string_view kb_criteria_keys_js();
}  // namespace kb_criteria

nv_kb_criteria::nv_kb_criteria() { ii_accessoption = 100; }

std::string nv_kb_criteria::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                      const std::string& as_browsername, const std::string& as_selflink,
                                      const std::string& as_selflinkargs, const std::string& as_action,
                                      const std::string& as_context) {
    const std::string browser = engine::page_browser(as_browsername);
    of_setappinifile();
    (void)of_settrans();  // a failed connect ends at the check-in

    // Field positions used: 0 text, 1 product, 2 search option, 3 keyword option, 5 connection id,
    // 6 user id, 7 call count. Field 4 is never read.
    std::vector<std::string> fields = call_args::split(as_argstring);
    if (fields.size() != 8) fields.assign(8, "");
    const int32_t connection_id = call_args::to_long(fields[5]);
    const int32_t user_id = call_args::to_long(fields[6]);
    // The check-in comes before any form work, and anything but 1 answers "SessionEnded" with no
    // script or HTML.
    if (of_checkinuser(connection_id, user_id) != 1) return "SessionEnded";

    // A non-empty result is an error text. The later steps run only while it stays empty, so the
    // last error set before the generation is the one shown above the form.
    std::string result = of_init("d_knowledgebase_criteria", as_objectname, browser, as_selflink, as_selflinkargs);
    // The product list is filled with "(All)" or its translation as the placeholder. It runs
    // whatever of_init returned, and a failure replaces result with the last error.
    if (of_populatedddw("product_no", all_text()) < 0) result = getlasterrorstring();
    if (result.empty()) result = of_setclientlists();
    if (result.empty()) {
        // Inserts the single criteria row at the end (0); a negative row number is an error.
        const int32_t row = insertrow(0);
        if (row < 0)
            result = getlasterrorstring();
        // Criteria that do not show what was searched for mislead.
        else if (of_setdefaults(static_cast<int16_t>(row), call_args::to_long(fields[1]), fields[0],
                                static_cast<int16_t>(call_args::to_long(fields[2])),
                                static_cast<int16_t>(call_args::to_long(fields[3])),
                                call_args::to_long(fields[7])) != 1)
            result = "The search criteria could not be shown.";
    }
    // The action and context are applied only when every earlier step succeeded.
    if (result.empty() && setaction(as_action, as_context) < 0) result = getlasterrorstring();
    // Translation runs even after an error, so the labels are translated whichever text is shown.
    of_translate();
    // The answer is the script, a newline, the error text HTML-escaped (empty on success), then
    // the form's generated HTML.
    return of_getjavascript() + "\n" + platform::dw::html_escape(result) + generate();
}

// Looks up key "all" in section "general items" of the language file, with "(All)" when none is
// found.
std::string nv_kb_criteria::all_text() {
    return engine::page_text(of_getlanguageinifile(), "general items", "all", "(All)");
}

std::string nv_kb_criteria::of_setclientlists() {
    static constexpr std::string_view columns[] = {"product_no"};
    // Only product_no gets a shared list, named with the knowledge base's prefix. The placeholder
    // is passed so the browser's list starts with it.
    const std::string syntax = client_lists::modify_syntax(of_sqlca(), getdatastore(), client_lists::kKbPrefix, columns, {all_text()});
    // An empty syntax means there is nothing to name, which is not an error.
    return syntax.empty() ? "" : modify(syntax);
}

int16_t nv_kb_criteria::of_setdefaults(int16_t ai_row, int32_t al_product, const std::string& as_search_str,
                                       int16_t ai_search_options, int16_t ai_keyword_options,
                                       int32_t al_call_count) {
    // Only -1 or a positive product is written. A product of 0 or another negative leaves the
    // column as the form sets it.
    if ((al_product == -1 || al_product > 0) && setitemnumber(ai_row, "product_no", al_product) != 1) return -1;
    // Each failed set returns -1 at once, so the values after it stay unset.
    if (!as_search_str.empty() && setitemstring(ai_row, "search_str", as_search_str) != 1) return -1;
    // Only the choices the form offers; the search reads any other as the first.
    if (ai_search_options >= 1 && ai_search_options <= 3 &&
        setitemnumber(ai_row, "search_options", ai_search_options) != 1)
        return -1;
    if (ai_keyword_options >= 1 && ai_keyword_options <= 2 &&
        setitemnumber(ai_row, "keyword_options", ai_keyword_options) != 1)
        return -1;
    // Only a positive call count is written to the row.
    if (al_call_count > 0 && setitemnumber(ai_row, "call_count", al_call_count) != 1) return -1;
    return 1;
}

int16_t nv_kb_criteria::of_translate() {
    const std::string ini = of_getlanguageinifile();
    struct label {
        const char* control;
        const char* section;
        const char* key;
        const char* suffix;
    };
    // Each entry names a control, the language-file section and key of its text, and a suffix;
    // only the total-calls label gets " : " after its text.
    static constexpr label labels[] = {
        {"title_t", "support menu", "knowledge", ""},
        {"product_no_t", "product details tab", "singular", ""},
        {"search_str_t", "knowledge base", "description", ""},
        {"cb_go", "general buttons", "go", ""},
        {"total_calls_t", "common report items", "totalcalls", " : "},
    };
    for (const label& l : labels) {
        const std::string text = engine::page_text(ini, l.section, l.key, "");
        // A blank translation is skipped, so the control keeps the form's own text.
        if (platform::text::blank(text)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text='" + platform::dw::modify_quoted(text + l.suffix) + "'");
    }
    // Builds one "text~tcode" entry of a values list, with entries joined by "/", as in "Any
    // Keywords~t1/All Keywords~t2".
    auto choice = [&](const char* key, const char* english, int code) {
        return platform::dw::modify_quoted(engine::page_text(ini, "knowledge base", key, english)) + "~t" +
               std::to_string(code);
    };
    // Untranslated choices keep the form's English ones, with the same codes.
    (void)modify("search_options.values='" + choice("sopt1", "Search Problem and Solution", 1) + "/" +
           choice("sopt2", "Search Solution Only", 2) + "/" + choice("sopt3", "Search Problem Only", 3) + "'");
    (void)modify("keyword_options.values='" + choice("kopt1", "Any Keywords", 1) + "/" +
           choice("kopt2", "All Keywords", 2) + "'");
    // Returns 1 whether or not each Modify succeeded.
    return 1;
}

std::string nv_kb_criteria::of_getbuttonclickedjavascript() {
    return std::string(kb_criteria::kb_criteria_buttonclicked_js());
}

std::string nv_kb_criteria::of_getsetfocusjavascript() { return std::string(kb_criteria::kb_criteria_setfocus_js()); }

// Puts the three scripts into one SCRIPT element, each passed through script_element_text and
// separated by CRLF.
std::string nv_kb_criteria::of_getjavascript() {
    return "<SCRIPT language=JavaScript>\r\n" + engine::script_element_text(of_getbuttonclickedjavascript()) + "\r\n" +
           engine::script_element_text(of_getsetfocusjavascript()) + "\r\n" +
           engine::script_element_text(kb_criteria::kb_criteria_keys_js()) + "\r\n</SCRIPT>";
}

using nv_kb_criteria_class = page_class<nv_kb_criteria>;

// Registers the class by name with its callable methods and their argument names. all_text and
// of_setclientlists are not registered.
HD_REGISTER_CLASS(nv_kb_criteria_class("nv_kb_criteria")
                      .with_inherited("is_default_library_list")
                      .property("is_ini", &nv_kb_criteria::is_ini)
                      .method("onetripex", &nv_kb_criteria::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs",
                               "as_action", "as_context"})
                      .method("of_translate", &nv_kb_criteria::of_translate)
                      .method("of_getbuttonclickedjavascript", &nv_kb_criteria::of_getbuttonclickedjavascript)
                      .method("of_getjavascript", &nv_kb_criteria::of_getjavascript)
                      .method("of_getsetfocusjavascript", &nv_kb_criteria::of_getsetfocusjavascript)
                      .method("of_setdefaults", &nv_kb_criteria::of_setdefaults,
                              {"ai_row", "al_product", "as_search_str", "ai_search_options", "ai_keyword_options",
                               "al_call_count"})
                      .build());
