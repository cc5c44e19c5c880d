// The about page: request cycle and relabelling.
#include "about/nv_about.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "config/nv_string.h"
#include "engine/nv_html.h"
#include "engine/page_class.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace {

constexpr std::string_view product_name = "Pelliton";
constexpr std::string_view product_version = "1.28";
constexpr std::string_view netscape_702 =
    "Mozilla/5.0 (Windows; U; Windows NT 5.0; en-US; rv:1.0.2) Gecko/20030208 Netscape/7.02";

// A field of the argument string as a long: surrounding blanks are allowed;
// anything else that is not a whole number in range gives 0.
int32_t to_long(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::string nv_about::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                const std::string& as_browsername, const std::string& as_selflink,
                                const std::string& as_selflinkargs, const std::string& as_action,
                                const std::string& as_context) {
    // This page renders the old Netscape as the 4.x family (other pages differ).
    std::string ls_browser = as_browsername == netscape_702 ? "Mozilla/4.x (): Netscape 4.x" : as_browsername;
    of_setappinifile();
    std::string ls_result = of_init("d_display_about", as_objectname, ls_browser, as_selflink, as_selflinkargs);

    std::vector<std::string> ls_args;
    int32_t ll_user = 0, ll_connection = 0;
    if (nv_string::of_parsetoarray(as_argstring, "\n", ls_args) == 2) {
        ll_user = to_long(ls_args[0]);
        ll_connection = to_long(ls_args[1]);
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
                      .method("onetripex", &nv_about::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink",
                               "as_selflinkargs", "as_action", "as_context"})
                      .method("of_translate", &nv_about::of_translate)
                      .build());
