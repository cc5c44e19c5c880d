// DataStore sort, filter, find, import and export.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Time;
using platform::Value;
using platform::dw::Buffer;
using platform::dw::DataStore;
using platform::dw::RowStatus;

// The id column (column 1) of every row of a buffer; -1 for null.
std::vector<long> ids(const DataStore& ds, Buffer b = Buffer::Primary) {
    std::vector<long> out;
    // n comes from the count of the buffer asked for: Primary uses row_count, Filter uses
    // filtered_count, and any other buffer uses deleted_count; rows are numbered from 1.
    const long n = b == Buffer::Primary ? ds.row_count()
                   : b == Buffer::Filter ? ds.filtered_count() : ds.deleted_count();
    for (long r = 1; r <= n; ++r) {
        auto v = ds.get_item(r, 1, b);
        // A missing item and a null value both give -1, so where null rows end up shows in the
        // compared order.
        out.push_back(v && !v->is_null() ? static_cast<long>(v->num()) : -1);
    }
    return out;
}

// t_ds_rows holds, by id: 1 bob 10 1990-05-01 2006-08-23 14:05:09;
// 2 Alice null 1985-01-31 2006-08-23 09:00; 3 carol 2.5 null 2006-01-01;
// 4 null 10 1990-05-01 null; 5 Bob -3 2001-12-24 2007-02-28 23:59:59.
void bind(DataStore& ds) {
    // Every expected order below assumes these five rows, in id order 1 to 5, as the starting
    // state.
    ASSERT_TRUE(ds.set_dataobject("t_ds_rows"));
    ASSERT_EQ(ds.row_count(), 5);
}

// ---- sort -----------------------------------------------------------------------

TEST(DataStoreSort, Keys) {
    struct Case {
        const char* keys;
        std::vector<long> order;
    };
    // Example: "score A" puts id 2 (null) first, then 5 (-3), 3 (2.5), then 1 and 4, which both
    // have 10 and keep their starting order.
    const Case cases[] = {
        {"name A", {4, 2, 5, 1, 3}},  // null first, then bytes: "Alice" < "Bob" < "bob"
        {"name d", {3, 1, 5, 2, 4}},
        {"name", {4, 2, 5, 1, 3}},    // no direction: ascending
        {"score A", {2, 5, 3, 1, 4}}, // numerically; equal keys keep their order
        {"score D, id D", {4, 1, 3, 5, 2}},
        {"born a, id d", {3, 2, 4, 1, 5}},
        {"seen D", {5, 1, 2, 3, 4}},
        {"cf_rank A", {1, 4, 3, 2, 5}},
        {"if(isnull(name), '', lower(name)) A, id D", {4, 2, 5, 1, 3}},
        {"#2 D", {3, 1, 5, 2, 4}},
        {"", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case uses a fresh DataStore, because ties keep their order and so depend on the
        // 1..5 order of a fresh bind.
        DataStore ds;
        bind(ds);
        ASSERT_EQ(ds.set_sort(c.keys), 1);
        ASSERT_EQ(ds.sort(), 1);
        EXPECT_EQ(ids(ds), c.order);
    }
}

TEST(DataStoreSort, BadKeysChangeNothing) {
    // Each string is rejected by set_sort with -1, and the sort already in the definition is kept.
    for (const char* keys : {"name X", "name A,", ",", "#0", "#6 A", "#x", "(name A", "name A D"}) {
        SCOPED_TRACE(keys);
        DataStore ds;
        bind(ds);
        ASSERT_EQ(ds.set_sort("id D"), 1);
        EXPECT_EQ(ds.set_sort(keys), -1);
        EXPECT_EQ(ds.definition()->sort, "id D");
    }
    // A name that only fails when rows are evaluated.
    DataStore ds;
    bind(ds);
    // set_sort only checks syntax, so an unknown column is accepted here and fails later in
    // sort(), which returns -1 and leaves the rows unmoved.
    ASSERT_EQ(ds.set_sort("no_such A"), 1);
    EXPECT_EQ(ds.sort(), -1);
    EXPECT_EQ(ids(ds), (std::vector<long>{1, 2, 3, 4, 5}));
}

TEST(DataStoreSort, RowsKeepTheirStatuses) {
    DataStore ds;
    bind(ds);
    // Editing row 5 and then sorting by id D moves it to row 1. Its DataModified status moves with
    // it, and the true argument reads the value from before the edit, "Bob".
    ASSERT_EQ(ds.set_item(5, "name", Value("zed")), 1);
    ASSERT_EQ(ds.set_sort("id D"), 1);
    ASSERT_EQ(ds.sort(), 1);
    EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), RowStatus::DataModified);
    EXPECT_EQ(ds.get_item(1, "name", Buffer::Primary, true), Value("Bob"));
    EXPECT_EQ(ds.get_item_status(2, 0, Buffer::Primary), RowStatus::NotModified);
}

