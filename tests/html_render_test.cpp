// DataWindow.Data.HTML: escaping, control kinds, links, formats, visibility
// and paging of generated pages, without a database.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "html_test_util.h"
#include "platform/dw/datastore.h"
#include "platform/dw/html/html.h"
#include "platform/dw/html/html_text.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Value;
using platform::dw::DataStore;

bool has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

TEST(HtmlEscape, Table) {
    using namespace platform::dw;
    struct Case {
        const char* in;
        const char* html;
        const char* js;
        const char* url;
    };
    const Case cases[] = {
        {"plain", "plain", "\"plain\"", "plain"},
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&#39;", "\"a\\u003cb\\u003e\\u0026\\\"\\u0027\"", "a%3Cb%3E%26%22%27"},
        {"</script><script>", "&lt;/script&gt;&lt;script&gt;",
         "\"\\u003c/script\\u003e\\u003cscript\\u003e\"", "%3C%2Fscript%3E%3Cscript%3E"},
        {"l1\nl2\\", "l1\nl2\\", "\"l1\\nl2\\\\\"", "l1%0Al2%5C"},
        {"\xe2\x80\xa8|\xe2\x80\xa9", "\xe2\x80\xa8|\xe2\x80\xa9", "\"\\u2028|\\u2029\"", "%E2%80%A8%7C%E2%80%A9"},
        {"caf\xc3\xa9 x=1&y", "caf\xc3\xa9 x=1&amp;y", "\"caf\xc3\xa9 x=1\\u0026y\"", "caf%C3%A9%20x%3D1%26y"},
        {"bad\xff\xc3", "bad\xff\xc3", "\"bad\\ufffd\\ufffd\"", "bad%FF%C3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html_escape(c.in), c.html) << c.in;
        EXPECT_EQ(js_string(c.in), c.js) << c.in;
        EXPECT_EQ(url_encode(c.in), c.url) << c.in;
        EXPECT_EQ(url_decode(c.url), c.in) << c.in;
    }
    EXPECT_EQ(url_decode("a+b%2"), "a b%2");
    EXPECT_EQ(css_color("12632256"), "#c0c0c0");
    EXPECT_EQ(css_color("255"), "#ff0000");
    EXPECT_EQ(css_color("536870912"), "transparent");
    EXPECT_EQ(css_color("red"), "");
    EXPECT_EQ(css_color("-1"), "");
    const std::pair<const char*, const char*> css[] = {
        {"MS Sans-Serif_1.0", "MS Sans-Serif_1.0"},
        {"a'b\"c\\d", "a\\27 b\\22 c\\5c d"},
        {"</style>x", "\\3c \\2f style\\3e x"},
        {"a;}b{\n", "a\\3b \\7d b\\7b \\0a "},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& [in, out] : css) {
        std::string s;
        append_css_string(s, in);
        EXPECT_EQ(s, out) << in;
    }
}

class HtmlForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hdtest::use_private_secret(); }
    void SetUp() override {
        ASSERT_TRUE(ds.set_dataobject("t_html_form"));
        row = ds.insert_row(0);
        EXPECT_EQ(ds.set_item(row, "call_no", Value(7)), 1);
        EXPECT_EQ(ds.set_item(row, "contact_name", Value("Ann <x> & \"q\"")), 1);
        EXPECT_EQ(ds.set_item(row, "hours", Value(5)), 1);
        EXPECT_EQ(ds.set_item(row, "secret", Value("hunter2")), 1);
        EXPECT_EQ(ds.set_item(row, "amount", Value(1234567)), 1);
        EXPECT_EQ(ds.set_item(row, "priority", Value(2)), 1);
        EXPECT_EQ(ds.set_item(row, "date_logged", Value(DateTime{{2006, 8, 23}, {14, 5, 0, 0}})), 1);
    }
    DataStore ds;
    long row = 0;
};

