// The property language: the Modify parser on its own, Describe over a
// fixture definition, Modify then Describe, and the select a Modify installs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/modify_parser.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::dw::DataStore;
using platform::dw::ModifyItem;
using platform::dw::parse_modify;

// ---- the parser ---------------------------------------------------------------

// "=name=value" for an assignment, "!name" for a DESTROY.
std::vector<std::string> flatten(const std::vector<ModifyItem>& items) {
    // Builds one string per item so a whole parse result can be compared with an expected vector
    // in a single EXPECT_EQ. The leading "=" or "!" keeps assignments and DESTROY items apart, and
    // a DESTROY item is written without its value.
    std::vector<std::string> out;
    for (const ModifyItem& it : items) {
        out.push_back(it.kind == ModifyItem::Kind::Destroy ? "!" + it.name
                                                          : "=" + it.name + "=" + it.value);
    }
    return out;
}

// One parser row: a label for the trace, the input text, the items the parser must still return,
// and a fragment the error must contain.
struct ParseCase {
    const char* what;
    std::string text;
    std::vector<std::string> items;
    std::string error;  // "" when the text parses whole
};

// The kept items are checked even when an error is expected. So rows such as "unterminated quote
// keeps earlier items" show that the parser returns the items before the failure along with the
// message. Rows with no earlier item expect an empty list.
TEST(ModifyParser, SplitsItems) {
    const ParseCase cases[] = {
        {"empty", "", {}, ""},
        {"separators only", " \t\r\n ", {}, ""},
        {"bare value", "DataWindow.print.preview=true", {"=DataWindow.print.preview=true"}, ""},
        {"blanks around =", "contact_name.visible = '0'", {"=contact_name.visible=0"}, ""},
        {"TAB separates items", "a.x=1\tb.y='2'\t", {"=a.x=1", "=b.y=2"}, ""},
        {"line breaks separate items", "a.x=1\r\nb.y=2", {"=a.x=1", "=b.y=2"}, ""},
        {"double quotes", "a.b=\"x y\" c.d='p q'", {"=a.b=x y", "=c.d=p q"}, ""},
        {"TAB inside quotes is data", "s.values='All\t1/Date Range\t2/'",
         {"=s.values=All\t1/Date Range\t2/"}, ""},
        {"tilde escapes", "a.t='it~'s' b.t=\"say ~\"hi~\"\" c.t='~~'",
         {"=a.t=it's", "=b.t=say \"hi\"", "=c.t=~"}, ""},
        {"tilde letters", "a.t='x~ty~nz~r' b.t='~q'", {"=a.t=x\ty\nz\r", "=b.t=q"}, ""},
        {"escaped tilde before a quote closes", "a.t='k~~' b.t=1", {"=a.t=k~", "=b.t=1"}, ""},
        {"other quote is data", "a.t=\"it's\" b.t='say \"x\"'", {"=a.t=it's", "=b.t=say \"x\""}, ""},
        {"empty quoted value", "a.t=''", {"=a.t="}, ""},
        {"bare value keeps = and quotes", "a.t=b=c'd", {"=a.t=b=c'd"}, ""},
        {"DESTROY", "DESTROY cc_hours destroy x\tDeStRoY y\t", {"!cc_hours", "!x", "!y"}, ""},
        {"DESTROY COLUMN", "DESTROY column cc_hours", {"!cc_hours"}, ""},
        {"object named column", "DESTROY column", {"!column"}, ""},
        {"COLUMN before an item", "DESTROY column a.b=1", {"!column", "=a.b=1"}, ""},
        {"destroy as a name", "destroy = 1", {"=destroy=1"}, ""},
        {"mixed", "DESTROY a\tb.visible='0' DESTROY c", {"!a", "=b.visible=0", "!c"}, ""},
        {"unterminated quote keeps earlier items", "x.y=1 a.b='abc", {"=x.y=1"},
         "Line 1 Column 11: unterminated quoted value of 'a.b'"},
        {"tilde at the end of a quote", "a.b='x~", {}, "unterminated quoted value"},
        {"tilde at the end of a bare value", "a.b=x~", {}, "'~' at the end"},
        {"apostrophe inside single quotes", "t.text='Don't' u.text='x'", {},
         "Line 1 Column 13: a blank was expected after the quoted value of 't.text'"},
        {"missing =", "a.b c.d=1", {}, "Line 1 Column 1: '=' expected after 'a.b'"},
        {"missing value", "a.b = ", {}, "the value of 'a.b' is missing"},
        {"missing name", "x.y=1 =2", {"=x.y=1"}, "Line 1 Column 7: a property name is missing"},
        {"quoted name", "'a'=1", {}, "a property name was expected"},
        {"quote after a name", "a.b'=1", {}, "unexpected quote after 'a.b'"},
        {"DESTROY without a name", "DESTROY", {}, "DESTROY needs an object name"},
        {"DESTROY with =", "DESTROY x=1", {}, "unexpected '=' after DESTROY x"},
        {"position on a later line", "a.b=1\n  c.d", {"=a.b=1"}, "Line 2 Column 3: '=' expected"},
    };
    for (const ParseCase& c : cases) {
        // Puts the row's label on every failure reported inside this iteration, so a failing row
        // can be told from the other rows.
        SCOPED_TRACE(c.what);
        auto script = parse_modify(c.text);
        EXPECT_EQ(flatten(script.items), c.items);
        if (c.error.empty()) {
            EXPECT_EQ(script.error, "");
        } else {
            // Only a fragment must appear. A row may pin the whole "Line N Column M: ..." message
            // or just the reason, and the full message is printed when the fragment is missing.
            EXPECT_NE(script.error.find(c.error), std::string::npos) << script.error;
        }
    }
}