// ---- filter ---------------------------------------------------------------------

TEST(DataStoreFilter, MovesRowsBetweenBuffers) {
    struct Step {
        const char* expr;
        std::vector<long> primary, filtered;
    };
    // Each step filters the result of the one before.
    const Step steps[] = {
        {"score > 5", {1, 4}, {2, 3, 5}},  // null is not true
        {"id >= 4", {4, 5}, {1, 2, 3}},
        {"id <= 2", {1, 2}, {4, 5, 3}},
        {"isnull(born)", {3}, {1, 2, 4, 5}},
        {"", {3, 1, 2, 4, 5}, {}},         // everything comes back
    };
    DataStore ds;
    bind(ds);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.expr);
        ASSERT_EQ(ds.set_filter(s.expr), 1);
        ASSERT_EQ(ds.filter(), 1);
        EXPECT_EQ(ids(ds), s.primary);
        EXPECT_EQ(ids(ds, Buffer::Filter), s.filtered);
    }
}

TEST(DataStoreFilter, FilteredRowsKeepStatusAndCurrentRowStaysValid) {
    DataStore ds;
    bind(ds);
    ASSERT_EQ(ds.set_item(5, "score", Value(1)), 1);
    // Row 5, id 5, is current. After "id < 3" only two rows remain, so the current row becomes 2.
    // The edited row is now third in the filter buffer, still DataModified.
    ASSERT_EQ(ds.set_row(5), 1);
    ASSERT_EQ(ds.set_filter("id < 3"), 1);
    ASSERT_EQ(ds.filter(), 1);
    EXPECT_EQ(ds.get_row(), 2);
    EXPECT_EQ(ds.get_item_status(3, 0, Buffer::Filter), RowStatus::DataModified);
    ASSERT_EQ(ds.set_filter("id > 99"), 1);
    ASSERT_EQ(ds.filter(), 1);
    EXPECT_EQ(ds.row_count(), 0);
    // With no rows left in primary, the current row is 0.
    EXPECT_EQ(ds.get_row(), 0);
}

TEST(DataStoreFilter, BadExpressionsChangeNothing) {
    DataStore ds;
    bind(ds);
    ASSERT_EQ(ds.set_filter("id > 3"), 1);
    // A syntax error is rejected at once and the earlier filter text stays.
    EXPECT_EQ(ds.set_filter("id >"), -1);
    EXPECT_EQ(ds.definition()->filter, "id > 3");
    ASSERT_EQ(ds.set_filter("no_such = 1"), 1);
    // An unknown name fails only in filter(), which returns -1 and moves no row.
    EXPECT_EQ(ds.filter(), -1);
    EXPECT_EQ(ds.row_count(), 5);
    EXPECT_EQ(ds.filtered_count(), 0);
}

// ---- find -----------------------------------------------------------------------

TEST(DataStoreFind, Ranges) {
    struct Case {
        const char* expr;
        long start, end, want;
    };
    // find returns the first matching row, scanning from start toward end and going backwards when
    // start > end. It returns 0 when nothing matches. Example: 99..0 is clipped to 5..1 and checks
    // row 5 (score -3), then row 4 (score 10), giving 4.
    const Case cases[] = {
        {"score = 10", 1, 5, 1},
        {"score = 10", 2, 5, 4},
        {"score = 10", 5, 1, 4},   // backwards
        {"score = 10", 3, 2, 0},
        {"score = 10", 0, 99, 1},  // the range is clipped to the rows
        {"score = 10", 99, 0, 4},
        {"score = 10", 6, 9, 0},
        {"isnull(score)", 1, 5, 2},
        {"getrow() = 3", 1, 5, 3},
        {"id = 42", 1, 5, 0},
    };
    DataStore ds;
    bind(ds);
    for (const Case& c : cases)
        EXPECT_EQ(ds.find(c.expr, c.start, c.end), c.want)
            << c.expr << " " << c.start << ".." << c.end;
    // An incomplete expression, an unknown name or an empty expression gives a negative result
    // rather than 0.
    EXPECT_LT(ds.find("score >", 1, 5), 0);
    EXPECT_LT(ds.find("no_such = 1", 1, 5), 0);
    EXPECT_LT(ds.find("", 1, 5), 0);
}

// ---- import ---------------------------------------------------------------------

