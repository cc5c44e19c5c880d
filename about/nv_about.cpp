// The about page: request cycle and relabelling.
#include "about/nv_about.h"

#include <string>
#include <string_view>
#include <vector>

#include "config/nv_string.h"
#include "engine/nv_html.h"
#include "engine/page_browser.h"
#include "engine/page_class.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace {

constexpr std::string_view product_name = "Pelliton";
constexpr std::string_view product_version = "1.28";

}  // namespace

std::string nv_about::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                const std::string& as_browsername, const std::string& as_selflink,
                                const std::string& as_selflinkargs, const std::string& as_action,
                                const std::string& as_context) {
    // This page renders the old Netscape as the 4.x family (other pages differ).
    std::string ls_browser = engine::page_browser(as_browsername, "Mozilla/4.x (): Netscape 4.x");
    of_setappinifile();
    std::string ls_result = of_init("d_display_about", as_objectname, ls_browser, as_selflink, as_selflinkargs);

    std::vector<std::string> ls_args;
    int32_t ll_user = 0, ll_connection = 0;
    if (nv_string::of_parsetoarray(as_argstring, "\n", ls_args) == 2) {
        ll_user = platform::text::to_long(ls_args[0]).value_or(0);
        ll_connection = platform::text::to_long(ls_args[1]).value_or(0);
    }
    // The check-in reads the user's type on its way.
    if (of_checkinuser(ll_connection, ll_user) != 1) return "SessionEnded";
    int16_t li_type = of_getusertype(ll_user);

    if (ls_result.empty() && setaction(as_action, as_context) < 0) ls_result = getlasterrorstring();
    if (ls_result.empty()) {
        int32_t ll_row = insertrow(0);
        if (ll_row < 1) return getlasterrorstring();
        (void)setitemstring(ll_row, "as_version", std::string(product_version));  // a text column of a row just made
    }
    of_translate();
    // Set-up and action errors are not shown: the page renders what the form holds.
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    return html.of_getbasepage(generate(), li_type);
}

int16_t nv_about::of_translate() {
    std::string ls_title = engine::page_text(of_getlanguageinifile(), "about", "title", "About Pelliton");
    ls_title = nv_string::of_globalreplace(ls_title, "%s", product_name);
    // Should the label not take the text, the form's own title stays.
    if (!platform::text::trim_spaces(ls_title).empty())
        (void)modify("title_t.text='" + platform::dw::modify_quoted(ls_title) + "'");
    return 1;
}

HD_REGISTER_CLASS(page_class<nv_about>("nv_about")
                      .with_onetripex()
                      .method("of_translate", &nv_about::of_translate)
                      .build());
