// Definition text: types, the parser's fields and defaults, its errors, and
// the writer's round trip.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/dw/definition/definition.h"
#include "platform/dw/definition/registry.h"
#include "platform/text.h"

namespace dw = platform::dw;
using dw::ColumnType;

namespace {

// Uses EXPECT rather than ASSERT, so a failed parse returns null and each caller must still check
// the pointer; the failing text is printed after the error.
std::unique_ptr<dw::Definition> parse_ok(const std::string& text) {
    std::string error;
    auto def = dw::parse_definition(text, error);
    EXPECT_TRUE(def) << error << "\n--- text:\n" << text;
    return def;
}

// A reference cannot be null, so a failed lookup throws with the registry's error text instead of
// returning.
const dw::Definition& fixture(const char* name) {
    std::string error;
    const dw::Definition* def = dw::find_definition(name, &error);
    if (!def) throw std::runtime_error(error);
    return *def;
}

}  // namespace

// Type names ignore case and spaces around the name, the parentheses and the number; type_name
// gives the canonical lower-case form, so " CHAR ( 1 ) " names as "char(1)", "Int" as "integer"
// and "String" as a length-0 Char named "string".
TEST(ColumnTypes, ParseAndName) {
    struct Case { const char* text; ColumnType type; int length; const char* name; };
    const Case cases[] = {
        {"char(80)", ColumnType::Char, 80, "char(80)"},
        {" CHAR ( 1 ) ", ColumnType::Char, 1, "char(1)"},
        {"decimal (4)", ColumnType::Decimal, 4, "decimal(4)"},
        {"char(32767)", ColumnType::Char, 32767, "char(32767)"},
        {"String", ColumnType::Char, 0, "string"},
        {"long", ColumnType::Long, 0, "long"},
        {"NUMBER", ColumnType::Number, 0, "number"},
        {"decimal", ColumnType::Decimal, 0, "decimal"},
        {"decimal(2)", ColumnType::Decimal, 2, "decimal(2)"},
        {"integer", ColumnType::Integer, 0, "integer"},
        {"Int", ColumnType::Integer, 0, "integer"},
        {"date", ColumnType::Date, 0, "date"},
        {"DateTime", ColumnType::DateTime, 0, "datetime"},
        {"time", ColumnType::Time, 0, "time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = dw::parse_type(c.text);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->type, c.type);
        EXPECT_EQ(t->length, c.length);
        EXPECT_EQ(dw::type_name(*t), c.name);
        // Parsing the canonical name must give the same spec back, so type_name and parse_type
        // agree for every form.
        EXPECT_EQ(dw::parse_type(dw::type_name(*t)), t);
    }
    // Rejected: a char with no or zero length, lengths past 32767 or negative, unclosed or
    // trailing text, hex, decimal(19), a length on long, unknown names, spaces inside a name or
    // number, and a digit string too long for any integer.
    for (const char* bad : {"", "char", "char()", "char(0)", "char(32768)", "char(-1)", "char(8",
                            "char(8)x", "char(0x10)", "decimal(19)", "long(4)", "varchar(10)",
                            "date time", "numbers", "char(8 0)", "ch ar(8)", "char(99999999999999999999)"}) {
        EXPECT_FALSE(dw::parse_type(bad)) << bad;
    }
    // Decimal and Integer count as numeric; Char and Date do not.
    EXPECT_TRUE(dw::is_numeric(ColumnType::Decimal));
    EXPECT_TRUE(dw::is_numeric(ColumnType::Integer));
    EXPECT_FALSE(dw::is_numeric(ColumnType::Char));
    EXPECT_FALSE(dw::is_numeric(ColumnType::Date));
}

// Entries are separated by "/", and each entry's display and data by its first tab, so "x\ty\tz"
// has data "y\tz"; a trailing "/" adds no entry and an empty text gives none.
TEST(CodeTables, TextForm) {
    struct Case { const char* text; std::vector<dw::CodeEntry> entries; };
    const Case good[] = {
        {"", {}},
        {"All\t1/Date Range\t2/Call Range\t3", {{"All", "1"}, {"Date Range", "2"}, {"Call Range", "3"}}},
        {"All\t1/Date Range\t2/", {{"All", "1"}, {"Date Range", "2"}}},
        {"\t/x\ty\tz/", {{"", ""}, {"x", "y\tz"}}},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.text);
        // out starts with a stale entry so the test proves the parse replaces the vector rather
        // than appending to it.
        std::vector<dw::CodeEntry> out{{"stale", "stale"}};
        std::string error;
        ASSERT_TRUE(dw::parse_code_table(c.text, out, error)) << error;
        EXPECT_EQ(out, c.entries);
        std::vector<dw::CodeEntry> again;
        // format_code_table must write text that parses back to the same entries, the tab-bearing
        // data and empty entry included.
        ASSERT_TRUE(dw::parse_code_table(dw::format_code_table(out), again, error));
        EXPECT_EQ(again, out);
    }
    std::vector<dw::CodeEntry> kept{{"a", "1"}};
    std::string error;
    // The second entry "Date Range" has no tab, so the error names entry 2 and the vector passed
    // in is left as it was.
    EXPECT_FALSE(dw::parse_code_table("All\t1/Date Range/", kept, error));
    EXPECT_NE(error.find("entry 2"), std::string::npos) << error;
    EXPECT_EQ(kept.size(), 1u);  // untouched on failure
    // A lone "/" is an empty entry with no tab, unlike "\t/" above, which parses to one entry with
    // empty display and data.
    EXPECT_FALSE(dw::parse_code_table("/", kept, error));
}