TEST(DataStoreImport, RowsAreNewAndChanged) {
    DataStore ds;
    bind(ds);
    ASSERT_EQ(ds.reset(), 1);
    // Rows may end with CRLF or LF. Empty fields become null, and the sixth field "extra" goes
    // beyond the five columns and is dropped.
    const long n = ds.import_string(
        "7\tzed\t1.5\t2006-08-23\t2006-08-23 14:05:09\r\n8\tyan\t\t\t\textra\n");
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ids(ds), (std::vector<long>{7, 8}));
    EXPECT_EQ(ds.get_row(), 1);
    EXPECT_EQ(ds.get_item(1, "score"), Value(1.5));
    EXPECT_EQ(ds.get_item(1, "born"), Value(Date{2006, 8, 23}));
    EXPECT_EQ(ds.get_item(1, "seen"), Value(DateTime{{2006, 8, 23}, {14, 5, 9, 0}}));
    EXPECT_EQ(ds.get_item(2, "name"), Value("yan"));
    EXPECT_TRUE(ds.get_item(2, "score")->is_null());
    for (long r = 1; r <= 2; ++r) {
        // Imported rows count as new and modified, and each imported column is marked
        // DataModified.
        EXPECT_EQ(ds.get_item_status(r, 0, Buffer::Primary), RowStatus::NewModified);
        EXPECT_EQ(ds.get_item_status(r, 2, Buffer::Primary), RowStatus::DataModified);
    }
    EXPECT_EQ(ds.modified_count(), 2);
}

TEST(DataStoreImport, RowAndColumnRanges) {
    const char* text = "1\ta\t10\n2\tb\t20\n3\tc\t30\n";
    struct Case {
        long first_row, last_row;
        int first_col, last_col, dw_first_col;
        long want;
        std::vector<std::string> cells;  // id/name/score of each imported row
    };
    const Case cases[] = {
        {1, -1, 1, -1, 1, 3, {"1/a/10", "2/b/20", "3/c/30"}},
        {2, 2, 1, -1, 1, 1, {"2/b/20"}},
        {2, 99, 1, -1, 1, 2, {"2/b/20", "3/c/30"}},
        {1, 1, 2, 3, 2, 1, {"/a/10"}},   // fields 2..3 into columns 2..3
        {1, 1, 3, 3, 1, 1, {"10//"}},
        {0, -1, 1, -1, 1, -1, {}},
        {4, -1, 1, -1, 1, -1, {}},
        {2, 1, 1, -1, 1, -1, {}},
        {1, -1, 0, -1, 1, -1, {}},
        {1, -1, 2, 1, 1, -1, {}},
        {1, -1, 1, -1, 0, -1, {}},
        {1, -1, 1, -1, 6, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first_row << " " << c.last_row << " " << c.first_col
                                        << " " << c.last_col << " " << c.dw_first_col);
        DataStore ds;
        bind(ds);
        ASSERT_EQ(ds.reset(), 1);
        EXPECT_EQ(ds.import_string(text, c.first_row, c.last_row, c.first_col, c.last_col,
                                   c.dw_first_col),
                  c.want);
        std::vector<std::string> cells;
        for (long r = 1; r <= ds.row_count(); ++r)
            cells.push_back(ds.get_item(r, 1)->to_text() + "/" + ds.get_item(r, 2)->to_text() +
                            "/" + ds.get_item(r, 3)->to_text());
        EXPECT_EQ(cells, c.cells);
    }
}

TEST(DataStoreImport, BadValueImportsNothing) {
    DataStore ds;
    bind(ds);
    // One bad value fails the whole import with -4. Here the valid first row "6 ok 1" is not kept
    // either, as the count of 5 below shows. The same happens for an impossible date such as
    // February 30.
    EXPECT_EQ(ds.import_string("6\tok\t1\n7\tbad\tnot a number\n"), -4);
    EXPECT_EQ(ds.import_string("6\tok\t1\t2006-02-30\n"), -4);
    EXPECT_EQ(ds.import_string("1\ta\n", 1, 1, 1, 2, 2), -4) << "\"a\" lands in the score";
    EXPECT_EQ(ds.row_count(), 5);
    // Empty text gives -1, and a DataStore with no dataobject gives -3.
    EXPECT_EQ(ds.import_string(""), -1);
    DataStore unbound;
    EXPECT_EQ(unbound.import_string("1\n"), -3);
}

// ---- export ---------------------------------------------------------------------

constexpr const char* kExportSyntax = R"toml(
[table]
select = "SELECT t.id, t.txt, t.day FROM export_src t"

