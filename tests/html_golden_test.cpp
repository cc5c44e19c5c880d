// Generated pages compared byte for byte with stored pages (tests/golden),
// so that work on the generator's speed cannot change what browsers get.
// The sealed context differs on every render (fresh nonce); it is replaced by
// its decrypted payload in hex, which is compared too.
// HD_GOLDEN_UPDATE=1 rewrites the stored pages from the current generator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "html_test_util.h"
#include "platform/dw/datastore.h"
#include "platform/dw/html/html.h"
#include "platform/dw/html/html_internal.h"
#include "platform/dw/definition/registry.h"

namespace {

namespace fs = std::filesystem;
using platform::Date;
using platform::DateTime;
using platform::Time;
using platform::Value;
using platform::dw::DataStore;

// Golden pages and bench definitions are found relative to this source file's path, so __FILE__
// must still name a reachable path when the tests run.
const fs::path kHere = fs::path(__FILE__).parent_path();

// Reads in binary mode so that line endings compare byte for byte. A file that cannot be opened
// yields an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The benchmark's definitions live beside the benchmark; registered here
// under their own names so the golden pages are the benchmark's pages.
void register_bench_definitions() {
    // The guard keeps the two definitions from being registered twice within one process.
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* name : {"b_html_grid", "b_html_form"}) {
        // Each text is held in a static string owned by a unique_ptr. It therefore keeps its
        // address when the vector grows, and it stays alive for the whole run, whatever
        // register_definition_text keeps of it.
        static std::vector<std::unique_ptr<std::string>> texts;
        texts.push_back(std::make_unique<std::string>(
            read_file(kHere.parent_path() / "bench" / "dataobjects" / (std::string(name) + ".dw.toml"))));
        platform::dw::register_definition_text(name, *texts.back());
    }
}

// The page with the runtime's address (a new one with every change of the
// runtime) replaced by a marker, and the sealed context by the payload it
// carries.
std::string masked(const std::string& html) {
    std::string out = html;
    const std::string_view address = platform::dw::client_runtime_address();
    // Every occurrence of the address is replaced, and the search resumes where the marker was
    // written.
    for (size_t at = out.find(address); at != std::string::npos; at = out.find(address, at))
        out.replace(at, address.size(), "RUNTIME");
    const std::string sealed = hdtest::context_of(out);
    if (sealed.empty()) return out;
    platform::dw::ContextState state;
    std::string error;
    std::string shown = "CONTEXT-UNREADABLE";
    // The context is opened with the suite's secret. If it cannot be opened, CONTEXT-UNREADABLE
    // goes into the page and the comparison fails.
    if (platform::dw::open_context(sealed, state, error)) {
        const std::string bytes = platform::dw::encode_payload(state);
        static const char* hex = "0123456789abcdef";
        shown = "PAYLOAD:";
        // Each byte becomes two lower-case hex digits, high nibble first; for example 0xA7 gives
        // "a7".
        for (unsigned char c : bytes) {
            shown += hex[c >> 4];
            shown += hex[c & 15];
        }
    }
    // Only the first copy of the sealed text is replaced.
    out.replace(out.find(sealed), sealed.size(), shown);
    return out;
}

void expect_golden(const std::string& name, const std::string& html) {
    const fs::path file = kHere / "golden" / (name + ".html");
    const std::string page = masked(html);
    const char* update = std::getenv("HD_GOLDEN_UPDATE");
    // Only a value starting with '1' rewrites the file. In that mode nothing is compared, so the
    // test always passes.
    if (update && *update == '1') {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << page;
        return;
    }
    ASSERT_TRUE(fs::exists(file)) << file << " is missing (HD_GOLDEN_UPDATE=1 writes it)";
    const std::string want = read_file(file);
    if (page == want) return;
    size_t at = 0;
    while (at < page.size() && at < want.size() && page[at] == want[at]) ++at;
    // The report shows up to 240 bytes starting 120 before the first difference. A difference at
    // byte 500 shows bytes 380 to 619, and one before byte 120 starts at 0. Since from never
    // exceeds at, it never exceeds either size.
    const size_t from = at < 120 ? 0 : at - 120;
    ADD_FAILURE() << name << ": differs at byte " << at << " (sizes " << page.size() << " and "
                  << want.size() << ")\n got: ..." << page.substr(from, 240) << "\nwant: ..."
                  << want.substr(from, 240);
}