// What the page scripts and the web host rely on, each as a fragment of the
// generated page.
TEST_F(HtmlForm, ContractOfTheGeneratedForm) {
    const std::string html = ds.describe("DataWindow.Data.HTML");
    const char* expected[] = {
        "<form name=\"dwClient_dataForm\"",
        "action=\"qvCall.asp?call_no=7&amp;mode=edit\"",
        "name=\"dwClient_action\"", "name=\"dwClient_context\"",
        // one input per editable column control, "<control>_0"
        "value=\"Ann &lt;x&gt; &amp; &quot;q&quot;\" maxlength=\"40\" name=\"contact_name_0\"",
        "<textarea name=\"problem_0\"",
        "value=\"23/08/2006 14:05\" name=\"date_logged_0\"",  // edit mask shows the value
        "value=\"05\" name=\"hours_0\"",
        "<input type=\"checkbox\" value=\"1\" name=\"closed_0\"",
        "name=\"priority_0\" data-dwrow=\"1\" value=\"2\" checked> High",
        "<select name=\"call_type_0\"",
        "<input type=\"password\" autocomplete=\"off\" value=\"\" name=\"secret_0\"",
        // display only: protected, or without tab order; formats apply
        "id=\"dwClient_call_no_0\"", ">1,234,567</span>",
        // computed fields: HTML as stored when flagged, escaped otherwise
        "<hr width=\"50\">", "Ann &lt;x&gt; &amp; &quot;q&quot; &lt;b&gt;</div>",
        // texts and extra attributes as stored; link arguments URL-encoded
        "NAME=\"title_t_0\"><a href=\"qvList.asp?who=Ann%20%3Cx%3E%20%26%20%22q%22&amp;n=7\"><b>Call</b></a>",
        "<img src=\"Graphics/stop.gif\"", "data-dwbutton=\"cb_go\">GO</button>",
        "font-family:&#39;Verdana&#39;;font-size:10pt;font-weight:bold",
        // the client object, with every column also when no control shows it
        "window.dwClient=DW_Runtime.create({name:\"dwClient\"", "[\"status_no\",\"n\"",
    };
    for (const char* part : expected) EXPECT_TRUE(has(html, part)) << part << "\n" << html.substr(0, 4000);
    EXPECT_FALSE(has(html, "name=\"call_no_0\""));  // protected: no input
    EXPECT_FALSE(has(html, "NEVER SHOWN"));         // hidden text is not drawn
    EXPECT_FALSE(has(html, "hunter2"));             // secrets never in the clear
    EXPECT_FALSE(has(html, "<x>"));
}

// A print preview (setweight with forms disallowed) shows the values without
// a single input field.
TEST_F(HtmlForm, PrintPreviewHasNoInputs) {
    ASSERT_EQ(ds.modify("DataWindow.print.preview=true"), "");
    const std::string html = ds.describe("DataWindow.Data.HTML");
    for (const char* input : {"name=\"contact_name_0\"", "<textarea", "name=\"closed_0\"", "<select name="})
        EXPECT_FALSE(has(html, input)) << input;
    EXPECT_TRUE(has(html, "Ann &lt;x&gt; &amp; &quot;q&quot;"));
    EXPECT_TRUE(has(html, "<form name=\"dwClient_dataForm\""));
}

TEST_F(HtmlForm, ExpressionsDecidePerRow) {
    std::string html = ds.describe("DataWindow.Data.HTML");
    EXPECT_TRUE(has(html, "stop.gif"));
    EXPECT_TRUE(has(html, "background-color:transparent"));
    EXPECT_EQ(ds.set_item(row, "closed", Value(1)), 1);
    html = ds.generate_html();
    EXPECT_FALSE(has(html, "stop.gif"));  // visible expression
    EXPECT_TRUE(has(html, "background-color:#c0c0c0"));  // band colour expression
    EXPECT_TRUE(has(html, "name=\"closed_0\" id=\"dwClient_closed_0\" data-dwrow=\"1\" tabindex=\"50\" checked"));
    // protect by expression turns the input into display text
    EXPECT_EQ(ds.modify("contact_name.protect='0~tif(closed = 1, 1, 0)'"), "");
    html = ds.generate_html();
    EXPECT_FALSE(has(html, "name=\"contact_name_0\""));
    EXPECT_TRUE(has(html, "id=\"dwClient_contact_name_0\""));
}

