// Paged retrieval of a read-only list: only a count is retrieved, each page
// shown reads its own rows (from the far end when nearer), and the pages
// together hold the rows of the unpaged list in its order, on both
// databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html_test_util.h"
#include "platform/dw/datastore.h"
#include "sql_events.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::dw::DataStore;

constexpr int kRows = 17;

class PagedRetrieve : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        hdtest::use_private_secret();
        db().exec("CREATE TABLE t_paged (item_no INTEGER NOT NULL PRIMARY KEY, grp INTEGER, label VARCHAR(20))");
        for (int i = 1; i <= kRows; ++i) {
            // Groups repeat and some are NULL, so the key decides ties.
            const Value grp = i % 5 == 0 ? Value() : Value(i % 4);
            std::vector<Param> p{Param(Value(i)), Param(grp), Param(Value("item " + std::to_string(i)))};
            ASSERT_EQ(trans().execute("INSERT INTO t_paged (item_no, grp, label) VALUES (?, ?, ?)", p), 0)
                << trans().sqlerrtext;
        }
    }

    void bind(DataStore& ds, const char* name) {
        ASSERT_TRUE(ds.set_dataobject(name));
        ASSERT_EQ(ds.set_trans_object(&trans()), 1);
    }

    // item_no of the rows 'from' to 'to' as the DataStore holds them.
    static std::string items(DataStore& ds, long from, long to) {
        std::string out;
        for (long r = from; r <= to; ++r) {
            auto v = ds.get_item(r, "item_no");
            out += (r > from ? "," : "") + (v && !v->is_null() ? v->to_text() : std::string("~"));
        }
        return out;
    }
};

TEST_P(PagedRetrieve, EveryPageHoldsTheRowsOfTheUnpagedList) {
    DataStore all;
    bind(all, "t_paged_list_all");
    const std::vector<Param> args{Param(Value(1))};
    const long total = all.retrieve(args);
    ASSERT_GT(total, 10);
    EXPECT_FALSE(all.paged());

    DataStore paged;
    bind(paged, "t_paged_list");
    hdtest::SqlEvents ev;
    paged.set_events(&ev);
    ASSERT_TRUE(paged.paged());
    ASSERT_EQ(paged.retrieve(args), total);
    EXPECT_EQ(paged.row_count(), total);
    EXPECT_FALSE(paged.get_item(1, "item_no")) << "nothing is read before a page is shown";
    // Each page by moving through the list with the browser's Next, then
    // back again with Prior: pages near the end are read backwards.
    std::string ctx = hdtest::context_of(paged.generate_html());
    EXPECT_EQ(items(paged, 1, 3), items(all, 1, 3));
    long first = 1;
    for (long page = 2; first + 3 <= total; ++page) {
        ASSERT_EQ(paged.set_html_action("PageNext", ctx), 1);
        first += 3;
        const std::string html = paged.generate_html();
        ctx = hdtest::context_of(html);
        const long last = std::min(first + 2, total);
        EXPECT_EQ(items(paged, first, last), items(all, first, last)) << "page " << page;
        EXPECT_FALSE(paged.get_item(first - 1, "item_no")) << "only the page is held";
        EXPECT_NE(html.find("data-dwrow=\"" + std::to_string(first) + "\""), std::string::npos);
    }
    while (first > 1) {
        ASSERT_EQ(paged.set_html_action("PagePrior", ctx), 1);
        first -= 3;
        ctx = hdtest::context_of(paged.generate_html());
        EXPECT_EQ(items(paged, first, first + 2), items(all, first, first + 2)) << "back at " << first;
    }
    EXPECT_TRUE(ev.errors.empty()) << ev.errors[0].text;
}