// Reads back every part of the example fixture: window properties, the select text, update
// settings, sort, filter, arguments, columns, bands and objects.
TEST(DefinitionParse, ExampleFixture) {
    const dw::Definition& d = fixture("t_def_example");
    EXPECT_EQ(d.name, "t_def_example");  // no name key: the registered name
    EXPECT_EQ(d.style, "freeform");
    EXPECT_EQ(d.dw_props.at("units").value, "pixels");
    EXPECT_EQ(d.dw_props.at("htmlgen.pagesize").value, "20");
    EXPECT_EQ(d.dw_props.at("htmlgen.browser").value, "Mozilla/4.x (): Netscape 4.x");
    EXPECT_EQ(d.dw_props.at("htmlgen.clientvalidation").value, "1");
    EXPECT_EQ(d.dw_props.at("print.preview").value, "0");
    EXPECT_EQ(d.select.rfind("SELECT logged_calls.call_no", 0), 0u);  // first line break dropped
    EXPECT_NE(d.select.find(":alCallno\n"), std::string::npos);
    EXPECT_EQ(d.update.table, "logged_calls");
    // The where mode and key_in_place are given in the fixture here; the Defaults test shows what
    // they become when left out.
    EXPECT_EQ(d.update.where, dw::WhereMode::KeyAndUpdatable);
    EXPECT_FALSE(d.update.key_in_place);
    EXPECT_EQ(d.sort, "call_no A, date_logged D");
    EXPECT_EQ(d.filter, "hours > 0");
    ASSERT_EQ(d.arguments.size(), 2u);
    EXPECT_EQ(d.arguments[0].name, "alCallno");  // argument names keep their case
    EXPECT_EQ(d.arguments[1].type, "number");

    // Five columns in the order written; the checks below index into that order.
    ASSERT_EQ(d.columns.size(), 5u);
    const dw::ColumnDef& call_no = d.columns[0];
    EXPECT_EQ(call_no.name, "call_no");
    EXPECT_EQ(call_no.dbname, "logged_calls.call_no");
    EXPECT_TRUE(call_no.key);
    EXPECT_TRUE(call_no.updatable);
    EXPECT_EQ(call_no.initial, "0");
    // A length-32000 Char, within the 32767 limit parse_type allows.
    EXPECT_EQ(d.columns[1].type, (dw::TypeSpec{ColumnType::Char, 32000}));
    // The initial value keeps its UTF-8 bytes as given.
    EXPECT_EQ(d.columns[1].initial, "R\xc3\xa9ponse");
    EXPECT_EQ(d.columns[2].initial, "today");
    EXPECT_FALSE(d.columns[2].updatable);
    EXPECT_EQ(d.columns[3].validation, "integer(gettext()) between 0 and 99");
    EXPECT_EQ(d.columns[3].validation_msg, "Hours must be between 0 and 99");
    EXPECT_EQ(d.columns[4].dbname, "range_option");  // defaults to the name
    EXPECT_EQ(d.columns[4].type, (dw::TypeSpec{ColumnType::Decimal, 2}));
    EXPECT_EQ(d.columns[4].values,
              (std::vector<dw::CodeEntry>{{"All", "1"}, {"Date Range", "2"}, {"Call Range", "3"}}));

    // Given bands first, the missing standard ones after them.
    ASSERT_EQ(d.bands.size(), 4u);
    EXPECT_EQ(d.bands[0].name, "header");
    EXPECT_EQ(d.bands[1].name, "detail");
    EXPECT_EQ(d.bands[2].name, "footer");
    EXPECT_EQ(d.bands[3].name, "summary");
    // A Property holds a default value and an expression; the band colour has both.
    EXPECT_EQ(d.bands[1].props.at("color"), (dw::Property{"536870912", "status_colour"}));
    // Band lookup ignores case: "DETAIL" finds the detail band.
    EXPECT_EQ(d.find_band("DETAIL")->props.at("height").value, "200");

    ASSERT_EQ(d.objects.size(), 4u);
    const dw::ObjectDef& t = d.objects[0];
    EXPECT_EQ(t.kind, dw::ObjectKind::Text);
    EXPECT_EQ(t.band, "header");
    EXPECT_EQ(t.props.at("font.face").value, "Verdana");
    EXPECT_EQ(t.props.at("font.height").value, "-8");
    EXPECT_EQ(t.props.at("font.bold").value, "1");
    // Object lookup ignores case, but the object keeps its name as written, "call_no".
    const dw::ObjectDef* col = d.find_object("CALL_NO");
    ASSERT_TRUE(col);
    EXPECT_EQ(col->name, "call_no");
    EXPECT_EQ(col->column, "call_no");
    EXPECT_EQ(col->band, "detail");
    EXPECT_EQ(col->props.at("width").value, "80.5");
    // protect has the default "0" and an expression that is 0 for a new row and 1 otherwise.
    EXPECT_EQ(col->props.at("protect"), (dw::Property{"0", "if(IsRowNew(),0,1)"}));
    EXPECT_FALSE(col->props.at("visible").has_expression());
    EXPECT_EQ(col->props.at("edit.style").value, "edit");
    const dw::ObjectDef* dddw = d.find_object("dddw_range");
    ASSERT_TRUE(dddw);
    EXPECT_EQ(dddw->column, "range_option");
    // A drop-down column names its list in edit.name.
    EXPECT_EQ(dddw->props.at("edit.name").value, "dddw_ranges");
    EXPECT_EQ(d.objects[3].kind, dw::ObjectKind::Compute);
    EXPECT_EQ(d.objects[3].band, "summary");
    EXPECT_EQ(dw::kind_name(d.objects[3].kind), "compute");
    // A fixture with a select statement carries no stored rows.
    EXPECT_TRUE(d.stored_rows.empty());
}