TEST(ModifyParser, ItemPositions) {
    auto script = parse_modify("a.b=1  DESTROY x\n\tc.d = 'v'");
    ASSERT_EQ(script.items.size(), 3u);
    EXPECT_EQ(script.items[0].column, 1);
    EXPECT_EQ(script.items[1].line, 1);
    EXPECT_EQ(script.items[1].column, 8);
    EXPECT_EQ(script.items[2].line, 2);
    EXPECT_EQ(script.items[2].column, 2);
}

// ---- Describe over the fixture ------------------------------------------------

class DescribeModify : public ::testing::Test {
protected:
    // Every test in this fixture starts bound to t_dm_form. The ASSERT stops the test when binding
    // fails, so later checks never run on an empty DataStore.
    void SetUp() override { ASSERT_TRUE(ds.set_dataobject("t_dm_form")); }
    std::string d(std::string_view p) { return ds.describe(p); }
    DataStore ds;
};

struct DescribeCase {
    const char* path;
    std::string answer;
};

// "!" answers an unknown object, an unknown property or a malformed path, while "" is the real
// value of a known but empty property. Rows such as problem.tag against problem.nosuch keep the
// two apart. Paths match without regard to case, and CALL_NO.Name answers the stored name call_no.
// notes has column properties such as dbname but no control, so notes.visible is "!".
TEST_F(DescribeModify, DescribeEveryPathGroup) {
    const DescribeCase cases[] = {
        // the DataWindow and its table
        {"datawindow.units", "pixels"},
        {"DataWindow.HTMLGen.Browser", "Mozilla/4.x (): Netscape 4.x"},
        {"datawindow.htmlgen.pagesize", "20"},
        {"DataWindow.htmlgen.ObjectName", ""},
        {"DataWindow.htmlgen.ClientEvents", "true"},
        {"datawindow.table.arguments", "alCallno\tnumber\nai_timezoneoffset\tnumber"},
        {"DataWindow.Table.UpdateTable", "dm_calls"},
        {"datawindow.table.sort", "call_no A"},
        {"datawindow.table.filter", ""},
        {"Datawindow.Objects",
         "title_t\tcall_no\tproblem\tstatus\tdddw_status\tcf_page\tp_stop\tcb_go\tl_1"},
        // bands
        {"DataWindow.header.height", "40"},
        {"datawindow.detail.color", "536870912\t\"if(status = 2, 12632256, 536870912)\""},
        {"datawindow.footer.height", "0"},
        // objects
        {"call_no.type", "column"},
        {"cf_page.type", "compute"},
        {"title_t.type", "text"},
        {"p_stop.type", "bitmap"},
        {"cb_go.type", "button"},
        {"l_1.type", "line"},
        {"title_t.band", "header"},
        {"call_no.band", "detail"},
        {"CALL_NO.Name", "call_no"},
        {"call_no.tag", "idx=2;pos=1"},
        {"call_no.y", "20"},
        {"problem.height", "60"},
        {"title_t.text", "Call"},
        {"title_t.font.face", "Verdana"},
        {"title_t.html.link", "qvNewCall.asp"},
        {"cf_page.expression", "'Page ' + string(page())"},
        {"problem.edit.style", "multiline"},
        {"dddw_status.dddw.name", "dddw_call_status"},
        {"p_stop.filename", "graphics/stop.gif"},
        // defaults of known but unset properties
        {"problem.visible", "1"},
        {"problem.protect", "0"},
        {"problem.tag", ""},
        {"problem.editmask.mask", ""},
        {"problem.checkbox.text", ""},
        {"problem.background.color", "536870912"},
        {"title_t.font.weight", ""},
        {"problem.html.linkargs", ""},
        // column-level properties
        {"call_no.key", "yes"},
        {"problem.key", "no"},
        {"problem.update", "yes"},
        {"call_no.initial", "0"},
        {"problem.dbname", "dm_calls.problem"},
        {"problem.validation", "len(gettext()) < 200"},
        {"problem.validationmsg", "The problem is too long"},
        {"status.values", "Open\t1/Closed\t2/"},
        {"dddw_status.values", "Open\t1/Closed\t2/"},
        {"notes.dbname", "dm_calls.notes"},
        {"notes.coltype", "char(80)"},
        // unknown objects and properties
        {"nosuch.visible", "!"},
        {"notes.visible", "!"},
        {"problem.nosuch", "!"},
        {"title_t.expression", "!"},
        {"cf_page.values", "!"},
        {"datawindow.nosuch", "!"},
        {"datawindow.table.nosuch", "!"},
        {"datawindow.detail.nosuch", "!"},
        {"noperiod", "!"},
        {".visible", "!"},
        {"call_no.", "!"},
    };
    for (const DescribeCase& c : cases) {
        // Names the path on failure, since the loop covers many unrelated paths.
        EXPECT_EQ(d(c.path), c.answer) << c.path;
    }
}