// The benchmark's cell values.
Value bench_cell(int row, int col) {
    // Columns cycle through five kinds by col % 5: integers, doubles, date-times, and text for 1
    // and 4. For example, row 3, column 7 gives 3 * 1000.5 + 7 = 3008.5. Row 14, column 13 gives a
    // date-time in month 3, day 15, at 14:13.
    switch (col % 5) {
        case 0: return Value(row * 10 + col);
        case 2: return Value(row * 1000.5 + col);
        case 3: return Value(DateTime{{2006, 1 + row % 12, 1 + row % 28}, {row % 24, col, 0, 0}});
        // The text contains <, > and quotes, so that escaping is part of the compared bytes.
        default: return Value("text <" + std::to_string(row) + "> & \"" + std::to_string(col) + "\"");
    }
}

// Columns are set by number, from 1. reset_update afterwards makes the rows count as stored, not
// new.
void fill_bench(DataStore& ds, int rows, int cols) {
    for (int r = 1; r <= rows; ++r) {
        const long at = ds.insert_row(0);
        for (int c = 0; c < cols; ++c) EXPECT_EQ(ds.set_item(at, c + 1, bench_cell(r, c)), 1);
    }
    ds.reset_update();
}

// Fills the drop-down's child list with codes 1 to 3. The labels contain < and &, so their
// escaping shows, as in "Query &lt;web&gt; (2)".
void fill_call_types(DataStore& ds, const char* control) {
    DataStore* child = ds.get_child(control);
    ASSERT_NE(child, nullptr);
    const char* names[] = {"Fault", "Query <web>", "Order & pay"};
    for (int i = 0; i < 3; ++i) {
        const long r = child->insert_row(0);
        EXPECT_EQ(child->set_item(r, "code", Value(i + 1)), 1);
        EXPECT_EQ(child->set_item(r, "description", Value(names[i])), 1);
    }
}

void fill_call_form(DataStore& ds) {
    const long row = ds.insert_row(0);
    EXPECT_EQ(ds.set_item(row, "call_no", Value(7)), 1);
    // The value mixes markup characters, quotes and multi-byte sequences to exercise escaping.
    EXPECT_EQ(ds.set_item(row, "contact_name", Value("Ann <x> & \"q\" \xe2\x80\xa8 caf\xc3\xa9")), 1);
    // The problem text contains a newline and a closing script tag.
    EXPECT_EQ(ds.set_item(row, "problem", Value("line one\nline </script> two")), 1);
    EXPECT_EQ(ds.set_item(row, "hours", Value(5)), 1);
    EXPECT_EQ(ds.set_item(row, "secret", Value("hunter2")), 1);
    EXPECT_EQ(ds.set_item(row, "amount", Value(1234567)), 1);
    EXPECT_EQ(ds.set_item(row, "priority", Value(2)), 1);
    EXPECT_EQ(ds.set_item(row, "call_type", Value(2)), 1);
    EXPECT_EQ(ds.set_item(row, "date_logged", Value(DateTime{{2006, 8, 23}, {14, 5, 0, 0}})), 1);
}

void fill_grid(DataStore& ds, int rows) {
    for (int i = 1; i <= rows; ++i) {
        const long r = ds.insert_row(0);
        EXPECT_EQ(ds.set_item(r, "call_no", Value(i)), 1);
        EXPECT_EQ(ds.set_item(r, "contact_name", Value("c&" + std::to_string(i))), 1);
        EXPECT_EQ(ds.set_item(r, "closed", Value(i % 2)), 1);
    }
    ds.reset_update();
}