// The name key, when given, is kept as written; the [table] section here sets no update table.
TEST(DefinitionParse, ListFixture) {
    const dw::Definition& d = fixture("T_DEF_LIST");
    EXPECT_EQ(d.name, "T_Def_List_Named");  // kept as written
    EXPECT_EQ(d.style, "grid");
    EXPECT_EQ(d.dw_props.at("units").value, "1000ths");
    EXPECT_TRUE(d.update.table.empty());
    EXPECT_EQ(d.update.where, dw::WhereMode::KeyAndModified);
    EXPECT_TRUE(d.update.key_in_place);
    // With no dbname the column's database name is its own name.
    EXPECT_EQ(d.columns[0].dbname, "call_no");
    EXPECT_EQ(d.columns[1].type, (dw::TypeSpec{ColumnType::Char, 0}));
    EXPECT_EQ(d.columns[1].values, (std::vector<dw::CodeEntry>{{"Open", "1"}, {"Closed", "2"}}));
    // The three given bands come first in their written order, detail, footer, header, and the
    // missing summary is added after them; header was given with no properties.
    ASSERT_EQ(d.bands.size(), 4u);
    EXPECT_EQ(d.bands[0].name, "detail");
    EXPECT_EQ(d.bands[1].name, "footer");
    EXPECT_EQ(d.bands[2].name, "header");
    EXPECT_EQ(d.bands[2].props.size(), 0u);
    const dw::ObjectDef* c = d.find_object("call_no");
    ASSERT_TRUE(c);
    // The link has a default page and an expression picking a page from status.
    EXPECT_EQ(c->props.at("html.link"),
              (dw::Property{"qvViewACall.asp", "if(status='2','qvViewACall.asp','qvEditACall.asp')"}));
    EXPECT_EQ(c->props.at("html.linkargs").value, "call_no='string(call_no)'");
    // Objects of the non-column kinds never name a column.
    const std::vector<std::pair<const char*, dw::ObjectKind>> kinds = {
        {"t_new", dw::ObjectKind::Text}, {"cb_next", dw::ObjectKind::Button},
        {"r_box", dw::ObjectKind::Rectangle}, {"p_stop", dw::ObjectKind::Bitmap}};
    for (const auto& [name, kind] : kinds) {
        ASSERT_TRUE(d.find_object(name)) << name;
        EXPECT_EQ(d.find_object(name)->kind, kind) << name;
        EXPECT_TRUE(d.find_object(name)->column.empty()) << name;
    }
    // The backslash in the file name is kept as written.
    EXPECT_EQ(d.find_object("p_stop")->props.at("filename").value, "Graphics\\stop.gif");
}

// Stored rows are converted to each column's type: the second row is all nulls, "42" stays text in
// a text column, the time keeps 250000 in its last field, and a datetime given with only a date
// gets a default time.
TEST(DefinitionParse, StoredRowsConvertToColumnTypes) {
    using platform::Date;
    using platform::DateTime;
    using platform::Time;
    using platform::Value;
    const dw::Definition& d = fixture("t_def_stored");
    EXPECT_TRUE(d.select.empty());
    const DateTime stamp{{2006, 8, 23}, {14, 5, 9, 0}};
    const std::vector<std::vector<Value>> rows = {
        {Value("Insufficient Rights"), Value(1.5), Value(Date{2006, 8, 23}), Value(stamp), Value(Time{14, 5, 9, 0})},
        {Value(), Value(), Value(), Value(), Value()},
        {Value("42"), Value(-2000), Value(Date{2006, 8, 23}), Value(stamp), Value(Time{14, 5, 9, 250000})},
        {Value("x"), Value(1), Value(Date{2006, 8, 23}), Value(DateTime{{2006, 8, 23}, {}}), Value(Time{14, 5, 0, 0})},
    };
    EXPECT_EQ(d.stored_rows, rows);
}

