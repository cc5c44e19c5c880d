// The home page: check-in, the user's row, the contracts panel, the script.
#include "calls/kb/nv_user_info_page.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/common/call_args.h"
#include "config/count_fold.h"
#include "engine/nv_html.h"
#include "engine/page_browser.h"
#include "engine/page_class.h"
#include "engine/page_script.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace user_info_page {
// Returns the button-click script, which of_getbuttonclickedjavascript puts after two newlines.
std::string_view user_info_page_js();
}

// The steps run in a fixed order: set up the form, read the two fields, check the user in, note
// the user type, apply the action, retrieve by user id, fold counts, relabel, add the contracts
// panel, then wrap the script and form in the base page. A failed check-in returns "SessionEnded"
// even when set-up had already failed.
std::string nv_user_info_page::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                         const std::string& as_browsername, const std::string& as_selflink,
                                         const std::string& as_selflinkargs, const std::string& as_action,
                                         const std::string& as_context) {
    of_setappinifile();
    const std::string browser = engine::page_browser(as_browsername);
    std::string result = of_init("d_userinfo_page", as_objectname, browser, as_selflink, as_selflinkargs);
    std::vector<std::string> fields = call_args::split(as_argstring);
    // With three fields, or one, both fields become empty, so the user id and connection id read 0
    // before the check-in.
    if (fields.size() != 2) fields.assign(2, "");
    const int32_t user_id = call_args::to_long(fields[0]);
    const int32_t connection_id = call_args::to_long(fields[1]);
    // The check-in comes before any action or retrieval, so an ended session never touches the
    // form's data.
    if (of_checkinuser(connection_id, user_id) != 1) return "SessionEnded";
    const int16_t user_type = of_getusertype(user_id);
    // Kept for of_gotarget, which of_getjavascript calls later in this request for the same user,
    // so the type is read only once.
    known_user_type_ = {user_id, user_type};

    // Each step runs only while result is still empty, so once one step fails the later ones are
    // skipped and the first error text is the one kept.
    if (result.empty() && setaction(as_action, as_context) < 0) result = getlasterrorstring();
    // The form's only retrieval argument is the user id as text.
    if (result.empty() && retrieveex(std::to_string(user_id)) < 0) result = getlasterrorstring();
    // Every user comes here first: the host folds the counts read here.
    if (const platform::db::Transaction* t = of_sqlca()) config::count_fold::serve(*t);
    of_translate();
    std::string panel;
    // User type 2 is the type that of_gotarget sends to "qvViewACall.asp"; no other type gets the
    // contracts panel.
    if (user_type == 2) {
        panel = of_generate_contracts(user_id, connection_id, as_browsername, as_selflink, "", "");
        // An ended session inside the embedded panel ends the whole page, so the base page is
        // never built around it.
        if (panel == "SessionEnded") return panel;
    }
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    // A failed set-up, action or retrieval shows the form as it stands.
    return of_getjavascript(user_id) + "\n" + html.of_getbasepage(generate() + "<BR>" + panel, user_type);
}

// Each label's text is read from the language file, with "" as the default. Blank texts are
// skipped, so a missing key leaves the form's heading alone.
int16_t nv_user_info_page::of_translate() {
    const std::string ini = of_getlanguageinifile();
    struct label {
        const char* control;
        const char* section;
        const char* key;
        const char* suffix;
    };
    // Each entry names the form control, the language file's section and key, and a suffix added
    // after the text: the three headings get ":", and the Go button gets nothing.
    static constexpr label labels[] = {
        {"open_calls_t", "call details tab", "opencalls", ":"},
        {"total_calls_t", "common report items", "totalcalls", ":"},
        {"call_no_t", "log a support call", "callnumber", ":"},
        {"cb_go", "general buttons", "go", ""},
    };
    for (const label& l : labels) {
        const std::string text = engine::page_text(ini, l.section, l.key, "");
        if (platform::text::blank(text)) continue;
        // A heading the form lacks keeps its default text.
        (void)modify(std::string(l.control) + ".text='" + platform::dw::modify_quoted(text + l.suffix) + "'");
    }
    // Always 1, whether or not any heading was changed.
    return 1;
}

std::string nv_user_info_page::of_gotarget(int32_t al_user_id) {
    // The cached type is used only when it was read for this same user id; any other id reads the
    // type again.
    const int16_t user_type = known_user_type_ && known_user_type_->first == al_user_id ? known_user_type_->second
                                                                                       : of_getusertype(al_user_id);
    if (user_type == 2) return "qvViewACall.asp";
    if (user_type != 1) return "";
    const std::string rights = of_getrights(al_user_id);
    // The rights string is read once and checked against two indexes: without LOGSUPPORTCALL a
    // technician gets "", just like an unknown type.
    if (!of_allowaccess(of_get_technician_access_index("LOGSUPPORTCALL"), rights)) return "";
    return of_allowaccess(of_get_technician_access_index("EDITCALLDETAILS"), rights) ? "qvCheckCall.asp"
                                                                                       : "qvViewACall.asp";
}

// The user id is not used. The two newlines keep the script apart from the text before it.
std::string nv_user_info_page::of_getbuttonclickedjavascript(int32_t /*al_user_id*/) {
    return "\n\n" + std::string(user_info_page::user_info_page_js());
}

// The data block carries the Go target and the digits-only message, with English as the default
// when the language file has no entry. The button script is added after the data block.
std::string nv_user_info_page::of_getjavascript(int32_t al_user_id) {
    const std::string ini = of_getlanguageinifile();
    const nlohmann::json data = {
        {"target", of_gotarget(al_user_id)},
        {"texts",
         {{"digits_only", engine::page_text(ini, "web items", "callnumberdigits",
                                            "Please enter a call number (digits only).")}}}};
    return engine::page_script("user_info_page_data", data, {of_getbuttonclickedjavascript(al_user_id)});
}

std::string nv_user_info_page::of_generate_contracts(int32_t al_user_id, int32_t al_connection_id,
                                                     const std::string& as_browser, const std::string& as_selflink,
                                                     const std::string& /*as_action*/,
                                                     const std::string& /*as_context*/) {
    // The argument string is two fields, each ending in a newline, which nv_view_contracts splits
    // into the user id and the connection id. The action and context are not passed on.
    return of_embedpage("nv_view_contracts", "dwContracts",
                        std::to_string(al_user_id) + "\n" + std::to_string(al_connection_id) + "\n", as_browser,
                        as_selflink);
}

using nv_user_info_page_class = page_class<nv_user_info_page>;

// Of the public methods, only of_gotarget is not registered by name.
HD_REGISTER_CLASS(nv_user_info_page_class("nv_user_info_page")
                      .with_inherited("is_default_library_list")
                      .method("onetripex", &nv_user_info_page::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs",
                               "as_action", "as_context"})
                      .method("of_translate", &nv_user_info_page::of_translate)
                      .method("of_getbuttonclickedjavascript", &nv_user_info_page::of_getbuttonclickedjavascript,
                              {"al_user_id"})
                      .method("of_getjavascript", &nv_user_info_page::of_getjavascript, {"al_user_id"})
                      .method("of_generate_contracts", &nv_user_info_page::of_generate_contracts,
                              {"al_user_id", "al_connection_id", "as_browser", "as_selflink", "as_action",
                               "as_context"})
                      .build());