// Three rows of the kinds fixture: stored, stored and changed, new.
void fill_kinds(DataStore& ds, int rows) {
    // Row 3 gets kind 9 and ctype 99, codes that are not in ctype's list of 1 to 3. Row 1 has a
    // null note and row 2 a null pin.
    fill_call_types(ds, "ctype");
    for (int i = 1; i <= rows; ++i) {
        const long r = ds.insert_row(0);
        EXPECT_EQ(ds.set_item(r, "id", Value(i)), 1);
        EXPECT_EQ(ds.set_item(r, "name",
                              Value(i == 2 ? "B\xc3\xb6"
                                             "b's \"<tag>\""
                                           : "n" + std::to_string(i))),
                  1);
        EXPECT_EQ(ds.set_item(r, "note", Value(i == 1 ? Value() : Value("note\t" + std::to_string(i)))), 1);
        EXPECT_EQ(ds.set_item(r, "amount", Value(i * 1234.5)), 1);
        EXPECT_EQ(ds.set_item(r, "due", Value(Date{2007, i, 10 + i})), 1);
        EXPECT_EQ(ds.set_item(r, "at", Value(Time{8 + i, 30, 15, 0})), 1);
        EXPECT_EQ(ds.set_item(r, "stamp", Value(DateTime{{2008, 12, i}, {23, 59, 1, 0}})), 1);
        EXPECT_EQ(ds.set_item(r, "flag", Value(i % 2)), 1);
        EXPECT_EQ(ds.set_item(r, "kind", Value(i == 3 ? 9 : i)), 1);
        EXPECT_EQ(ds.set_item(r, "pin", Value(i == 2 ? Value() : Value("pin" + std::to_string(i)))), 1);
        EXPECT_EQ(ds.set_item(r, "choice", Value(i == 1 ? "r" : i == 2 ? "g" : "zz")), 1);
        EXPECT_EQ(ds.set_item(r, "ro_text", Value("ro & " + std::to_string(i))), 1);
        EXPECT_EQ(ds.set_item(r, "rate", Value(i * 0.125)), 1);
        EXPECT_EQ(ds.set_item(r, "ctype", Value(i == 3 ? 99 : i)), 1);
    }
    ds.reset_update();
    // These steps run after reset_update, so they leave one changed stored row and one row marked
    // new. The rows guards let the one-row fill skip them.
    if (rows >= 2) {
        EXPECT_EQ(ds.set_item(2, "note", Value("changed")), 1);
    }
    if (rows >= 3) {
        EXPECT_EQ(ds.set_item_status(3, 0, platform::dw::Buffer::Primary, platform::dw::RowStatus::NewModified), 1);
    }
    if (rows >= 2) {
        // Row 2 is made the current row before rendering.
        EXPECT_EQ(ds.set_row(2), 1);
    }
}

class HtmlGolden : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        hdtest::use_private_secret();
        register_bench_definitions();
    }
};

// The grid gets 20 rows of 10 columns. The form gets one row of 50 columns, made the current row.
TEST_F(HtmlGolden, BenchmarkPages) {
    DataStore grid;
    ASSERT_TRUE(grid.set_dataobject("b_html_grid"));
    fill_bench(grid, 20, 10);
    expect_golden("bench_grid", grid.generate_html());

    DataStore form;
    ASSERT_TRUE(form.set_dataobject("b_html_form"));
    fill_bench(form, 1, 50);
    EXPECT_EQ(form.set_row(1), 1);
    expect_golden("bench_form", form.generate_html());
}

// One DataStore passes through four states in order: filled, closed with protect by expression,
// after a refused action, and after reset. Each golden page depends on the steps before it.
TEST_F(HtmlGolden, CallForm) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_html_form"));
    fill_call_types(ds, "call_type");
    fill_call_form(ds);
    expect_golden("call_form", ds.generate_html());

    // Expressions flip: hidden picture, band colour; protect by expression.
    EXPECT_EQ(ds.set_item(1, "closed", Value(1)), 1);
    // modify returns an empty string on success.
    ASSERT_EQ(ds.modify("contact_name.protect='0~tif(closed = 1, 1, 0)'"), "");
    expect_golden("call_form_closed", ds.generate_html());

    // A refused context is shown at the top of the next page.
    EXPECT_EQ(ds.set_html_action("Update", "hd1.garbage.x"), -3);
    expect_golden("call_form_refused", ds.generate_html());

    ds.reset();
    expect_golden("call_form_empty", ds.generate_html());
}

// A drop-down that cannot be edited shows its list's label for the stored
// code, not the code; a code the list lacks shows as it is.
TEST_F(HtmlGolden, ReadOnlyDropDownShowsItsLabel) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_html_form"));
    fill_call_types(ds, "call_type");
    fill_call_form(ds);
    ASSERT_EQ(ds.modify("call_type.protect='1'"), "");
    // Code 2 shows its escaped label followed by the code in parentheses. Code 9, which the list
    // lacks, shows only "9".
    const struct {
        Value code;
        std::string shown;
    } cases[] = {{Value(2), "Query &lt;web&gt; (2)"}, {Value(3), "Order &amp; pay (3)"}, {Value(9), "9"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ds.set_item(1, "call_type", c.code), 1);
        const std::string html = ds.generate_html();
        // The protected column must not render a select element.
        EXPECT_EQ(html.find("<select name=\"call_type_0\""), std::string::npos);
        const size_t at = html.find("id=\"dwClient_call_type_0\"");
        ASSERT_NE(at, std::string::npos);
        // Takes the text between the '>' that closes the element with this id and the next
        // </span>.
        const size_t open = html.find('>', at) + 1;
        EXPECT_EQ(html.substr(open, html.find("</span>", open) - open), c.shown);
    }
}