// A definition with one column and one object shows every default the parser fills in.
TEST(DefinitionParse, Defaults) {
    auto d = parse_ok("[[column]]\nname = \"a\"\ntype = \"long\"\n"
                      "[[object]]\nname = \"A\"\ntype = \"column\"\n");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "");
    EXPECT_EQ(d->style, "freeform");
    // units = pixels is the only window property filled in by default.
    EXPECT_EQ(d->dw_props.size(), 1u);
    EXPECT_EQ(d->dw_props.at("units").value, "pixels");
    EXPECT_EQ(d->columns[0].dbname, "a");
    EXPECT_FALSE(d->columns[0].key);
    EXPECT_FALSE(d->columns[0].updatable);
    EXPECT_EQ(d->update.where, dw::WhereMode::KeyAndModified);
    EXPECT_TRUE(d->update.key_in_place);
    std::vector<std::string> bands;
    for (const auto& b : d->bands) bands.push_back(b.name);
    // All four standard bands are added even when none is written, in header, detail, footer,
    // summary order.
    EXPECT_EQ(bands, (std::vector<std::string>{"header", "detail", "footer", "summary"}));
    EXPECT_EQ(d->objects[0].band, "detail");
    // The column object "A" gives no column key, so it takes the column of its own name, matched
    // without case.
    EXPECT_EQ(d->objects[0].column, "a");

    // Text with nothing but a comment is a valid, empty definition that still has the four bands.
    auto empty = parse_ok("# nothing but a comment\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->bands.size(), 4u);
    EXPECT_TRUE(empty->columns.empty());
}

TEST(DefinitionLookups, CaseAndDestroyedObjects) {
    dw::Definition d = fixture("t_def_example");  // a copy, as a DataStore holds it
    // Column lookup ignores case and gives the 0-based index, -1 when absent.
    EXPECT_EQ(d.column_index("RANGE_OPTION"), 4);
    EXPECT_EQ(d.column_index("nope"), -1);
    EXPECT_EQ(d.find_band("nope"), nullptr);
    // The found pointer points into the copy, so marking it destroyed changes only this copy.
    dw::ObjectDef* o = d.find_object("Cf_Hours");
    ASSERT_TRUE(o);
    o->destroyed = true;
    // A destroyed object is hidden from both the non-const and the const find_object.
    EXPECT_EQ(d.find_object("cf_hours"), nullptr);
    EXPECT_EQ(std::as_const(d).find_object("cf_hours"), nullptr);
    auto again = parse_ok(dw::write_definition(d));
    ASSERT_TRUE(again);
    // The example has four objects; writing skips the destroyed one, so three come back.
    EXPECT_EQ(again->objects.size(), 3u);  // a destroyed object is not written
}