TEST_F(DescribeModify, SeveralPropertiesAnswerOneLineEach) {
    // Several paths in one request, separated by blanks or TABs, answer one line each in request
    // order. An unknown path such as nosuch.x takes its own "!" line without stopping the rest.
    EXPECT_EQ(d("call_no.y  nosuch.x\tproblem.x"), "20\n!\n10");
    // An empty request answers an empty string rather than "!".
    EXPECT_EQ(d(""), "");
}

// A property that holds an expression describes as its default value, a TAB and the expression in
// double quotes, never as one evaluated value. That answer can be written back unchanged inside
// single quotes.
TEST_F(DescribeModify, ExpressionNeverDescribesAsOne) {
    std::string visible = d("call_no.visible");
    EXPECT_NE(visible, "1");
    EXPECT_EQ(visible, "1\t\"if(IsRowNew(), 0, 1)\"");
    // What Describe answers can be written back unchanged.
    EXPECT_EQ(ds.modify("problem.visible='" + visible + "'"), "");
    EXPECT_EQ(d("problem.visible"), visible);
    // Inside a quoted value "~t" stands for a TAB, so this sets the default 0 with the expression,
    // the same pair as a literal TAB.
    EXPECT_EQ(ds.modify("problem.visible='0~tif(status = 1, 1, 0)'"), "");
    EXPECT_EQ(d("problem.visible"), "0\t\"if(status = 1, 1, 0)\"");
}