TEST_F(HtmlGolden, GridPages) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_html_grid"));
    fill_grid(ds, 45);
    std::string html = ds.generate_html();
    expect_golden("grid_page1", html);
    // Each PageNext uses the context of the page that was just rendered, so the pages are rendered
    // in sequence.
    ASSERT_EQ(ds.set_html_action("PageNext", hdtest::context_of(html)), 1);
    html = ds.generate_html();
    expect_golden("grid_page2", html);
    ASSERT_EQ(ds.set_html_action("PageNext", hdtest::context_of(html)), 1);
    expect_golden("grid_page3", ds.generate_html());

    DataStore one;
    ASSERT_TRUE(one.set_dataobject("t_html_grid"));
    fill_grid(one, 1);
    // A grid with a single row is compared as its own edge case.
    expect_golden("grid_one_row", one.generate_html());
}

TEST_F(HtmlGolden, EveryKind) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_golden_kinds"));
    fill_kinds(ds, 3);
    expect_golden("kinds_rows", ds.generate_html());

    // Another unit, object name and event setting; a destroyed control.
    ASSERT_EQ(ds.modify("DataWindow.Units='1/1000 inch' DataWindow.HTMLGen.ObjectName='dwKinds' "
                        "DataWindow.HTMLGen.ClientEvents='no' DataWindow.HTMLGen.PageSize='2' "
                        "DESTROY cb_text"),
              "");
    expect_golden("kinds_modified", ds.generate_html());

    // The same definition is also rendered with no rows and with one row.
    DataStore empty;
    ASSERT_TRUE(empty.set_dataobject("t_golden_kinds"));
    expect_golden("kinds_empty", empty.generate_html());

    DataStore single;
    ASSERT_TRUE(single.set_dataobject("t_golden_kinds"));
    fill_kinds(single, 1);
    expect_golden("kinds_single", single.generate_html());
}

// Properties that the generator reads once per render when fixed, given
// expressions instead: each must then be evaluated for every row.
TEST_F(HtmlGolden, PropertiesByExpression) {
    DataStore ds;
    ASSERT_TRUE(ds.set_dataobject("t_golden_kinds"));
    fill_kinds(ds, 3);
    platform::dw::Definition* def = ds.definition();
    ASSERT_NE(def, nullptr);
    // Writes each property directly into the loaded definition as a fixed value plus an
    // expression, bypassing modify.
    auto set = [&](const char* object, const char* key, const char* value, const char* expression) {
        platform::dw::ObjectDef* o = def->find_object(object);
        ASSERT_NE(o, nullptr) << object;
        o->props[key] = platform::dw::Property{value, expression};
    };
    set("id", "html.linkargs", "id='string(id)'", "if(flag = 1, \"a='string(id)'|b='name'\", \"c='upper(name)'\")");
    set("name", "html.appendedhtml", "", "if(flag = 1, 'data-on=\"1\"', '')");
    set("note", "edit.style", "multiline", "if(kind = 2, 'none', 'MultiLine')");
    set("t_title", "html.linktarget", "_top", "if(rowcount() > 2, '_self', '')");
    set("cb_text", "text", "x", "'Row ' + string(getrow())");
    set("kind_ro", "visible", "1", "if(kind = 9, 0, 1)");
    set("cf_total", "format", "", "if(kind = 1, '0.0', '')");
    set("amount", "editmask.mask", "#,##0.00", "if(flag = 1, '#,##0', '#,##0.00')");
    set("p_pic", "filename", "a.gif", "if(flag = 1, 'on.gif', 'off\\\\x.gif')");
    set("flag", "checkbox.text", "x", "if(flag = 1, 'On', 'Off')");
    set("rate", "font.face", "", "if(flag = 1, 'Arial', '')");
    set("cf_html", "html.valueishtml", "yes", "if(kind = 2, 'no', 'yes')");
    set("cb_pic", "action", "", "if(kind = 1, 'PageNext', '')");
    set("r_box", "brush.color", "0", "if(kind = 2, 255, 65535)");
    set("l_h", "pen.width", "1", "if(flag = 1, 3, 'wide')");
    set("t_right", "font.italic", "no", "if(rowcount() > 2, 'Yes', 'no')");
    set("due", "tabsequence", "40", "if(flag = 1, 0, 40)");
    set("stamp", "protect", "0", "if(kind = 1, 'true', 'bad')");
    expect_golden("kinds_by_expression", ds.generate_html());
}

}  // namespace