// Only values a drawn column control shows, or that the page names for its
// script (HTMLGen.ClientColumns), reach the browser's rows. The others travel
// as null, marked as withheld, and keep their values in the sealed context.
TEST_F(HtmlForm, HiddenColumnsStayOnTheServer) {
    EXPECT_EQ(ds.set_item(row, "status_no", Value(90417)), 1);  // no control shows it
    EXPECT_EQ(ds.set_item(row, "problem", Value("zq kept")), 1);
    ASSERT_EQ(ds.modify("problem.visible='0'"), "");
    std::string html = ds.generate_html();
    EXPECT_FALSE(has(html, "90417"));
    EXPECT_FALSE(has(html, "zq kept"));
    // problem and status_no withheld; the drawn password travels as null too
    EXPECT_TRUE(has(html, ",null,1234567,null],\"00100000001\"]]")) << html.substr(html.find("rows:["));

    ASSERT_EQ(ds.modify("DataWindow.HTMLGen.ClientColumns='Status_No, nosuch'"), "");
    html = ds.generate_html();
    EXPECT_TRUE(has(html, ",null,1234567,90417],\"00100000000\"]]")) << html.substr(html.find("rows:["));
    EXPECT_FALSE(has(html, "zq kept"));

    // The sealed context still carries the real values for the post.
    DataStore posted;
    ASSERT_TRUE(posted.set_dataobject("t_html_form"));
    ASSERT_EQ(posted.set_html_action("PageNext", hdtest::context_of(html) + "|row=1&contact_name_0=Bea"), 1)
        << posted.html_action_error();
    EXPECT_EQ(posted.get_item(1, "contact_name"), Value("Bea"));
    EXPECT_EQ(posted.get_item(1, "problem"), Value("zq kept"));
    EXPECT_EQ(posted.get_item(1, "status_no"), Value(90417));
    EXPECT_EQ(posted.get_item(1, "secret"), Value("hunter2"));
}

// A drawn entry's validation rule is checked in the browser with the
// columns it names, so those travel with the row; a name inside a quoted
// text or a function's name does not, and a hidden entry's rule sends none.
TEST_F(HtmlForm, ValidationRulesGetTheColumnsTheyName) {
    EXPECT_EQ(ds.set_item(row, "status_no", Value(90417)), 1);
    EXPECT_EQ(ds.set_item(row, "problem", Value("zq kept")), 1);
    ASSERT_EQ(ds.modify("problem.visible='0'"), "");
    ASSERT_EQ(ds.modify("contact_name.validation='len(gettext()) < status_no and trim(~\"problem~\") <> \"\"'"),
              "");
    std::string html = ds.generate_html();
    EXPECT_TRUE(has(html, ",null,1234567,90417],\"00100000000\"]]")) << html.substr(html.find("rows:["));
    EXPECT_FALSE(has(html, "zq kept"));

    // The rule of an entry that is not drawn needs nothing in the browser.
    ASSERT_EQ(ds.modify("contact_name.visible='0'"), "");
    html = ds.generate_html();
    EXPECT_FALSE(has(html, "90417"));
}

// The runtime is named by its versioned address, once per fragment and
// before the client object that needs it; none of its text is in the page.
TEST_F(HtmlForm, NamesTheRuntimeByItsAddress) {
    const std::string address(platform::dw::client_runtime_address());
    ASSERT_EQ(address.size(), std::string("/dwruntime.0123456789abcdef.js").size()) << address;
    EXPECT_TRUE(address.starts_with("/dwruntime.") && address.ends_with(".js")) << address;
    EXPECT_EQ(address.find_first_not_of("0123456789abcdef", 11), address.size() - 3) << address;
    const std::string html = ds.generate_html();
    const std::string tag = "<script src=\"" + address + "\"></script>\n<script>\nwindow.dwClient=DW_Runtime.create(";
    const size_t at = html.find(tag);
    EXPECT_NE(at, std::string::npos) << html.substr(html.size() > 600 ? html.size() - 600 : 0);
    EXPECT_EQ(html.find("<script src=", at + 1), std::string::npos);
    EXPECT_FALSE(has(html, "if (window.DW_Runtime) return;"));
    EXPECT_TRUE(platform::dw::client_runtime_text().find("if (window.DW_Runtime) return;") != std::string_view::npos);
}

