// The page chrome of every page: header band, menu bar, page layer, titles,
// tab strip and buttons. The fragments are kept byte for byte, since the
// host's style sheet and scripts match them.
#include "engine/nv_html.h"

#include <utility>

#include "engine/page_text.h"
#include "platform/db/transaction.h"
#include "platform/dw/html/html.h"

namespace {

// The text put in the header band when SYSPARAMS.WEB_TITLE is NULL; it is inserted as it stands,
// without escaping.
constexpr std::string_view kProductName = "Pelliton";

// Stores the browser's offset from UTC, in minutes, in the cookie timezoneoffset so that later
// requests carry it; a browser two hours ahead of UTC sends -120. A browser without
// getTimezoneOffset sets no cookie.
constexpr std::string_view kCookieScript =
    "\n<SCRIPT>"
    "\n var ld_offset = new Date()"
    "\n if (ld_offset.getTimezoneOffset) {"
    "\n  var li_mins = ld_offset.getTimezoneOffset()"
    "\n  document.cookie = \"timezoneoffset=\" + li_mins"
    "\n } "
    "\n</SCRIPT>"
    "\n";

// Opens LayerHeader and its inner qvHeader table, up to the cell that takes the web title.
// kHeaderEnd closes that cell and every element opened here, so the two must be changed together.
constexpr std::string_view kHeaderStart =
    "\n<DIV id=LayerHeader>"
    "\n    <TABLE border=0 cellPadding=0 cellSpacing=0 width=\"100%\">"
    "\n    <TBODY>"
    "\n    <TR>"
    "\n        <TD width=\"64%\">"
    "\n            <TABLE border=0 cellPadding=0 cellSpacing=0 class=qvHeader width=640>"
    "\n                <TBODY>"
    "\n                <TR>"
    "\n                    <TD width=130>"
    "\n                        <IMG align=center border=0 height=80 src=\"Graphics/TopStrip.jpg\" width=130>"
    "\n                    </TD>"
    "\n                    <TD vAlign=top width=80>"
    "\n                        <P align=center></P>"
    "\n                        &nbsp; "
    "\n                    </TD>"
    "\n                    <TD class=qvHeader vAlign=center width=350>"
    "\n                        ";

constexpr std::string_view kHeaderEnd =
    " "
    "\n                    </TD>"
    "\n                    <TD width=80>"
    "\n                        <IMG align=middle border=0 height=80 src=\"Graphics/top4.gif\" width=80>"
    "\n                    </TD>"
    "\n                </TR>"
    "\n                </TBODY>"
    "\n            </TABLE>"
    "\n        </TD>"
    "\n        <TD width=\"36%\">"
    "\n            <IMG align=center border=0 height=80 src=\"Graphics/Logo.gif\" width=140>"
    "\n        </TD>"
    "\n    </TR>"
    "\n    </TBODY>"
    "\n    </TABLE>"
    "\n</DIV>"
    "\n<BR>"
    "\n";

// Spacer cell of the tab strip's first row, one per tab.
constexpr std::string_view kTabSpacer =
    "\n    <td style=\"BORDER-RIGHT: none; BORDER-LEFT: none; BORDER-TOP-STYLE: none; "
    "BORDER-BOTTOM: thin solid\">&nbsp;</td>";
// Cut off after BORDER-BOTTOM so that the caller appends none or thin solid. Only the first tab
// draws a left border, since no tab stands to its left.
constexpr std::string_view kFirstTabOpen =
    "\n  <td nowrap style=\"BORDER-RIGHT: thin solid; BORDER-LEFT: thin solid; "
    "BORDER-TOP-STYLE: thin solid; BORDER-BOTTOM: ";
constexpr std::string_view kLaterTabOpen =
    "\n  <td nowrap style=\"BORDER-RIGHT: thin solid; BORDER-LEFT: none; "
    "BORDER-TOP-STYLE: thin solid; BORDER-BOTTOM: ";

}  // namespace

nv_html::nv_html(nv_html_services services) : services_(std::move(services)) {}

std::string nv_html::of_getinifilepath() const {
    // An empty install_dir function gives the empty text, so the language file becomes the path
    // "/language.ini".
    return services_.install_dir ? services_.install_dir() : std::string();
}

std::string nv_html::language_file() const {
    return of_getinifilepath() + "/language.ini";
}

std::string nv_html::text(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view default_text) const {
    // With no reader set, the library's engine::page_text reads the text instead.
    if (!services_.profile_string) return engine::page_text(file, section, key, default_text);
    return services_.profile_string(file, section, key, default_text);
}

std::string nv_html::web_title() const {
    platform::db::Transaction* trans = services_.trans;
    // With no transaction, or a handle of 0, the title is empty and no query is run.
    if (trans == nullptr || trans->dbhandle() == 0) return {};
    std::vector<platform::Value> row;
    const platform::db::Want wants[] = {platform::db::Want::String};
    long rc = trans->select_into("SELECT SYSPARAMS.WEB_TITLE FROM SYSPARAMS ", {}, row, wants);
    // Any return code other than kSqlOk, or no values returned, leaves the header without a title.
    if (rc != platform::db::kSqlOk || row.empty()) return {};
    // Only NULL falls back to the product name; any other value, an empty one included, is shown
    // escaped.
    if (row[0].is_null()) return std::string(kProductName);
    return platform::dw::html_escape(row[0].to_text());
}