[[column]]
name = "id"
type = "long"
dbname = "export_src.id"

[[column]]
name = "txt"
type = "char(40)"
dbname = "export_src.txt"

[[column]]
name = "day"
type = "date"

[data]
rows = [[1, "a,b \"q\"", 2006-08-23], [2, "O'Brien <b>&", ""]]
)toml";

TEST(DataStoreExport, Formats) {
    DataStore ds;
    // create takes the TOML syntax and returns an empty string on success.
    ASSERT_EQ(ds.create(kExportSyntax), "");
    struct Case {
        const char* type;
        bool headings;
        std::string want;
    };
    // The type name is case-insensitive. CSV quotes a field containing a comma or quote and
    // doubles the quotes. HTML escapes quotes, apostrophes, angle brackets and ampersands.
    // SQLINSERT takes its table from the dbname prefix, doubles single quotes, writes the empty
    // day as NULL and writes no heading line. EXCEL and PSREPORT give an empty string.
    const Case cases[] = {
        {"TEXT", true, "id\ttxt\tday\r\n1\ta,b \"q\"\t2006-08-23\r\n2\tO'Brien <b>&\t\r\n"},
        {"text", false, "1\ta,b \"q\"\t2006-08-23\r\n2\tO'Brien <b>&\t\r\n"},
        {"CSV", true, "id,txt,day\r\n1,\"a,b \"\"q\"\"\",2006-08-23\r\n2,O'Brien <b>&,\r\n"},
        {"HTMLTABLE", true,
         "<table>\n<tr><th>id</th><th>txt</th><th>day</th></tr>\n"
         "<tr><td>1</td><td>a,b &quot;q&quot;</td><td>2006-08-23</td></tr>\n"
         "<tr><td>2</td><td>O&#39;Brien &lt;b&gt;&amp;</td><td></td></tr>\n</table>\n"},
        {"SQLINSERT", true,
         "INSERT INTO export_src (id, txt, day) VALUES (1, 'a,b \"q\"', '2006-08-23');\r\n"
         "INSERT INTO export_src (id, txt, day) VALUES (2, 'O''Brien <b>&', NULL);\r\n"},
        {"EXCEL", true, ""},
        {"PSREPORT", true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ds.save_as_text(c.type, c.headings), c.want) << c.type;
}

TEST(DataStoreExport, SqlInsertUsesTheUpdateTable) {
    DataStore ds;
    bind(ds);
    // Only the first statement is compared: it lists all five columns of t_ds_rows, and the
    // date-time keeps its seconds.
    const std::string sql = ds.save_as_text("sqlinsert", false);
    EXPECT_EQ(sql.substr(0, sql.find("\r\n")),
              "INSERT INTO ds_people (id, name, score, born, seen) VALUES "
              "(1, 'bob', 10, '1990-05-01', '2006-08-23 14:05:09');");
}

TEST(DataStoreExport, SaveAsWritesTheFile) {
    DataStore ds;
    bind(ds);
    const std::string path = testing::TempDir() + "datastore_io_test_save_as.csv";
    ASSERT_EQ(ds.save_as(path, "CSV", true), 1);
    // The file is read in binary mode so its CRLF line ends are compared byte for byte with
    // save_as_text.
    std::ifstream f(path, std::ios::binary);
    std::stringstream content;
    content << f.rdbuf();
    EXPECT_EQ(content.str(), ds.save_as_text("CSV", true));
    std::remove(path.c_str());

    // An unknown type, a directory that does not exist and an unbound DataStore each return -1.
    EXPECT_EQ(ds.save_as(path, "EXCEL5", true), -1);
    EXPECT_EQ(ds.save_as(testing::TempDir() + "no/such/dir/file.txt", "TEXT", false), -1);
    DataStore unbound;
    EXPECT_EQ(unbound.save_as(path, "TEXT", false), -1);
}

TEST(DataStoreExport, TextReadsBackThroughImport) {
    DataStore ds;
    bind(ds);
    const std::string text = ds.save_as_text("TEXT", false);
    DataStore copy;
    bind(copy);
    ASSERT_EQ(copy.reset(), 1);
    // TEXT without headings reads back as five rows that export to the same text, keeping the
    // seconds of the date-time and the 2.5 score.
    ASSERT_EQ(copy.import_string(text), 5);
    EXPECT_EQ(copy.save_as_text("TEXT", false), text);
    EXPECT_EQ(copy.get_item(5, "seen"), ds.get_item(5, "seen"));
    EXPECT_EQ(copy.get_item(3, "score"), Value(2.5));
}

}  // namespace