TEST_F(HtmlForm, NoRowKeepsHeaderFormAndClientObject) {
    ds.reset();
    const std::string html = ds.generate_html();
    EXPECT_TRUE(has(html, "dwClient_dataForm"));
    EXPECT_TRUE(has(html, "<b>Call</b>"));
    EXPECT_FALSE(has(html, "dw_detail"));
    EXPECT_TRUE(has(html, "row:0,"));
    EXPECT_TRUE(has(html, "rows:[]"));
}

TEST_F(HtmlForm, ObjectNameAndUnsafeNames) {
    EXPECT_EQ(ds.modify("DataWindow.HTMLGen.ObjectName='dwSearch'"), "");
    std::string html = ds.generate_html();
    EXPECT_TRUE(has(html, "<form name=\"dwSearch_dataForm\""));
    EXPECT_TRUE(has(html, "window.dwSearch=DW_Runtime.create"));
    EXPECT_EQ(ds.modify("DataWindow.HTMLGen.ObjectName='x;alert(1)'"), "");
    html = ds.generate_html();
    EXPECT_FALSE(has(html, "alert(1)"));
    EXPECT_TRUE(has(html, "window.dwClient="));
}

TEST_F(HtmlForm, DescribeInsideRenderDoesNotRecurse) {
    EXPECT_EQ(ds.modify("cf_echo.expression='describe(~'DataWindow.Data.HTML~')'"), "");
    const std::string html = ds.generate_html();
    EXPECT_TRUE(has(html, "dwClient_dataForm"));
}

class HtmlGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hdtest::use_private_secret(); }
    void SetUp() override {
        ASSERT_TRUE(ds.set_dataobject("t_html_grid"));
        for (int i = 1; i <= 45; ++i) {
            const long r = ds.insert_row(0);
            EXPECT_EQ(ds.set_item(r, "call_no", Value(i)), 1);
            EXPECT_EQ(ds.set_item(r, "contact_name", Value("c&" + std::to_string(i))), 1);
            EXPECT_EQ(ds.set_item(r, "closed", Value(i % 2)), 1);
        }
        ds.reset_update();
    }
    DataStore ds;
};

TEST_F(HtmlGrid, PagesOfTwentyWithTheirButtons) {
    const std::string ctx = hdtest::context_of(ds.generate_html());
    struct Step {
        const char* action;
        long first, last;
        const char* counter;
        bool prior, next;
    };
    const Step steps[] = {
        {"", 1, 20, "Page 1 of 3", false, true},
        {"PageNext", 21, 40, "Page 2 of 3", true, true},
        {"pagenext", 41, 45, "Page 3 of 3", true, false},
        {"PageNext", 41, 45, "Page 3 of 3", true, false},  // stays on the last page
        {"PagePrior", 21, 40, "Page 2 of 3", true, true},
    };
    std::string context = ctx;
    for (const Step& s : steps) {
        ASSERT_EQ(ds.set_html_action(s.action, context), 1) << s.action << ds.html_action_error();
        const std::string html = ds.generate_html();
        context = hdtest::context_of(html);
        SCOPED_TRACE(s.action);
        EXPECT_TRUE(has(html, s.counter));
        EXPECT_TRUE(has(html, "first:" + std::to_string(s.first) + ",last:" + std::to_string(s.last) + ","));
        EXPECT_TRUE(has(html, ">c&amp;" + std::to_string(s.first) + "<"));
        EXPECT_FALSE(has(html, ">c&amp;" + std::to_string(s.last + 1) + "<"));
        EXPECT_EQ(has(html, "data-dwbutton=\"cb_previous\""), s.prior);
        EXPECT_EQ(has(html, "data-dwbutton=\"cb_next\""), s.next);
        EXPECT_TRUE(has(html, "data-dwaction=\"pagenext\"") || !s.next);
    }
}