// The name table a parsed definition carries answers as walking the lists
// would: every name in other case, names of other lists, duplicates
// (a column's object beside a compute of the same name), destroyed objects.
TEST(DefinitionLookups, NameTableAnswersAsTheLists) {
    // Reference lookups: a linear walk with case-insensitive compare, the objects' walk skipping
    // destroyed ones, which the name table must match exactly.
    auto walk_column = [](const dw::Definition& d, std::string_view n) {
        for (size_t i = 0; i < d.columns.size(); ++i)
            if (platform::text::iequals(d.columns[i].name, n)) return static_cast<int>(i);
        return -1;
    };
    auto walk_object = [](const dw::Definition& d, std::string_view n) -> const dw::ObjectDef* {
        for (const dw::ObjectDef& o : d.objects)
            if (!o.destroyed && platform::text::iequals(o.name, n)) return &o;
        return nullptr;
    };
    int checked = 0;
    for (const std::string& name : dw::registered_definition_names()) {
        const dw::Definition* registered = dw::find_definition(name);
        // Definitions that fail to load are skipped rather than failing this test.
        if (!registered) continue;
        SCOPED_TRACE(name);
        dw::Definition d = *registered;
        // Every parsed definition carries a name table; the lookups below go through it.
        ASSERT_TRUE(d.names.table);
        // Destroying the first object checks that the table honours the destroyed flag.
        if (!d.objects.empty()) d.objects.front().destroyed = true;
        // Names of no column or object are added so misses must agree too; "datawindow" is among
        // them.
        std::vector<std::string> names = {"", "nope", "datawindow"};
        for (const auto& c : d.columns) names.push_back(c.name);
        for (const auto& o : d.objects) names.push_back(o.name);
        for (std::string n : names) {
            // The first pass uses each name as written, the second its upper-case form; n is a
            // copy, so upper-casing it changes nothing in the lists.
            for (int pass = 0; pass < 2; ++pass) {
                EXPECT_EQ(d.column_index(n), walk_column(d, n)) << n;
                EXPECT_EQ(d.find_object(n), walk_object(d, n)) << n;
                for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
        }
        ++checked;
    }
    // At least three definitions must have been checked, so the loop cannot pass by finding none.
    EXPECT_GE(checked, 3);

    // Lists changed by hand after parsing: the table no longer fits and is not used.
    dw::Definition d = fixture("t_def_example");
    // Inserting at the front shifts every object and erasing the first column moves range_option
    // from index 4 to 3, so answers must come from the lists, not the table built at parse time.
    dw::ObjectDef extra = d.objects.front();
    extra.name = "added_later";
    d.objects.insert(d.objects.begin(), extra);
    d.columns.erase(d.columns.begin());
    EXPECT_EQ(d.find_object("ADDED_LATER"), &d.objects.front());
    EXPECT_EQ(d.column_index("RANGE_OPTION"), 3);
}

// Each bad text must fail with an error naming the fault and, where the
// fault has a place, its line.
TEST(DefinitionParse, ErrorsNameTheFaultAndLine) {
    const std::string col = "[[column]]\nname = \"a\"\ntype = \"long\"\n";  // lines 1-3
    struct Case { std::string text; const char* fragment; };
    const std::vector<Case> cases = {
        {"[datawindow\n", "line 1, column"},
        {"a = 1\na = 2\n", "line 2, column"},
        {"[colum]\n", "unknown section \"colum\""},
        {"x = 1\n", "unknown section \"x\""},
        {"name = 3\n", "name: expected text"},
        {"[datawindow]\nstyle = \"crosstab\"\n", "line 2: [datawindow] style \"crosstab\""},
        {"[datawindow]\nstyle = 1\n", "style: expected text"},
        {"[datawindow]\ntable.select = \"x\"\n", "\"table.select\" is not allowed"},
        {"[datawindow]\ndetail.height = 3\n", "\"detail.height\" is not allowed"},
        {"[datawindow]\n\"a b\" = 1\n", "line 2: [datawindow]: \"a b\" is not a property name"},
        {"[datawindow]\nA = 1\na = 2\n", "property \"a\" is given twice"},
        {"[datawindow]\nx = 2006-01-01\n", "x: expected text, a number or a boolean"},
        {"[datawindow]\nx = nan\n", "x: a number must be finite"},
        {"[datawindow]\nx = [1, 2, 3]\n", "expected a value or [default, expression]"},
        {"[datawindow]\nx = [\"1\", 2]\n", "x expression: expected text"},
        {"[datawindow]\nx = [\"1\", \"\"]\n", "the expression is empty"},
        {"[datawindow]\na.b.c.d.e.f.g.h.i.j = 1\n", "nest too deeply"},
        {"[table]\nselekt = \"x\"\n", "line 2: [table]: unknown key \"selekt\""},
        {"[table]\nwhere = \"all\"\n", "line 2: [table] where: \"all\" is not key"},
        {"[table]\nselect = 1\n", "[table] select: expected text"},
        {"[table]\nkey_in_place = \"no\"\n", "expected true or false"},
        {"[table]\narguments = [\"a\"]\n", "expected [name, type]"},
        {"[table]\narguments = [[\"a\", \"blob\"]]\n", "argument a: unknown type \"blob\""},
        {"[table]\narguments = [[\"1a\", \"number\"]]\n", "argument \"1a\" is not a name"},
        {"[table]\narguments = [[\"a\", \"number\"], [\"A\", \"string\"]]\n", "\"A\" is declared twice"},
        {"[table]\nupdate = \"t\"\n" + col, "needs a key column"},
        {"[table]\nversion = \"a\"\n" + col, "[table] version needs [table] update"},
        {"[table]\nupdate = \"t\"\nversion = \"stamp\"\n" + col + "key = true\n", "version \"stamp\" is not a column"},
        {"[table]\nversion = 1\n", "[table] version: expected text"},
        {"column = 1\n", "must be written as [[column]] tables"},
        {col + "[[column]]\nname = \"A\"\ntype = \"long\"\n", "line 5: [[column]] 2 \"A\": the column is defined twice"},
        {"[[column]]\nname = \"a\"\ntype = \"lnog\"\n", "line 3: [[column]] 1 \"a\": unknown type \"lnog\""},
        {"[[column]]\nname = \"a\"\n", "[[column]] 1 \"a\": type is missing"},
        {"[[column]]\ntype = \"long\"\n", "[[column]] 1: name is missing"},
        {"[[column]]\nname = \"a-b\"\ntype = \"long\"\n", "\"a-b\" is not a name"},
        {col + "updatable = true\n", "line 4: [[column]] 1 \"a\": unknown key \"updatable\""},
        {col + "key = 1\n", "key: expected true or false"},
        {col + "initial = \"abc\"\n", "initial value \"abc\" does not fit type long"},
        {"[[column]]\nname = \"a\"\ntype = \"date\"\ninitial = \"32/01/2006\"\n", "does not fit type date"},
        {"[[column]]\nname = \"a\"\ntype = \"time\"\ninitial = \"today\"\n", "does not fit type time"},
        {col + "values = \"All\\t1/Range/\"\n", "values: code table entry 2"},
        {col + "values = [[\"a\"]]\n", "values: expected [display, data]"},
        {col + "values = 3\n", "values: expected"},
        {col + "dbname = \"\"\n", "dbname is empty"},
        {"[[band]]\nname = \"detail\"\n[[band]]\nname = \"Detail\"\n", "line 4: [[band]] detail: the band is defined twice"},
        {"[[band]]\nname = \"trailer\"\n", "[[band]] trailer: not header, detail, footer or summary"},
        {"[[band]]\nheight = 3\n", "[[band]] 1: name is missing"},
        {"[[object]]\nname = \"o\"\ntype = \"graph\"\n", "line 3: [[object]] 1 \"o\": unknown object type \"graph\""},
        {"[[object]]\nname = \"o\"\n", "type is missing"},
        {"[[object]]\nname = \"o\"\ntype = \"text\"\nBand = \"header\"\n", "line 4: [[object]] 1 \"o\": write \"band\" in lower case"},
        {"[datawindow]\nStyle = \"grid\"\n", "write \"style\" in lower case"},
        {"[[object]]\nname = \"o\"\ntype = \"text\"\nband = \"trailer\"\n", "unknown band \"trailer\""},
        {"[[object]]\nname = \"o\"\ntype = \"column\"\n", "line 2: [[object]] 1 \"o\": unknown column \"o\""},
        {col + "[[object]]\nname = \"o\"\ntype = \"column\"\ncolumn = \"b\"\n", "line 7: [[object]] 1 \"o\": unknown column \"b\""},
        {col + "[[object]]\nname = \"o\"\ntype = \"text\"\ncolumn = \"a\"\n", "only column objects name a column"},
        {col + "[[object]]\nname = \"a\"\ntype = \"compute\"\n", "cannot take the name of a column"},
        {"[[object]]\nname = \"o\"\ntype = \"text\"\n[[object]]\nname = \"O\"\ntype = \"line\"\n", "the object is defined twice"},
        {"[[object]]\nname = \"o\"\ntype = \"text\"\nx = { y = [1] }\n", "line 4: [[object]] 1 \"o\" x.y: expected a value or [default, expression]"},
        {"[[object]]\nname = \"o\"\ntype = \"text\"\nx.y = [1, 2]\n", "line 4: [[object]] 1 \"o\" x.y expression: expected text"},
        {col + "[data]\nrows = [[1, 2]]\n", "[data] row 1: has 2 values, the definition has 1 columns"},
        {col + "[data]\nrows = [[\"x\"]]\n", "line 5: [data] row 1 a: the value does not fit type long"},
        {col + "[data]\nrows = [[2006-01-01]]\n", "does not fit type long"},
        {col + "[data]\nrows = [[inf]]\n", "does not fit type long"},
        {"[[column]]\nname = \"a\"\ntype = \"date\"\n[data]\nrows = [[0000-01-01]]\n", "does not fit type date"},
        {col + "[data]\nrows = [1]\n", "row 1: expected an array of values"},
        {col + "[data]\nrow = [[1]]\n", "[data]: unknown key \"row\""},
    };
    // Every text must fail, and the error must contain the case's fragment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto def = dw::parse_definition(c.text, error);
        EXPECT_FALSE(def);
        EXPECT_NE(error.find(c.fragment), std::string::npos) << "error: " << error;
    }
}