std::string nv_html::of_getbasetop() const {
    std::string out;
    out += kCookieScript;
    // Without scripts the shared drop-downs hold their chosen option only
    // and no form posts: the page says why. Plain text, so escaped.
    out += "<NOSCRIPT><P><STRONG>";
    out += platform::dw::html_escape(text(language_file(), "web items", "needscript",
                                          "These pages need JavaScript. Please turn it on in your browser."));
    out += "</STRONG></P></NOSCRIPT>";
    out += kHeaderStart;
    out += web_title();
    out += kHeaderEnd;
    return out;
}

std::string nv_html::of_getbasepage(std::string_view as_generate, int ai_user_type) const {
    // The page is tens of kilobytes: made in one buffer of its final size,
    // not copied again each time the text outgrows it.
    std::string out = of_getbasetop();
    const std::string menu = of_getbasemenu(ai_user_type);
    // The 128 covers the fixed layer markup appended around as_generate; if an estimate falls
    // short, the string simply grows.
    out.reserve(out.size() + menu.size() + as_generate.size() + 128);
    out += menu;
    // LayerPage lies at z-index 0, under LayerMenu, whose mouse handlers switch it between 1 and 0
    // while a drop-down is shown.
    out += "\n<div id=\"LayerPage\" style=\"position:absolute; z-index:0\">"
           "\n<table>"
           "\n<td valign=\"top\">";
    out += as_generate;
    out += "</td>"
           "\n</table>"
           "\n</div>";
    return out;
}

std::string nv_html::of_getbasepagetitle(std::string_view as_title) const {
    std::string out = "<font class=qvPageTitle>";
    out += as_title;
    out += "</font>\n"
           "<hr align=left width=\"750\"></hr>";
    return out;
}

std::string nv_html::of_getbasetabs(std::string_view as_title, std::span<const std::string> as_tabs,
                                    std::span<const std::string> as_tabsjava,
                                    std::string_view as_generated_dw, int ai_current_tab) const {
    const size_t n = as_tabs.size();
    std::string out = of_getbasepagetitle(as_title);
    // Reservation estimate: 1024 for the fixed markup and, per tab, a spacer, an opening tag
    // counted at the longer first-tab length, and 32 for its border value, class and closing tags.
    size_t size = out.size() + as_generated_dw.size() + 1024 + n * (kTabSpacer.size() + kFirstTabOpen.size() + 32);
    // Tabs without an as_tabsjava entry add no attribute length, and as_tabsjava entries past the
    // end of as_tabs are never read.
    for (size_t i = 0; i < n; ++i) size += as_tabs[i].size() + (i < as_tabsjava.size() ? as_tabsjava[i].size() : 0);
    out.reserve(size);
    out += "\n<table cellpadding=\"5\" cellspacing=\"0\" class=\"qvTabs\">"
           "\n  <tr>";
    // First row: one spacer cell per tab, then a filler of width 100%; with no tabs only the
    // filler is written.
    for (size_t i = 0; i < n; ++i) out += kTabSpacer;
    out += "\n    <td width=\"100%\">&nbsp;</td>"
           "\n  </tr> "
           "\n  <tr> ";
    for (size_t i = 0; i < n; ++i) {
        // Compared as numbers so that any current tab, also 0 or negative,
        // simply matches no tab.
        const bool current = static_cast<long long>(i) + 1 == static_cast<long long>(ai_current_tab);
        out += i == 0 ? kFirstTabOpen : kLaterTabOpen;
        // The current tab gets no bottom border. With ai_current_tab 2 and three tabs, i = 1 gets
        // none and the other two get thin solid.
        out += current ? "none" : "thin solid";
        out += "\" class=\"qvTabs\" ";
        // Written unchanged inside the opening tag, after the class, so an entry can add any
        // attributes to its tab.
        if (i < as_tabsjava.size()) out += as_tabsjava[i];
        out += ">";
        out += as_tabs[i];
        out += "</td>";
    }
    // This last cell continues the bottom line to the right of the tabs. The frame below has no
    // top border, so these bottom lines form its upper edge.
    out += "\n  <td style=\"BORDER-RIGHT: none; BORDER-LEFT: none; BORDER-TOP-STYLE: none; "
           "BORDER-BOTTOM: thin solid\">&nbsp;</td>"
           "\n  </tr> "
           "\n  </table>"
           "\n  <table width=\"100%\" class=\"qvTabs\" cellpadding=\"5\" style=\"BORDER-RIGHT: thin "
           "solid; BORDER-LEFT: thin solid; BORDER-TOP-STYLE: none; BORDER-BOTTOM: thin solid\">"
           "\n  <tr>"
           "\n  <td class=\"qvTabs\">";
    out += as_generated_dw;
    out += "\n  </td>"
           "\n  </tr>"
           "\n</table>";
    return out;
}

std::string nv_html::of_getnextpriorbuttons() const {
    const std::string file = language_file();
    std::string out =
        "<INPUT id=cb_prior onclick=\"dwClient.ScrollPriorPage();\" type=button value=";
    out += text(file, "web buttons", "prior", "Prior");
    out += ">\t<INPUT id=cb_next onclick=\"dwClient.ScrollNextPage();\" type=button value=";
    out += text(file, "web buttons", "next", "Next");
    out += ">";
    return out;
}

std::string nv_html::of_getsubmitbutton() const {
    std::string out =
        "<P></P><BR><P align=center><INPUT id=INPUT1 onclick=\"dwClient.Update();\" type=button "
        "value=";
    out += text(language_file(), "web buttons", "submit", "Submit");
    out += "></P>";
    return out;
}