// A column whose control is visible by an expression travels only for the
// rows it is drawn for; closed, which no control shows, for none.
TEST_F(HtmlGrid, HiddenColumnsDecidedPerRow) {
    ASSERT_EQ(ds.modify("contact_name.visible='0\tif(closed = 1, 1, 0)'"), "");
    const std::string html = ds.generate_html();
    EXPECT_TRUE(has(html, "[1,0,\"000\",[1,\"c\\u00261\",null],\"001\"]"));
    EXPECT_TRUE(has(html, "[2,0,\"000\",[2,null,null],\"011\"]"));
    EXPECT_FALSE(has(html, "c&amp;2<"));
    EXPECT_TRUE(has(html, ">c&amp;3<"));
}

TEST_F(HtmlGrid, ConditionalColumnLinkAndConstantTextLink) {
    const std::string html = ds.generate_html();
    EXPECT_TRUE(has(html, "<a href=\"qvViewACall.asp?call_no=1&amp;who=c%261\">1</a>"));
    EXPECT_TRUE(has(html, "<a href=\"qvEditACall.asp?call_no=2&amp;who=c%262\">2</a>"));
    EXPECT_TRUE(has(html, "<a href=\"qvNew.asp?cust_no=12\">New</a>"));
    EXPECT_TRUE(has(html, "background-color:#c0c0c0"));  // heading fill and closed rows
    // Read-only lists carry no rows in their context; inputs are never drawn.
    EXPECT_FALSE(has(html, "<input type=\"text\""));
}

// A style alike on every row is one rule of the fragment, scoped to its
// object name; what varies per row, what is drawn once, and a control whose
// own markup sets a style stay inline.
TEST_F(HtmlGrid, RowStylesAreOneRulePerControl) {
    auto count = [](const std::string& html, const std::string& part) {
        size_t n = 0;
        for (size_t at = html.find(part); at != std::string::npos; at = html.find(part, at + 1)) ++n;
        return n;
    };
    ASSERT_EQ(ds.modify("DataWindow.HTMLGen.ObjectName='dwList'"), "");
    std::string html = ds.generate_html();
    const std::string rule = "#dwList_dw .dwList_contact_name{position:absolute;left:70px;top:1px;width:200px;height:18px}";
    EXPECT_EQ(count(html, "<style>"), 1u);
    EXPECT_EQ(count(html, rule), 1u);
    EXPECT_LT(html.find(rule), html.find("dwList_contact_name_0"));
    EXPECT_EQ(count(html, "<span class=\"dwOut dwList_contact_name\" id=\"dwList_contact_name_"), 20u);
    EXPECT_FALSE(has(html, "id=\"dwList_contact_name_0\" style="));
    EXPECT_TRUE(has(html, "<div class=\"dwText\" id=\"dwList_call_no_t\" style=\"position:absolute;left:4px;"));

    auto* def = ds.definition();
    def->find_object("contact_name")->props["font.face"] = {"Ari'al</style><script>", ""};
    def->find_object("call_no")->props["html.appendedhtml"] = {"STYLE=\"color:red\"", ""};
    html = ds.generate_html();
    EXPECT_TRUE(has(html, "height:18px;font-family:'Ari\\27 al\\3c \\2f style\\3e \\3c script\\3e '}"));
    EXPECT_EQ(count(html, "</style"), 1u);
    EXPECT_FALSE(has(html, "dwList_call_no{"));
    EXPECT_TRUE(has(html, "id=\"dwList_call_no_19\" style=\"position:absolute;left:4px;"));

    ASSERT_EQ(ds.modify("contact_name.x='70\tif(closed = 1, 80, 70)'"), "");
    html = ds.generate_html();
    EXPECT_FALSE(has(html, "<style>"));
    EXPECT_TRUE(has(html, "id=\"dwList_contact_name_0\" style=\"position:absolute;left:80px;"));
    EXPECT_TRUE(has(html, "id=\"dwList_contact_name_1\" style=\"position:absolute;left:70px;"));
}

}  // namespace