TEST_F(DescribeModify, ModifyThenDescribe) {
    const struct {
        std::string modify;
        const char* path;
        std::string answer;
    } rows[] = {
        {"DataWindow.htmldw='yes' DataWindow.NoUserPrompt='yes'", "datawindow.htmldw", "yes"},
        {"DataWindow.print.preview=true", "datawindow.print.preview", "true"},
        {"DataWindow.htmlgen.ObjectName='dwClient'", "datawindow.htmlgen.objectname", "dwClient"},
        {"DataWindow.htmlgen.Browser='it~'s'", "datawindow.htmlgen.browser", "it's"},
        {"DataWindow.htmlgen.SelfLink='qvList.asp'", "datawindow.htmlgen.selflink", "qvList.asp"},
        {"DataWindow.htmlgen.SelfLinkArgs=\"a='string(1)'\"", "datawindow.htmlgen.selflinkargs",
         "a='string(1)'"},
        {"DataWindow.htmlgen.PageSize='50'", "datawindow.htmlgen.pagesize", "50"},
        {"DataWindow.htmlgen.ClientValidation='false'", "datawindow.htmlgen.clientvalidation",
         "false"},
        {"datawindow.detail.height=734", "DataWindow.Detail.Height", "734"},
        {"datawindow.summary.height='30'", "datawindow.summary.height", "30"},
        {"DataWindow.Table.UpdateTable='other'", "datawindow.table.updatetable", "other"},
        {"DataWindow.Table.Sort='problem D'", "datawindow.table.sort", "problem D"},
        {"DataWindow.Table.Filter='status = 1'", "datawindow.table.filter", "status = 1"},
        {"call_no.y = '24'", "call_no.y", "24"},
        {"title_t.text='Call Type:'", "title_t.text", "Call Type:"},
        {"cb_go.text='Go on'", "cb_go.text", "Go on"},
        {"status.CheckBox.text='Out Of Hours:'", "status.checkbox.text", "Out Of Hours:"},
        {"call_no.Editmask.mask='dd/mm/yyyy hh:mm'", "call_no.editmask.mask", "dd/mm/yyyy hh:mm"},
        {"status.values='All\t1/Date Range\t2/Call Range\t3'", "status.values",
         "All\t1/Date Range\t2/Call Range\t3/"},
        {"cf_page.expression=\"~\"Page ~\" + string(page())\"", "cf_page.expression",
         "\"Page \" + string(page())"},
        {"problem.HTML.Link='qvViewACall.asp~tif(status=2,~'a.asp~',~'b.asp~')'",
         "problem.html.link", "qvViewACall.asp\t\"if(status=2,'a.asp','b.asp')\""},
        {"problem.HTML.Link='\tif(status=2,~'a.asp~',~'~')'", "problem.html.link",
         "\t\"if(status=2,'a.asp','')\""},
        {"problem.HTML.LinkTarget='_top'", "problem.html.linktarget", "_top"},
        {"problem.HTML.LinkArgs=\"call_no='string(call_no)'|x='a\tb'\"", "problem.html.linkargs",
         "call_no='string(call_no)'|x='a\tb'"},
        {"title_t.font.height='-10'", "title_t.font.height", "-10"},
        {"problem.validation='len(gettext()) < 10'", "problem.validation", "len(gettext()) < 10"},
        {"problem.validationmsg='Short'", "problem.validationmsg", "Short"},
        {"problem.initial='none'", "problem.initial", "none"},
        {"problem.dbname='dm_calls.problem2'", "problem.dbname", "dm_calls.problem2"},
        {"problem.update=no", "problem.update", "no"},
        {"problem.key=yes", "problem.key", "yes"},
        {"notes.dbname='n2'", "notes.dbname", "n2"},
        {"call_no.protect='0~tif(IsRowNew(),0,1)'", "call_no.protect",
         "0\t\"if(IsRowNew(),0,1)\""},
        {"datawindow.detail.color='1\t\"status\"'", "datawindow.detail.color", "1\t\"status\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.modify);
        // Binding again here drops the previous row's change, so one row's Modify cannot leak into
        // the next row's Describe.
        ASSERT_EQ(ds.set_dataobject("t_dm_form"), true);
        EXPECT_EQ(ds.modify(r.modify), "");
        EXPECT_EQ(d(r.path), r.answer);
    }
}

// A Modify that must be refused, and a fragment its answer must contain.
struct ErrorCase {
    std::string modify;
    std::string error;
};

// A refused Modify answers a message and leaves the definition untouched. Comparing
// datawindow.syntax before and after shows that nothing was half applied. The rows cover unknown
// names, read-only properties, number checks, expression, filter and sort parsing, a values list
// without a TAB, yes/no flags, and a parse error.
TEST_F(DescribeModify, RefusedItems) {
    const ErrorCase cases[] = {
        {"NoSuch.Visible=0", "Line 1 Column 1: unknown object 'NoSuch'"},
        {"  notes.visible=0", "Line 1 Column 3: unknown object 'notes'"},
        {"DESTROY nosuch", "unknown object 'nosuch'"},
        {"visible=0", "'visible' is not a property path"},
        {"problem.nosuch=1", "unknown property 'nosuch' of object 'problem'"},
        {"title_t.expression='1'", "unknown property 'expression'"},
        {"call_no.type='text'", "'type' is read-only"},
        {"call_no.name='x'", "'name' is read-only"},
        {"call_no.y='24px'", "must be a number"},
        {"datawindow.detail.height='tall'", "must be a number"},
        {"datawindow.htmlgen.pagesize='many'", "must be a number"},
        {"call_no.visible='1\tif(('", "bad expression for 'visible'"},
        {"call_no.visible='1\t'", "after the TAB is empty"},
        {"cf_page.expression='1 +'", "bad expression for 'expression'"},
        {"problem.validation='len(('", "bad expression for 'validation'"},
        {"DataWindow.Table.Filter='status ='", "bad filter 'status ='"},
        {"DataWindow.Table.Sort='status A,'", "bad sort"},
        {"status.values='All/None'", "no TAB"},
        {"problem.key=maybe", "must be yes or no"},
        {"notes.coltype=long", "read-only"},
        {"cf_page.values='a\t1'", "no column property 'values'"},
        {"datawindow.objects='x'", "read-only"},
        {"datawindow.table.arguments='x'", "read-only"},
        {"datawindow.syntax='x'", "read-only"},
        {"datawindow.nosuch=1", "unknown DataWindow property 'nosuch'"},
        {"datawindow.detail.nosuch=1", "unknown property 'nosuch' of band 'detail'"},
        {"title_t.text='Don't'", "a blank was expected"},
    };
    for (const ErrorCase& c : cases) {
        ASSERT_TRUE(ds.set_dataobject("t_dm_form"));
        // The snapshot is taken after binding again, so it reflects the stored definition and no
        // earlier row's change.
        std::string before = d("datawindow.syntax");
        std::string answer = ds.modify(c.modify);
        EXPECT_NE(answer.find(c.error), std::string::npos) << c.modify << " -> " << answer;
        EXPECT_EQ(d("datawindow.syntax"), before) << c.modify;
    }
}

// Items apply in order, and the first failure stops the rest. title_t.text keeps "A", while
// problem.visible stays at its default 1. "title_t.text='A'" is 16 characters and the TAB is
// column 17, so "nosuch" starts at column 18.
TEST_F(DescribeModify, StopsAtTheFirstFailingItem) {
    std::string answer =
        ds.modify("title_t.text='A'\tnosuch.visible='0' problem.visible='0'");
    EXPECT_EQ(answer, "Line 1 Column 18: unknown object 'nosuch'");
    EXPECT_EQ(d("title_t.text"), "A");
    EXPECT_EQ(d("problem.visible"), "1");
    // A syntax error later in the text also keeps the items before it.
    answer = ds.modify("title_t.text='B' problem.visible='0 cb_go.text='C'");
    // The error comes from the parser. Items parsed before it still apply, as the "B" on the next
    // line shows.
    EXPECT_NE(answer, "");
    EXPECT_EQ(d("title_t.text"), "B");
}

TEST_F(DescribeModify, DestroyRemovesTheObjectOnly) {
    // "COLUMN" after DESTROY is an optional word: l_1 is a line, yet "DESTROY COLUMN l_1" removes
    // it just as the plain form removes a column control and a compute.
    ASSERT_EQ(ds.modify("DESTROY status DESTROY cf_page\tDESTROY COLUMN l_1"), "");
    EXPECT_EQ(d("datawindow.objects"), "title_t\tcall_no\tproblem\tdddw_status\tp_stop\tcb_go");
    // A destroyed object no longer describes, and a second Modify or DESTROY on it is refused.
    EXPECT_EQ(d("status.visible cf_page.type"), "!\n!");
    EXPECT_NE(ds.modify("status.visible=0"), "");
    EXPECT_NE(ds.modify("DESTROY status"), "");
    // The column and its data stay, and so does a second control on it.
    EXPECT_EQ(ds.column_number("status"), 3);
    EXPECT_EQ(d("dddw_status.values"), "Open\t1/Closed\t2/");
    EXPECT_EQ(d("status.values"), "Open\t1/Closed\t2/");
    // On an empty DataStore the inserted row is number 1. set_item answering 1 means the value was
    // stored in the column whose control is gone.
    long row = ds.insert_row(0);
    ASSERT_EQ(row, 1);
    EXPECT_EQ(ds.set_item(row, "status", Value(2)), 1);
    EXPECT_EQ(ds.get_item(row, "status")->to_text(), "2");
    // The written syntax leaves destroyed objects out.
    DataStore copy;
    ASSERT_EQ(copy.create(d("datawindow.syntax")), "");
    EXPECT_EQ(copy.describe("datawindow.objects"), d("datawindow.objects"));
}

TEST_F(DescribeModify, SyntaxCarriesModifications) {
    // One Modify changes a text, an expression pair, a band height and a values list. A copy
    // created from datawindow.syntax must then describe each of them, plus the unchanged objects
    // and arguments, exactly like the original.
    ASSERT_EQ(ds.modify("title_t.text='Changed' problem.visible='0~tif(status=1,1,0)' "
                        "datawindow.detail.height=99 status.values='A\t1/'"),
              "");
    DataStore copy;
    ASSERT_EQ(copy.create(d("datawindow.syntax")), "");
    for (const char* p : {"title_t.text", "problem.visible", "datawindow.detail.height",
                          "status.values", "datawindow.objects", "datawindow.table.arguments"}) {
        EXPECT_EQ(copy.describe(p), d(p)) << p;
    }
}

TEST_F(DescribeModify, RebindingDropsModifications) {
    // A change and a DESTROY together, so that binding again must undo both.
    ASSERT_EQ(ds.modify("title_t.text='A' DESTROY problem"), "");
    ASSERT_TRUE(ds.set_dataobject("t_dm_form"));
    // Binding again restores the stored definition: the text is back to "Call" and problem exists
    // again.
    EXPECT_EQ(d("title_t.text problem.type"), "Call\ncolumn");
    // Another DataStore on the same definition never saw the change.
    ASSERT_EQ(ds.modify("title_t.text='B'"), "");
    DataStore other;
    ASSERT_TRUE(other.set_dataobject("t_dm_form"));
    EXPECT_EQ(other.describe("title_t.text"), "Call");
}

// DataStores bound to one definition share it until one of them changes it;
// every way of changing it must leave the others, bound before or after, as
// the definition stands.
TEST(DescribeModifyShared, ChangesStayWithTheirDataStore) {
    // Each case names one way to change the bound definition and applies it to one DataStore. This
    // includes editing the object returned by definition() directly, which must stay as local as a
    // Modify.
    struct Case {
        const char* name;
        std::function<void(DataStore&)> change;
    };
    const std::vector<Case> cases = {
        {"modify", [](DataStore& x) { ASSERT_EQ(x.modify("title_t.text='Changed'"), ""); }},
        {"destroy", [](DataStore& x) { ASSERT_EQ(x.modify("DESTROY problem"), ""); }},
        {"sort", [](DataStore& x) { ASSERT_EQ(x.set_sort("status D"), 1); }},
        {"filter", [](DataStore& x) { ASSERT_EQ(x.set_filter("status = 2"), 1); }},
        {"select", [](DataStore& x) { ASSERT_EQ(x.set_select("SELECT 1"), 1); }},
        {"definition", [](DataStore& x) { x.definition()->objects.clear(); }},
    };
    // One Describe request covering every property the cases touch, so any change shows up as a
    // different joined answer.
    const char* kProps =
        "title_t.text datawindow.objects datawindow.table.sort datawindow.table.filter "
        "datawindow.table.select";
    DataStore reference;
    ASSERT_TRUE(reference.set_dataobject("t_dm_form"));
    // Baseline from a DataStore that is never changed, read before any case runs.
    const std::string before = reference.describe(kProps);
    for (const Case& c : cases) {
        // earlier is bound before the change and later after it. Both must still read the
        // baseline, whichever order sharing would break.
        DataStore changed, earlier;
        ASSERT_TRUE(changed.set_dataobject("t_dm_form"));
        ASSERT_TRUE(earlier.set_dataobject("t_dm_form"));
        c.change(changed);
        // The change must be visible on the changed DataStore, otherwise the equality checks below
        // would pass without proving anything.
        EXPECT_NE(changed.describe(kProps), before) << c.name;
        EXPECT_EQ(earlier.describe(kProps), before) << c.name;
        DataStore later;
        ASSERT_TRUE(later.set_dataobject("t_dm_form"));
        EXPECT_EQ(later.describe(kProps), before) << c.name;
        // Binding again drops the change.
        ASSERT_TRUE(changed.set_dataobject("t_dm_form"));
        EXPECT_EQ(changed.describe(kProps), before) << c.name;
    }
}

TEST(DescribeModifyUnbound, NoDefinition) {
    // With nothing bound, describe answers an empty line for a DataWindow property and "!" for an
    // object property. modify is refused even for empty text, and set_select answers -1.
    DataStore ds;
    EXPECT_EQ(ds.describe("datawindow.units"), "");
    EXPECT_EQ(ds.describe("DataWindow.Units call_no.visible"), "\n!");
    EXPECT_NE(ds.modify("datawindow.htmldw='yes'"), "");
    EXPECT_NE(ds.modify(""), "");
    EXPECT_EQ(ds.set_select("SELECT 1"), -1);
    // Binding an unknown name fails and leaves the DataStore unbound, so describe still answers
    // empty.
    EXPECT_FALSE(ds.set_dataobject("t_dm_no_such_object"));
    EXPECT_EQ(ds.describe("datawindow.units"), "");
}

TEST(DescribeModifyCreate, CreatedDefinition) {
    DataStore ds;
    // create takes definition text and answers "" on success. This minimal definition has a grid
    // style, one long column a and its column control.
    ASSERT_EQ(ds.create("[datawindow]\nstyle = \"grid\"\n"
                        "[[column]]\nname = \"a\"\ntype = \"long\"\n"
                        "[[object]]\nname = \"a\"\ntype = \"column\"\n"),
              "");
    // The units are not written in the text, yet they describe as a non-empty default. With no
    // arguments declared, the arguments line is empty, and a.visible has its default 1.
    EXPECT_NE(ds.describe("datawindow.units"), "");
    EXPECT_EQ(ds.describe("datawindow.objects datawindow.table.arguments a.visible"), "a\n\n1");
    EXPECT_EQ(ds.modify("a.visible=0 DataWindow.htmldw='yes'"), "");
    EXPECT_EQ(ds.describe("a.visible datawindow.htmldw"), "0\nyes");
}

// ---- the select a Modify installs ------------------------------------------------

class SelectModify : public hdtest::DbTest {
protected:
    // Each test gets a fresh dm_calls table with three rows whose statuses are 1, 2 and 1. ds is
    // bound and connected through the fixture's transaction, and set_trans_object answers 1 on
    // success.
    void SetUp() override {
        hdtest::DbTest::SetUp();
        db().exec("CREATE TABLE dm_calls (call_no INTEGER PRIMARY KEY, problem VARCHAR(200), "
                  "status INTEGER, notes VARCHAR(80))");
        db().exec("INSERT INTO dm_calls VALUES (1, 'one', 1, 'n1')");
        db().exec("INSERT INTO dm_calls VALUES (2, 'two', 2, 'n2')");
        db().exec("INSERT INTO dm_calls VALUES (3, 'three', 1, 'n3')");
        ASSERT_TRUE(ds.set_dataobject("t_dm_form"));
        ASSERT_EQ(ds.set_trans_object(&trans()), 1);
    }
    // from is passed as the first argument and 0 as the second, in the order
    // datawindow.table.arguments lists alCallno and ai_timezoneoffset.
    long retrieve(long from) {
        std::vector<platform::db::Param> args{Value(from), Value(0)};
        return ds.retrieve(args);
    }
    DataStore ds;
};

TEST_P(SelectModify, ModifiedSelectIsRetrieved) {
    // With the definition's own select, retrieve(2) fetches two of the three rows.
    EXPECT_EQ(retrieve(2), 2);
    std::string select = ds.describe("Datawindow.Table.Select");
    // Keeps the select up to "WHERE " and appends new conditions. With status = 1 and call_no >=
    // 0, rows 1 and 3 match, so retrieve(0) answers 2 and row 2 holds call 3, "three" and "n3".
    std::string where = select.substr(0, select.find("WHERE "));
    // Quoted literals reach the statement with their escapes resolved.
    std::string stmt = where + "WHERE dm_calls.status = 1 AND dm_calls.problem <> ~'x~\"~' "
                               "AND dm_calls.call_no >= :alCallno";
    // The whole value is in double quotes, so ~' and ~" inside it are escapes. The installed
    // statement holds the literal 'x"', as the next check finds.
    ASSERT_EQ(ds.modify("Datawindow.Table.Select=\"" + stmt + "\""), "");
    EXPECT_NE(ds.describe("datawindow.table.select").find("dm_calls.problem <> 'x\"' AND"),
              std::string::npos);
    EXPECT_EQ(retrieve(0), 2);
    EXPECT_EQ(ds.get_item(2, "problem")->to_text(), "three");
    EXPECT_EQ(ds.get_item(2, "notes")->to_text(), "n3");
}

// set_select answers 1 on success. With call_no < 3 and status = 1, only call 1 matches, and
// retrieve answers that single row.
TEST_P(SelectModify, InstalledSelectBindsArguments) {
    // Result columns bind by position, whatever their names: notes and
    // problem trade places here.
    ASSERT_EQ(ds.set_select("SELECT dm_calls.call_no, dm_calls.notes, dm_calls.status, "
                            "dm_calls.problem FROM dm_calls WHERE dm_calls.call_no < :alCallno "
                            "AND dm_calls.status = :ai_timezoneoffset"),
              1);
    std::vector<platform::db::Param> args{Value(3), Value(1)};
    ASSERT_EQ(ds.retrieve(args), 1);
    // Binding by position puts the second result column, notes "n1", into problem, and the fourth,
    // problem "one", into notes.
    EXPECT_EQ(ds.get_item(1, "problem")->to_text(), "n1");
    EXPECT_EQ(ds.get_item(1, "notes")->to_text(), "one");
}

// TEST_P cases run only once the fixture is instantiated. This helper macro does so for
// SelectModify.
HD_INSTANTIATE_DB_TEST(SelectModify);

}  // namespace
