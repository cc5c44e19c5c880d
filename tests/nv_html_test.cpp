// The page chrome: menus per user type, texts and their language overrides,
// the tab strip, the message and logon pages, the web title from the
// database and the escaping of values that do not come from language.ini.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/nv_inifile.h"
#include "engine/nv_html.h"
#include "engine/page_text.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "test_db.h"
#include "platform/text.h"

namespace {

using platform::text::lower;

// Counts non-overlapping matches, because the search resumes after the end of each one: "aa" in
// "aaa" counts 1.
size_t count(const std::string& text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Where a before b, both present.
bool in_order(const std::string& text, std::string_view a, std::string_view b) {
    // Only the first occurrence of each string is compared.
    size_t pa = text.find(a), pb = text.find(b);
    return pa != std::string::npos && pb != std::string::npos && pa < pb;
}

// Opening and closing tags of script and form elements pair up, in order.
void expect_closed(const std::string& html, const std::string& what) {
    // For each tag, every position of the lower-cased html is scanned: "<tag" raises the depth and
    // "</tag" lowers it. Going below 0 (a stray close) or above 1 (nesting) fails at that
    // position, and the depth must end at 0.
    for (std::string tag : {"script", "form"}) {
        const std::string l = lower(html);
        int depth = 0;
        for (size_t i = 0; i < l.size(); ++i) {
            if (l.compare(i, tag.size() + 1, "<" + tag) == 0) ++depth;
            if (l.compare(i, tag.size() + 2, "</" + tag) == 0) --depth;
            ASSERT_GE(depth, 0) << what << ": stray </" << tag << ">";
            ASSERT_LE(depth, 1) << what << ": nested <" << tag << ">";
        }
        EXPECT_EQ(depth, 0) << what << ": <" << tag << "> left open";
    }
}

// A language file held in memory; sections and keys match in any case, as
// the profile-string read does. Records the file names it was asked for.
struct FakeLanguage {
    // Tests expect the language file path to be this folder plus "/language.ini".
    std::string install = "/opt/helpdesk";
    std::map<std::pair<std::string, std::string>, std::string> texts;
    std::vector<std::string> files;

    void set(std::string_view section, std::string_view key, std::string value) {
        // Section and key are stored lower-cased, so a lookup in any case finds them.
        texts[{lower(section), lower(key)}] = std::move(value);
    }
    nv_html_services services(platform::db::Transaction* trans = nullptr) {
        nv_html_services s;
        // The lambdas capture this. The FakeLanguage must outlive the nv_html built from these
        // services, and later changes to install or texts are seen by calls already wired.
        s.install_dir = [this] { return install; };
        s.profile_string = [this](const std::string& file, std::string_view section, std::string_view key,
                                  std::string_view def) {
            // Every requested file name is recorded, including reads that fall back to the
            // default.
            files.push_back(file);
            auto it = texts.find({lower(section), lower(key)});
            return it == texts.end() ? std::string(def) : it->second;
        };
        s.trans = trans;
        return s;
    }
};

// The support entries must appear in this order.
const std::vector<std::string> kSupportEntries = {
    "href=\"qvUserInfoPage.asp\">My Support</a>", "href=\"qvLogACall.asp\">Log A Call</a>",
    "href=\"qvViewAllCalls.asp\">View All Calls</a>", "href=\"qvViewOpenCalls.asp\">View Open Calls</a>",
    "href=\"qvKnowledgeBase.asp\">Knowledge Base</a>"};
// These appear only in the technician's menu.
const std::vector<std::string> kMaintenanceParts = {
    "id=\"maintenancemenu\"", "LayerMenu.style.zIndex=0;\">Maintenance</td>",
    "href=\"qvListCustomers.asp\">Customers</a>", "href=\"qvListProducts.asp\">Products</a>"};

// Only user type 1 gets the maintenance menu; 0, 2, 3, negatives and INT_MAX do not.
TEST(NvHtmlMenu, MaintenanceOnlyForTechnicians) {
    struct Case {
        int user_type;
        bool maintenance;
    };
    for (Case c : {Case{1, true}, Case{2, false}, Case{0, false}, Case{-1, false}, Case{3, false},
                   Case{INT_MAX, false}}) {
        FakeLanguage lang;
        const std::string menu = nv_html(lang.services()).of_getbasemenu(c.user_type);
        SCOPED_TRACE("user type " + std::to_string(c.user_type));
        for (const auto& part : kMaintenanceParts) EXPECT_EQ(menu.find(part) != std::string::npos, c.maintenance) << part;
        for (size_t i = 0; i + 1 < kSupportEntries.size(); ++i)
            EXPECT_TRUE(in_order(menu, kSupportEntries[i], kSupportEntries[i + 1])) << kSupportEntries[i];
        EXPECT_TRUE(in_order(menu, "<SCRIPT language=JavaScript>\nfunction hideSelect()", "function unhideSelect()"));
        EXPECT_TRUE(in_order(menu, "</SCRIPT>", "<div id=\"LayerMenu\""));
        EXPECT_NE(menu.find("id=\"mainmenu\""), std::string::npos);
        EXPECT_NE(menu.find("class=\"qvDDMenu\" id=\"supportmenu\" style=\"VISIBILITY:hidden\">"), std::string::npos);
        EXPECT_NE(menu.find("href=\"qvChangePass.asp\">Change Password</a>"), std::string::npos);
        EXPECT_NE(menu.find("<form class=\"qvMenuForm\" method=post action=\"qvLogOff.asp\" target=_top>"
                            "<button type=submit class=\"qvMenuOption\" id=LogOff>Log Off</button></form>"),
                  std::string::npos);
        EXPECT_NE(menu.find("href=\"qvAbout.asp\">About Pelliton</a>"), std::string::npos);
        EXPECT_EQ(count(menu, "class=\"qvMenuOption\""), 3u);
        // 7 versus 5 drop-down options: the five support entries, plus Customers and Products for
        // technicians.
        EXPECT_EQ(count(menu, "class=\"qvDDMenuOption\""), c.maintenance ? 7u : 5u);
        EXPECT_TRUE(menu.ends_with("\n  </tr>\n</table>\n</div>\n<br>"));
        expect_closed(menu, "menu");
    }
}

TEST(NvHtmlMenu, AboutTitleReplacesPercentS) {
    struct Case {
        const char* configured;  // nullptr: not in the file
        const char* shown;
    };
    // Each %s or %S becomes "Pelliton". "%%" is not an escape, so "%%s" gives "%Pelliton", and a
    // lone "%" stays as it is.
    for (Case c : {Case{nullptr, "About Pelliton"}, Case{"About %s", "About Pelliton"},
                   Case{"%S info", "Pelliton info"}, Case{"%s and %S", "Pelliton and Pelliton"},
                   Case{"Über uns", "Über uns"}, Case{"100%", "100%"}, Case{"%%s", "%Pelliton"}}) {
        FakeLanguage lang;
        if (c.configured) lang.set("About", "Title", c.configured);
        // User type 2 is used, so only the About entry matters here.
        const std::string menu = nv_html(lang.services()).of_getbasemenu(2);
        EXPECT_NE(menu.find(std::string("href=\"qvAbout.asp\">") + c.shown + "</a>"), std::string::npos)
            << (c.configured ? c.configured : "(default)");
    }
}

// Each text of the chrome, overridden in the language file, shows up where
// it belongs, inserted as it stands (markup included).
TEST(NvHtmlTexts, LanguageOverrides) {
    struct Case {
        const char* section;
        const char* key;
        const char* page;  // which operation shows it
        const char* before;  // the fragment just before the text
    };
    // Section and key are written in mixed case on purpose, relying on the case-insensitive
    // lookup. "tryagain" is checked on both the call-not-found page and the logon-failure page.
    const Case cases[] = {
        {"MAIN MENU", "Support", "menu", "unhideSelect();\">"},
        {"main menu", "maintenance", "menu", "LayerMenu.style.zIndex=0;\">"},
        {"menutools", "changepass", "menu", "href=\"qvChangePass.asp\">"},
        {"toolbar buttons", "logoff", "menu", "id=LogOff>"},
        {"web menu", "mysupport", "menu", "href=\"qvUserInfoPage.asp\">"},
        {"support menu", "logcall", "menu", "href=\"qvLogACall.asp\">"},
        {"support menu", "viewall", "menu", "href=\"qvViewAllCalls.asp\">"},
        {"support menu", "viewopen", "menu", "href=\"qvViewOpenCalls.asp\">"},
        {"Support Menu", "KNOWLEDGE", "menu", "href=\"qvKnowledgeBase.asp\">"},
        {"toolbar buttons", "customers", "menu", "href=\"qvListCustomers.asp\">"},
        {"toolbar buttons", "products", "menu", "href=\"qvListProducts.asp\">"},
        {"web buttons", "prior", "buttons", "onclick=\"dwClient.ScrollPriorPage();\" type=button value="},
        {"web buttons", "next", "buttons", "onclick=\"dwClient.ScrollNextPage();\" type=button value="},
        {"web buttons", "submit", "submit", "onclick=\"dwClient.Update();\" type=button value="},
        {"web items", "sessionended", "sessionended", "sans-serif;\">"},
        {"web items", "reenter", "sessionended", "target=_top id=A1><FONT size=3>"},
        {"web items", "nodisplay", "callnotfound", "sans-serif;\">"},
        {"web items", "tryagain", "callnotfound", "id=A1><FONT size=3>"},
        {"call details tab", "tabname", "callnotfound", "<font class=qvPageTitle>"},
        {"web items", "tryagain", "logonfailure", "id=A1><FONT size=3>"},
        {"logon", "username", "logon", "<STRONG> "},
        {"logon", "password", "logon", "<TR id=TR2>\n                <TD>\n                    <P align=right>\n                    <STRONG> "},
        {"web buttons", "login", "logon", "type=submit value="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        FakeLanguage lang;
        // The value carries markup; it must appear raw, exactly once, right after the fragment.
        const std::string value = "Tx <b>x</b> y";
        lang.set(c.section, c.key, value);
        nv_html html(lang.services());
        const std::string page = c.page;
        // Picks the operation from the page name, with the logon page as the fallback.
        std::string out = page == "menu"           ? html.of_getbasemenu(1)
                          : page == "buttons"      ? html.of_getnextpriorbuttons()
                          : page == "submit"       ? html.of_getsubmitbutton()
                          : page == "sessionended" ? html.of_sessionended()
                          : page == "callnotfound" ? html.of_getcallnotfound()
                          : page == "logonfailure" ? html.of_getlogonfailure("msg", "")
                                                   : html.of_getlogonpage();
        EXPECT_NE(out.find(std::string(c.before) + value), std::string::npos);
        EXPECT_EQ(count(out, value), 1u);
        for (const auto& file : lang.files) EXPECT_EQ(file, "/opt/helpdesk/language.ini");
    }
}

TEST(NvHtmlTexts, LanguageFileFollowsInstallFolder) {
    FakeLanguage lang;
    // An empty install folder still gets the separator, giving "/language.ini". The submit button
    // reads a single text.
    lang.install = "";
    nv_html(lang.services()).of_getsubmitbutton();
    ASSERT_EQ(lang.files.size(), 1u);
    EXPECT_EQ(lang.files[0], "/language.ini");

    lang.install = "/srv/hd";
    lang.files.clear();
    nv_html html(lang.services());
    // of_getinifilepath answers the folder, not the file.
    EXPECT_EQ(html.of_getinifilepath(), "/srv/hd");
    html.of_getbasemenu(1);
    // The menu for user type 1 makes 12 reads on this call, so no text is cached between calls.
    EXPECT_EQ(lang.files.size(), 12u);  // every text read anew
    for (const auto& file : lang.files) EXPECT_EQ(file, "/srv/hd/language.ini");

    // Nothing wired in: the defaults and an empty title.
    nv_html bare{nv_html_services{}};
    EXPECT_EQ(bare.of_getinifilepath(), "");
    EXPECT_NE(bare.of_getlogonpage().find("type=submit value=Login>"), std::string::npos);
}

// The chrome wired as a component wires it: the install folder from the
// registry stand-in and the library's language reader on language.ini.
TEST(NvHtmlTexts, InstalledLanguageFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nv_html_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The destructor runs on every exit, failed ASSERTs included. It clears the page-text reader
    // and the registry variable, then removes the folder.
    struct Restore {
        std::filesystem::path dir;
        ~Restore() {
            engine::set_page_text_reader(nullptr);
            ::unsetenv("HD_REGISTRY_INI");
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } restore{dir};
    const std::string registry = (dir / "registry.ini").string();
    // HD_REGISTRY_INI points the registry at a file in the temporary folder, and the install
    // folder value written there is that folder.
    ASSERT_EQ(::setenv("HD_REGISTRY_INI", registry.c_str(), 1), 0);
    ASSERT_TRUE(platform::registry::write_value(nv_inifile::registry_key, nv_inifile::registry_value,
                                                dir.string()));
    {
        std::ofstream f(dir / "language.ini");
        // SUPPORT is upper-case to show key matching ignores case; submit is only blanks, and
        // prior holds markup.
        f << "[Main Menu]\nSUPPORT=Hilfe\n[web buttons]\nsubmit=   \nprior=<i>Zurück</i>\n"
             "[about]\ntitle=Über %S\n";
    }
    // The unary plus turns the captureless lambda into a plain function pointer for the reader
    // hook.
    engine::set_page_text_reader(+[](std::string_view file, std::string_view section, std::string_view key) {
        return platform::ini::read_value(std::string(file), section, key);
    });

    // profile_string is left empty, yet the texts below come from the file, read through the
    // page-text reader installed above.
    nv_html html({&nv_inifile::of_getinifilepath, {}, nullptr});
    EXPECT_EQ(html.of_getinifilepath(), dir.string());
    const std::string menu = html.of_getbasemenu(1);
    EXPECT_NE(menu.find("unhideSelect();\">Hilfe</td>"), std::string::npos);
    EXPECT_NE(menu.find("href=\"qvAbout.asp\">Über Pelliton</a>"), std::string::npos);
    EXPECT_NE(menu.find(">Maintenance</td>"), std::string::npos);
    // A key holding only blanks yields an empty caption, not the default.
    EXPECT_NE(html.of_getsubmitbutton().find("value=></P>"), std::string::npos) << "a blank key is a blank text";
    EXPECT_NE(html.of_getbasemenu(1).find(">Maintenance</td>"), std::string::npos) << "a missing key: the default";
    EXPECT_NE(html.of_getnextpriorbuttons().find("value=<i>Zurück</i>>"), std::string::npos);

    // Once the file is gone, the default "Support" returns, so every call reads the file again.
    std::filesystem::remove(dir / "language.ini");
    EXPECT_NE(html.of_getbasemenu(1).find("unhideSelect();\">Support</td>"), std::string::npos);
}

TEST(NvHtmlButtons, CaptionsUnquoted) {
    FakeLanguage lang;
    // Captions are unquoted, and the two buttons are separated by a tab.
    EXPECT_EQ(nv_html(lang.services()).of_getnextpriorbuttons(),
              "<INPUT id=cb_prior onclick=\"dwClient.ScrollPriorPage();\" type=button value=Prior>"
              "\t<INPUT id=cb_next onclick=\"dwClient.ScrollNextPage();\" type=button value=Next>");
    EXPECT_EQ(nv_html(lang.services()).of_getsubmitbutton(),
              "<P></P><BR><P align=center><INPUT id=INPUT1 onclick=\"dwClient.Update();\" type=button "
              "value=Submit></P>");
    lang.set("web buttons", "prior", "Previous page");
    // A caption with a space is still left unquoted.
    EXPECT_NE(nv_html(lang.services()).of_getnextpriorbuttons().find("value=Previous page>\t"), std::string::npos);
}

TEST(NvHtmlPage, TitleAndLayers) {
    FakeLanguage lang;
    nv_html html(lang.services());
    EXPECT_EQ(html.of_getbasepagetitle("Customers"),
              "<font class=qvPageTitle>Customers</font>\n<hr align=left width=\"750\"></hr>");

    // Both a real body and an empty one are placed in a single td of the LayerPage table. No tr
    // follows LayerPage.
    for (std::string content : {std::string("<p>body</p>"), std::string()}) {
        const std::string page = html.of_getbasepage(content, 2);
        EXPECT_TRUE(page.starts_with("\n<SCRIPT>\n var ld_offset = new Date()"));
        EXPECT_TRUE(in_order(page, "document.cookie = \"timezoneoffset=\" + li_mins", "<DIV id=LayerHeader>"));
        EXPECT_TRUE(in_order(page, "<DIV id=LayerHeader>", "<div id=\"LayerMenu\""));
        EXPECT_TRUE(in_order(page, "<div id=\"LayerMenu\"", "<div id=\"LayerPage\""));
        EXPECT_TRUE(page.ends_with("\n<div id=\"LayerPage\" style=\"position:absolute; z-index:0\">\n<table>"
                                   "\n<td valign=\"top\">" + content + "</td>\n</table>\n</div>"));
        EXPECT_EQ(page.find("<tr>", page.find("LayerPage")), std::string::npos);
        expect_closed(page, "base page");
    }
}

struct TabStrip {
    // The spacers count first-row cells before the full-width one.
    size_t spacers;             // first-row cells before the full-width one
    std::vector<std::string> tabs;  // second-row tab cells, in order
    bool trailing_spacer;
};

TabStrip parse_tabs(const std::string& out) {
    // Locates the first row by its full-width cell. The second row starts at the next "\n  <tr> ",
    // and each tab cell runs from "\n  <td nowrap " through its "</td>".
    TabStrip s{};
    const std::string spacer = "BORDER-TOP-STYLE: none; BORDER-BOTTOM: thin solid\">&nbsp;</td>";
    const size_t first_row_end = out.find("<td width=\"100%\">&nbsp;</td>");
    s.spacers = count(out.substr(0, first_row_end), spacer);
    const size_t second_row = out.find("\n  <tr> ", first_row_end);
    const size_t second_end = out.find("\n  </tr> \n  </table>", second_row);
    for (size_t at = out.find("\n  <td nowrap ", second_row); at < second_end;
         at = out.find("\n  <td nowrap ", at + 1)) {
        s.tabs.push_back(out.substr(at, out.find("</td>", at) + 5 - at));
    }
    // Holds when the second row ends with a spacer cell, after the last tab.
    s.trailing_spacer = out.substr(second_row, second_end - second_row).ends_with(spacer);
    return s;
}

// Without JavaScript the drop-downs hold one option and no form posts:
// every page says why, before its header, in the language file's text as
// plain text.
TEST(NvHtmlPage, EveryPageSaysItNeedsJavaScript) {
    FakeLanguage lang;
    nv_html html(lang.services());
    const std::string notice = "<NOSCRIPT><P><STRONG>These pages need JavaScript. Please turn it on in your "
                               "browser.</STRONG></P></NOSCRIPT>";
    // The text is set after html was built and is still picked up, because the services read live.
    // Unlike the chrome texts, this one comes out HTML-escaped.
    lang.set("web items", "needscript", "Scripts <b>on</b> & reload");
    const std::string escaped = "<NOSCRIPT><P><STRONG>Scripts &lt;b&gt;on&lt;/b&gt; &amp; reload</STRONG></P></NOSCRIPT>";
    for (const std::string& page : {html.of_getbasepage("x", 1), html.of_sessionended(), html.of_getlogonpage(),
                                    html.of_getlogonfailure("m", ""), html.of_getcallnotfound()}) {
        EXPECT_EQ(count(page, "<NOSCRIPT>"), 1u);
        EXPECT_TRUE(in_order(page, escaped, "<DIV id=LayerHeader>")) << page.substr(0, 400);
    }
    FakeLanguage english;
    // A fresh FakeLanguage with no overrides checks the English notice in the header band.
    EXPECT_NE(nv_html(english.services()).of_getbasetop().find(notice), std::string::npos) << "the English default";
}

TEST(NvHtmlTabs, Strip) {
    const std::vector<std::string> labels = {"Details", "Products", "Contacts"};
    const std::vector<std::string> scripts = {"onClick=\"go(1)\"", "", "onClick=\"go(3)\""};
    struct Case {
        int current;
        int open;  // the tab drawn open, 0 for none
    };
    // Tabs are numbered from 1. Values 0, 4 and negatives draw no tab open, and so do INT_MIN and
    // INT_MAX.
    for (Case c : {Case{2, 2}, Case{1, 1}, Case{3, 3}, Case{0, 0}, Case{4, 0}, Case{-1, 0}, Case{INT_MIN, 0},
                   Case{INT_MAX, 0}}) {
        SCOPED_TRACE("current tab " + std::to_string(c.current));
        FakeLanguage lang;
        const std::string out = nv_html(lang.services()).of_getbasetabs("Customer - A", labels, scripts, "<DW>", c.current);
        EXPECT_TRUE(out.starts_with("<font class=qvPageTitle>Customer - A</font>"));
        TabStrip s = parse_tabs(out);
        // The first row has one spacer per tab, and the second row has a spacer after the last
        // tab.
        EXPECT_EQ(s.spacers, 3u);
        ASSERT_EQ(s.tabs.size(), 3u);
        EXPECT_TRUE(s.trailing_spacer);
        for (int i = 0; i < 3; ++i) {
            const std::string& tab = s.tabs[i];
            // Only the first tab has a left border. The open tab has no bottom border; every other
            // tab has a thin one.
            EXPECT_EQ(tab.find("BORDER-LEFT: thin solid") != std::string::npos, i == 0) << tab;
            const char* bottom = i + 1 == c.open ? "BORDER-BOTTOM: none\"" : "BORDER-BOTTOM: thin solid\"";
            EXPECT_NE(tab.find(bottom), std::string::npos) << tab;
            EXPECT_TRUE(tab.ends_with("class=\"qvTabs\" " + scripts[i] + ">" + labels[i] + "</td>")) << tab;
        }
        // The strip ends with a cell wrapping the content that was passed in.
        EXPECT_TRUE(out.ends_with("\n  <td class=\"qvTabs\"><DW>\n  </td>\n  </tr>\n</table>"));
    }
}

TEST(NvHtmlTabs, UnequalAndEmptyArrays) {
    FakeLanguage lang;
    nv_html html(lang.services());
    const std::vector<std::string> labels = {"A", "B", "C"};
    const std::vector<std::string> one_script = {"onClick=\"a()\""};
    const std::vector<std::string> five_scripts = {"s1", "s2", "s3", "s4", "s5"};

    // Scripts missing from the shorter list come out empty, leaving "class=\"qvTabs\" >".
    TabStrip shorter = parse_tabs(html.of_getbasetabs("T", labels, one_script, "", 1));
    ASSERT_EQ(shorter.tabs.size(), 3u);
    EXPECT_TRUE(shorter.tabs[0].ends_with("class=\"qvTabs\" onClick=\"a()\">A</td>"));
    EXPECT_TRUE(shorter.tabs[1].ends_with("class=\"qvTabs\" >B</td>"));
    EXPECT_TRUE(shorter.tabs[2].ends_with("class=\"qvTabs\" >C</td>"));

    const std::string longer = html.of_getbasetabs("T", labels, five_scripts, "", 1);
    // Extra scripts beyond the labels are ignored; "s4" never appears.
    EXPECT_EQ(parse_tabs(longer).tabs.size(), 3u);
    EXPECT_EQ(longer.find("s4"), std::string::npos);

    // With no labels there are no tabs and no spacers; the first row holds only the full-width
    // cell, yet the content is still placed.
    const std::string none = html.of_getbasetabs("T", {}, five_scripts, "<DW>", 1);
    TabStrip empty = parse_tabs(none);
    EXPECT_EQ(empty.spacers, 0u);
    EXPECT_TRUE(empty.tabs.empty());
    EXPECT_TRUE(empty.trailing_spacer);
    EXPECT_NE(none.find("\n  <tr>\n    <td width=\"100%\">&nbsp;</td>\n  </tr> "), std::string::npos);
    EXPECT_NE(none.find("<td class=\"qvTabs\"><DW>"), std::string::npos);
}

TEST(NvHtmlMessage, Shapes) {
    const std::string heading =
        "<BR><H1><FONT STYLE=\"FONT-WEIGHT: bold;FONT-SIZE: medium;FONT-FAMILY: Verdana, Arial, Helvetica, "
        "sans-serif;\">";
    struct Case {
        bool link;
        const char* href;
        const char* target;
        const char* title;
        const char* tail;  // everything after the header band
    };
    // Without a link, href and target are ignored. "_top" becomes an unquoted target attribute,
    // and the href is escaped with &amp;, &quot;, &gt; and &lt;.
    const Case cases[] = {
        {false, "x.asp", "_top", "", "Oops</FONT></H1>"},
        {false, "x.asp", "", "Title", "Oops</FONT></H1>"},
        {true, "qvUserInfoPage.asp", "", "",
         "Oops</FONT></H1><H1><A href=\"qvUserInfoPage.asp\" id=A1><FONT size=3>Back</FONT></A></H1>"},
        {true, "qvLogon.asp", "_top", "",
         "Oops</FONT></H1><H1><A href=\"qvLogon.asp\" target=_top id=A1><FONT size=3>Back</FONT></A></H1>"},
        // A link is a URL: it cannot leave its attribute.
        {true, "a.asp?x=1&y=\"><script>", "", "",
         "Oops</FONT></H1><H1><A href=\"a.asp?x=1&amp;y=&quot;&gt;&lt;script&gt;\" id=A1><FONT "
         "size=3>Back</FONT></A></H1>"},
        // A target that cannot stand unquoted is quoted.
        {true, "b.asp", "my frame\"", "",
         "Oops</FONT></H1><H1><A href=\"b.asp\" target=\"my frame&quot;\" id=A1><FONT "
         "size=3>Back</FONT></A></H1>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.href) + " " + c.target);
        FakeLanguage lang;
        nv_html html(lang.services());
        const std::string out = html.of_displaymessage("Oops", c.link, "Back", c.href, c.target, c.title);
        const std::string top = html.of_getbasetop();
        ASSERT_TRUE(out.starts_with(top));
        // The page title goes between the header band and the heading only when a title is given.
        std::string expected = std::string(c.title).empty() ? "" : html.of_getbasepagetitle(c.title);
        expected += heading + c.tail;
        EXPECT_EQ(out.substr(top.size()), expected);
        // Message pages carry no menu layer.
        EXPECT_EQ(out.find("LayerMenu"), std::string::npos);
        expect_closed(out, "message");
    }
}

TEST(NvHtmlMessage, FixedPages) {
    FakeLanguage lang;
    nv_html html(lang.services());
    const std::string top = html.of_getbasetop();

    const std::string ended = html.of_sessionended();
    // The session-ended page is a linked message to qvLogon.asp in the top frame, with no title.
    EXPECT_EQ(ended, html.of_displaymessage("Your session has been terminated.", true, "Re-Enter", "qvLogon.asp",
                                            "_top", ""));
    EXPECT_EQ(ended.find("qvPageTitle"), std::string::npos);

    const std::string notfound = html.of_getcallnotfound();
    // The call-not-found page carries the "Call Details" title and links back to
    // qvUserInfoPage.asp.
    EXPECT_EQ(notfound, html.of_displaymessage("Call details cannot be displayed.", true, "Try Again",
                                               "qvUserInfoPage.asp", "", "Call Details"));
    EXPECT_TRUE(notfound.substr(top.size()).starts_with("<font class=qvPageTitle>Call Details</font>"));

    const std::string failed = html.of_getlogonfailure("Either the username<BR>or password", "ignored");
    // The second argument has no effect, and the "<BR>" in the message passes through unescaped.
    EXPECT_EQ(failed, html.of_getlogonfailure("Either the username<BR>or password", ""));
    EXPECT_EQ(failed, html.of_displaymessage("Either the username<BR>or password", true, "Try Again",
                                             "qvLogon.asp", "", ""));
    EXPECT_EQ(failed.find("qvPageTitle"), std::string::npos);
    for (const std::string* page : {&ended, &notfound, &failed}) expect_closed(*page, "fixed page");
}

TEST(NvHtmlLogon, Form) {
    FakeLanguage lang;
    const std::string out = nv_html(lang.services()).of_getlogonpage();
    // Exactly one form, posting to qvValidateLogon.asp.
    EXPECT_EQ(count(lower(out), "<form"), 1u);
    EXPECT_NE(out.find("<FORM action=qvValidateLogon.asp method=post>"), std::string::npos);
    EXPECT_EQ(count(out, " name="), 2u);  // only the two fields are posted
    EXPECT_TRUE(in_order(out, "<FORM", "name=sle_username style=\"HEIGHT: 19px; TEXT-TRANSFORM: uppercase;"));
    EXPECT_TRUE(in_order(out, "name=sle_username", "<INPUT id=INPUT2 name=sle_password"));
    EXPECT_TRUE(in_order(out, "type=password>", "type=submit value=Login>&nbsp;"));
    EXPECT_TRUE(in_order(out, "type=submit", "</FORM>"));
    EXPECT_NE(out.find("<STRONG> Username:&nbsp;</STRONG> "), std::string::npos);
    EXPECT_NE(out.find("<STRONG> Password:&nbsp;</STRONG> "), std::string::npos);
    EXPECT_NE(out.find("<IMG id=IMG1 src=\"Graphics/passwords.gif\""), std::string::npos);
    EXPECT_NE(out.find("class=qvLogon"), std::string::npos);
    // Each element id appears exactly once.
    for (const char* id : {"id=TABLE1", "id=TBODY1", "id=TR1", "id=TD1", "id=TR2", "id=TD2"})
        EXPECT_EQ(count(out, id), 1u) << id;
    EXPECT_EQ(out.find("LayerMenu"), std::string::npos);
    EXPECT_TRUE(out.ends_with("\n    </FORM>\n</DIV>"));
    expect_closed(out, "logon");
}

// The title cell of the header band.
std::string header_title(const std::string& top) {
    // Takes the text between the header title cell's opening and the next cell. If either marker
    // is missing it returns "<no title cell>", which fails the comparison visibly.
    const std::string open = "<TD class=qvHeader vAlign=center width=350>\n                        ";
    const size_t from = top.find(open);
    const size_t to = top.find(" \n                    </TD>\n                    <TD width=80>");
    if (from == std::string::npos || to == std::string::npos) return "<no title cell>";
    return top.substr(from + open.size(), to - from - open.size());
}

// DB-backed fixture with no setup of its own; the title is read through trans().
class NvHtmlWebTitle : public hdtest::DbTest {};

TEST_P(NvHtmlWebTitle, ReadEscapedOrDefault) {
    struct Case {
        const char* name;
        std::vector<std::string> setup;
        const char* title;
    };
    // In SQL, '' is one quote, so the stored title holds q's, which shows as &#39;. NULL gives the
    // default "Pelliton"; an empty string, no row and no table all give an empty title.
    const Case cases[] = {
        {"plain", {"INSERT INTO SYSPARAMS (DB_VERSION, WEB_TITLE) VALUES (1, 'Acme Help Desk')"}, "Acme Help Desk"},
        {"markup",
         {"INSERT INTO SYSPARAMS (DB_VERSION, WEB_TITLE) VALUES (1, 'A&B <script>alert(1)</script> \"q''s')"},
         "A&amp;B &lt;script&gt;alert(1)&lt;/script&gt; &quot;q&#39;s"},
        {"null", {"INSERT INTO SYSPARAMS (DB_VERSION, WEB_TITLE) VALUES (1, NULL)"}, "Pelliton"},
        {"empty", {"INSERT INTO SYSPARAMS (DB_VERSION, WEB_TITLE) VALUES (1, '')"}, ""},
        {"no row", {}, ""},
        {"no table", {"DROP TABLE SYSPARAMS"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is created fresh for each case. The "no table" case drops it itself, hence IF
        // EXISTS on the drop at the end.
        db().exec("CREATE TABLE SYSPARAMS (DB_VERSION INTEGER, WEB_TITLE VARCHAR(200))");
        for (const auto& sql : c.setup) db().exec(sql);
        FakeLanguage lang;
        nv_html html(lang.services(&trans()));
        const std::string top = html.of_getbasetop();
        EXPECT_EQ(header_title(top), c.title);
        EXPECT_TRUE(top.ends_with("\n</DIV>\n<BR>\n"));
        // Only the escaped title could disturb the pairing of script and form tags, so it is
        // checked on pages that carry the header.
        if (std::string(c.name) == "markup") {
            expect_closed(top, "header");
            expect_closed(html.of_getlogonpage(), "logon");
            expect_closed(html.of_sessionended(), "session ended");
        }
        EXPECT_GE(trans().execute_immediate("DROP TABLE IF EXISTS SYSPARAMS"), 0);
    }
}

TEST_P(NvHtmlWebTitle, NoConnection) {
    db().exec("CREATE TABLE SYSPARAMS (DB_VERSION INTEGER, WEB_TITLE VARCHAR(200))");
    db().exec("INSERT INTO SYSPARAMS (DB_VERSION, WEB_TITLE) VALUES (1, 'Acme')");
    FakeLanguage lang;
    EXPECT_EQ(header_title(nv_html(lang.services(&trans())).of_getbasetop()), "Acme");
    // No transaction, or one that never connected, gives an empty title.
    EXPECT_EQ(header_title(nv_html(lang.services(nullptr)).of_getbasetop()), "");
    platform::db::Transaction unconnected;
    EXPECT_EQ(header_title(nv_html(lang.services(&unconnected)).of_getbasetop()), "");
    EXPECT_EQ(unconnected.dbhandle(), 0);  // the chrome never connects
}

HD_INSTANTIATE_DB_TEST(NvHtmlWebTitle);

}  // namespace