// ---- variants: one file, a second name, only what differs ------------------------

namespace {

// A base with update table t, key column a and one column object, so variants can change, and
// break, each part; the column key that marks a column for update is written "update".
const std::string kVariantBase =
    "[datawindow]\nhtmlgen.pagesize = \"20\"\n"
    "[table]\nselect = \"SELECT a, b FROM t\"\nupdate = \"t\"\narguments = [[\"x\", \"number\"]]\n"
    "[[column]]\nname = \"a\"\ntype = \"long\"\nkey = true\nupdate = true\ninitial = \"0\"\n"
    "[[column]]\nname = \"b\"\ntype = \"char(10)\"\nupdate = true\nvalues = [[\"One\", \"1\"]]\n"
    "[[band]]\nname = \"detail\"\nheight = 100\n"
    "[[object]]\nname = \"b\"\ntype = \"column\"\nx = 10\nedit.style = \"edit\"\n";

}  // namespace

// Variants change the base through dotted keys or a [variant.table] section; parse_definitions
// gives the base first and then each variant in the order written.
TEST(DefinitionVariant, ChangesOnlyWhatItNames) {
    const std::string text = kVariantBase +
                             "[[variant]]\nname = \"t_ms\"\n"
                             "column.a.type = \"decimal\"\n"
                             "column.b.values = [[\"Two\", \"2\"]]\n"
                             "table.select = \"SELECT a, b FROM ms.t\"\n"
                             "datawindow.htmlgen.browser = \"x\"\n"
                             "object.b.x = 20\nobject.b.edit.style = \"none\"\n"
                             "band.detail.height = 50\n"
                             "[[variant]]\nname = \"t_display\"\n"
                             "[variant.table]\nupdate = \"\"\narguments = [[\"y\", \"string\"]]\n";
    std::string error;
    auto all = dw::parse_definitions(text, error);
    ASSERT_EQ(all.size(), 3u) << error;
    const dw::Definition& base = *all[0];
    EXPECT_EQ(base.name, "");
    EXPECT_EQ(base.columns[0].type.type, ColumnType::Long);

    // A copy, so the changed parts can be put back below.
    dw::Definition ms = *all[1];
    EXPECT_EQ(ms.name, "t_ms");
    EXPECT_EQ(ms.columns[0].type.type, ColumnType::Decimal);
    // Changing a column's type keeps its other keys, here the initial value.
    EXPECT_EQ(ms.columns[0].initial, "0");
    EXPECT_EQ(ms.columns[1].values, (std::vector<dw::CodeEntry>{{"Two", "2"}}));
    EXPECT_EQ(ms.select, "SELECT a, b FROM ms.t");
    // The variant did not name the update table, so it is the base's.
    EXPECT_EQ(ms.update.table, "t");
    EXPECT_EQ(ms.dw_props.at("htmlgen.browser").value, "x");
    EXPECT_EQ(ms.dw_props.at("htmlgen.pagesize").value, "20");
    EXPECT_EQ(ms.find_object("b")->props.at("x").value, "20");
    EXPECT_EQ(ms.find_object("b")->props.at("edit.style").value, "none");
    EXPECT_EQ(ms.find_band("detail")->props.at("height").value, "50");
    // Put back what the variant changed: the rest is the definition's.
    ms.name = base.name;
    ms.columns[0].type = base.columns[0].type;
    ms.columns[1].values = base.columns[1].values;
    ms.select = base.select;
    ms.dw_props.erase("htmlgen.browser");
    ms.find_object("b")->props = base.find_object("b")->props;
    ms.find_band("detail")->props = base.find_band("detail")->props;
    EXPECT_TRUE(ms == base);

    // An empty update clears the table, and the arguments are replaced, not merged; the select
    // stays the base's.
    const dw::Definition& display = *all[2];
    EXPECT_EQ(display.update.table, "");
    ASSERT_EQ(display.arguments.size(), 1u);
    EXPECT_EQ(display.arguments[0].name, "y");
    EXPECT_EQ(display.select, base.select);

    // parse_definition gives the definition itself.
    auto only = dw::parse_definition(text, error);
    ASSERT_TRUE(only);
    EXPECT_TRUE(*only == base);
}