TEST_P(PagedRetrieve, CountStatementAndChangesOfTheRows) {
    DataStore paged;
    bind(paged, "t_paged_list");
    // A count of its own (a page may know a cheaper one).
    ASSERT_EQ(paged.modify("DataWindow.Retrieve.Count='SELECT COUNT(*) FROM t_paged WHERE item_no <= 4'"), "");
    const std::vector<Param> args{Param(Value(1))};
    EXPECT_EQ(paged.retrieve(args), 4);
    paged.generate_html();
    EXPECT_EQ(paged.row_count(), 4);
    // An empty list reads nothing when it is shown.
    ASSERT_EQ(paged.modify("DataWindow.Retrieve.Count=''"), "");
    const std::vector<Param> none{Param(Value(99))};
    const long nulls = paged.retrieve(none);
    EXPECT_EQ(nulls, 3) << "only the rows without a group";
    // Inserting a row ends the paging: the rows held are the list.
    paged.generate_html();
    ASSERT_EQ(paged.insert_row(0), 4);
    EXPECT_EQ(paged.row_count(), 4);
    EXPECT_TRUE(paged.get_item(1, "item_no"));
}

TEST_P(PagedRetrieve, AFailedPageIsAnEmptyList) {
    DataStore paged;
    bind(paged, "t_paged_list");
    hdtest::SqlEvents ev;
    paged.set_events(&ev);
    const std::vector<Param> args{Param(Value(1))};
    ASSERT_GT(paged.retrieve(args), 0);
    db().exec("DROP TABLE t_paged");
    const std::string html = paged.generate_html();
    EXPECT_EQ(paged.row_count(), 0);
    EXPECT_EQ(html.find("data-dwrow=\"1\""), std::string::npos);
    EXPECT_FALSE(ev.errors.empty());
}

// Rows deleted between the list's count and its page's read: the page shows
// the rows it read and no empty row, whether the page is read by offset or
// its rows were picked elsewhere (a window of keys, as the searches' sets
// give it).
TEST_P(PagedRetrieve, RowsGoneSinceTheCountAreNotShownEmpty) {
    const bool pg = GetParam() == std::string("postgres");
    auto detail_rows = [](const std::string& html) {
        size_t n = 0;
        for (size_t at = html.find("dwBand dw_detail"); at != std::string::npos; at = html.find("dwBand dw_detail", at + 1))
            ++n;
        return n;
    };
    const std::vector<Param> args{Param(Value(0))};
    DataStore paged;
    bind(paged, "t_paged_list");
    ASSERT_EQ(paged.retrieve(args), kRows);
    // The first page is read forwards: two rows are left of the three asked.
    db().exec("DELETE FROM t_paged WHERE item_no > 2");
    const std::string first = paged.generate_html();
    EXPECT_EQ(detail_rows(first), 2u);
    EXPECT_EQ(first.find("data-dwrow=\"3\""), std::string::npos);
    for (int i = 3; i <= kRows; ++i)
        db().exec("INSERT INTO t_paged (item_no, grp, label) VALUES (" + std::to_string(i) + ", 1, 'again')");

    // Keys picked for each window; one of them deleted since the count.
    DataStore picked;
    bind(picked, "t_paged_list");
    const std::string among = pg ? "SELECT CAST(w.value AS INTEGER) FROM json_array_elements_text(CAST(:w AS json)) w(value)"
                                 : "SELECT w.value FROM json_each(:w) w";
    ASSERT_EQ(picked.set_select("SELECT t_paged.item_no, t_paged.grp, t_paged.label FROM t_paged WHERE t_paged.item_no "
                                "IN (" + among + ") ORDER BY t_paged.item_no"),
              1);
    picked.set_window_rows([](long first, long last) {
        std::string keys = "[";
        for (long r = first; r <= last; ++r) keys += (r > first ? "," : "") + std::to_string(r + 3);
        return std::vector<Param>{Param("w", Value(keys + "]"))};
    });
    ASSERT_EQ(picked.modify("DataWindow.Retrieve.Count='SELECT 9 FROM t_paged WHERE item_no = 1'"), "");
    ASSERT_EQ(picked.retrieve(std::vector<Param>{Param(Value(0)), Param("w", Value("[]"))}), 9);
    db().exec("DELETE FROM t_paged WHERE item_no = 5");
    const std::string html = picked.generate_html();
    EXPECT_EQ(detail_rows(html), 2u) << "rows 4 and 6 of the window 4, 5, 6";
    EXPECT_EQ(items(picked, 1, 2), "4,6");
}

HD_INSTANTIATE_DB_TEST(PagedRetrieve);

}  // namespace