TEST(DefinitionVariant, MistakesAreErrors) {
    // The base with one valid variant named t_ms, to which each faulty key is appended.
    const std::string v = kVariantBase + "[[variant]]\nname = \"t_ms\"\n";
    const struct {
        std::string text;
        const char* fragment;
    } cases[] = {
        {kVariantBase + "[[variant]]\ncolumn.a.type = \"decimal\"\n", "[[variant]] 1: name is missing"},
        {kVariantBase + "[[variant]]\nname = \"t ms\"\n", "\"t ms\" is not a name"},
        {"name = \"t\"\n" + kVariantBase + "[[variant]]\nname = \"T\"\n", "a variant needs a name of its own"},
        {v + "[[variant]]\nname = \"T_MS\"\n", "[[variant]] 2 \"T_MS\": the variant is defined twice"},
        {v + "column.c.type = \"long\"\n", "[[variant]] 1 \"t_ms\" column \"c\": no such column"},
        {v + "column.a.name = \"c\"\n", "a variant cannot rename a column"},
        {v + "column.a.type = \"lnog\"\n", "unknown type \"lnog\""},
        {v + "column.a.type = \"date\"\n", "initial value \"0\" does not fit type date"},
        {v + "column.a.width = 3\n", "unknown key \"width\""},
        {v + "column.a = 1\n", "expected a table of the column's keys"},
        {v + "column.a.key = false\n", "[table] update \"t\" needs a key column"},
        {v + "object.o.x = 1\n", "object \"o\": no such object"},
        {v + "object.b.type = \"text\"\n", "a variant cannot change type"},
        {v + "band.trailer.height = 1\n", "band \"trailer\": no such band"},
        {v + "table.updatable = \"t\"\n", "[table]: unknown key \"updatable\""},
        {v + "datawindow.table.x = \"1\"\n", "is not allowed here"},
        {v + "[variant.data]\nrows = []\n", "unknown section \"data\""},
        {"[[column]]\nname = \"a\"\ntype = \"long\"\n[data]\nrows = [[1]]\n"
         "[[variant]]\nname = \"v\"\ncolumn.a.type = \"char(5)\"\n",
         "the type cannot change under stored rows"},
        {"variant = 1\n", "must be written as [[variant]] tables"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        // Any fault in any variant fails the whole text: parse_definitions returns nothing and
        // parse_definition fails as well.
        EXPECT_TRUE(dw::parse_definitions(c.text, error).empty());
        EXPECT_NE(error.find(c.fragment), std::string::npos) << "error: " << error;
        EXPECT_FALSE(dw::parse_definition(c.text, error));
    }
}

// Text that is not TOML at all, or TOML built to exhaust a naive reader,
// must give an error promptly.
TEST(DefinitionParse, HostileInputFailsCleanly) {
    // Binary bytes, invalid UTF-8, 100000 open brackets, 5000 nested arrays, a 400-digit length,
    // and a 10000-character key with a 50000-digit number.
    const std::vector<std::string> inputs = {
        std::string("\0\xff\xfe", 3),
        "[datawindow]\nx = \"\xc3\x28\"\n",  // invalid UTF-8
        std::string(100000, '['),
        "a = " + std::string(5000, '[') + std::string(5000, ']'),
        "[[column]]\nname = \"a\"\ntype = \"char(" + std::string(400, '9') + ")\"\n",
        "[datawindow]\n" + std::string(10000, 'a') + " = " + std::string(50000, '1') + "\n",
    };
    for (const std::string& in : inputs) {
        std::string error;
        // Each must fail and must leave an error text.
        EXPECT_FALSE(dw::parse_definition(in, error));
        EXPECT_FALSE(error.empty());
    }
}

// Everything the fixtures hold survives write -> parse unchanged, and the
// written text is a fixed point.
TEST(DefinitionRoundTrip, RegisteredDefinitions) {
    // Each registered definition must survive write then parse unchanged.
    int checked = 0;
    for (const std::string& name : dw::registered_definition_names()) {
        const dw::Definition* def = dw::find_definition(name);
        if (!def) continue;  // fixtures of other suites may be broken on purpose
        SCOPED_TRACE(name);
        const std::string text = dw::write_definition(*def);
        auto again = parse_ok(text);
        ASSERT_TRUE(again);
        EXPECT_TRUE(*again == *def) << text;
        // Writing the reparsed definition must give the same text again.
        EXPECT_EQ(dw::write_definition(*again), text);
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

// Values a DataStore's Modify can put into a copy, beyond what fixtures hold.
TEST(DefinitionRoundTrip, AwkwardContent) {
    using platform::Value;
    // The name has quotes and a backslash; the select has a newline, a CR LF, quote runs, a
    // backslash, a control character and a tab, all of which the writer must escape.
    dw::Definition d;
    d.name = "d \"quoted\" \\ name";
    d.style = "tabular";
    d.dw_props["units"] = {"pixels", ""};
    d.dw_props["htmlgen.selflinkargs"] = {"a='x'|b=\"y\"", ""};
    d.select = "SELECT a,\n  b\r\nFROM t WHERE c = '\"\"\"' AND d = '\\' -- \x01\t\n";
    d.update = {"dbo.T", dw::WhereMode::Key, false, "a"};
    d.arguments = {{"al_n", "numberlist"}};
    // A Char(10) key column whose initial value holds a quote, whose message holds a tab, and
    // whose code table has a "/" in a display and a tab in a data value.
    d.columns.push_back({"a", {ColumnType::Char, 10}, "T.A", true, true, "x\"y", "len(gettext()) > 0",
                         "Tab\there", {{"a/b", "1\t2"}, {"", ""}}});
    d.columns.push_back({"n", {ColumnType::Number, 0}, "n", false, false, "-1.5", "", "", {}});
    d.columns.push_back({"s", {ColumnType::DateTime, 0}, "s", false, false, "today", "", "", {}});
    d.columns.push_back({"t", {ColumnType::Time, 0}, "t", false, false, "", "", "", {}});
    // The bands are given out of standard order with summary first, and the order must come back
    // as given.
    d.bands = {{"summary", {{"height", {"0", ""}}}}, {"header", {}}, {"detail", {}}, {"footer", {}}};
    dw::ObjectDef o;
    o.name = "a";
    o.kind = dw::ObjectKind::Column;
    o.band = "summary";
    o.column = "a";
    // "edit" as a value beside "edit.style" cannot be written as dotted keys.
    o.props = {{"edit", {"x", ""}}, {"edit.style", {"dddw", ""}}, {"edit.style.more", {"1", ""}},
               {"visible", {"1", "if(a = \"1\", 1, 0)"}}, {"text", {"\xc3\xa9t\xc3\xa9\n2", ""}}};
    d.objects.push_back(o);
    // A line object with no band, column or properties.
    dw::ObjectDef line;
    line.name = "l_1";
    line.kind = dw::ObjectKind::Line;
    d.objects.push_back(line);
    // -9007199254740993 is past 2^53, so the double holds -9007199254740992; the writer must keep
    // each double exact, including 0.1, 1e300 and -0.0, as well as the year-1 datetime and the
    // one-microsecond time.
    d.stored_rows = {
        {Value("r\xc3\xa9"), Value(0.1), Value(platform::DateTime{{1, 1, 1}, {23, 59, 59, 999999}}),
         Value(platform::Time{0, 0, 0, 1})},
        {Value(), Value(-9007199254740993.0), Value(), Value()},
        {Value("0"), Value(1e300), Value(), Value()},
        {Value("-"), Value(-0.0), Value(), Value()},
    };
    const std::string text = dw::write_definition(d);
    auto again = parse_ok(text);
    ASSERT_TRUE(again);
    // Beyond whole equality, the select, the first object's properties and the stored rows are
    // compared one by one, so a failure says which part differs.
    EXPECT_TRUE(*again == d) << text;
    EXPECT_EQ(again->select, d.select);
    EXPECT_EQ(again->objects[0].props, o.props);
    EXPECT_EQ(again->stored_rows, d.stored_rows);
}

// Property names that collide with the fixed keys of their table must be
// written so that they do not redefine those keys.
TEST(DefinitionRoundTrip, NamesBesideFixedKeys) {
    // In TOML a bare key such as style.x would make style a table and clash with the style key, so
    // these names are quoted; the writer must quote them too for the text to parse back equal.
    auto d = parse_ok("[datawindow]\n\"style.x\" = 1\n"
                      "[[band]]\nname = \"detail\"\n\"name.y\" = 2\n"
                      "[[object]]\nname = \"o\"\ntype = \"text\"\n\"name.z\" = 3\n\"band.w\" = 4\n");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->dw_props.at("style.x").value, "1");
    EXPECT_EQ(d->objects[0].props.at("band.w").value, "4");
    auto again = parse_ok(dw::write_definition(*d));
    ASSERT_TRUE(again);
    // The written text is printed when the round trip fails.
    EXPECT_TRUE(*again == *d) << dw::write_definition(*d);
}
