// Keyed paging of a paged list: Next and Prior read from the key of the row
// at the edge of the page shown, and show exactly the rows an offset would
// (ties in the order column, null dates, either direction, a WHERE with OR);
// a list that changed in between, a statement that cannot be keyed and keys
// that are not this server's fall back to the offset, on both databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "html_test_util.h"
#include "platform/db/keyset.h"
#include "platform/dw/datastore.h"
#include "platform/dw/html/html_internal.h"
#include "platform/dw/modify_parser.h"
#include "test_db.h"

namespace {

using platform::DateTime;
using platform::Value;
using platform::db::Param;
using platform::dw::DataStore;

constexpr long kSize = 3;
constexpr int kRows = 20;

const char* const kSelectHead =
    "SELECT t_keyed.item_no, t_keyed.logged, t_keyed.label FROM t_keyed "
    "WHERE t_keyed.item_no >= :al_min OR t_keyed.label = 'always' ";

// Dates in groups of three (ties), every seventh null, two with a fraction.
Value logged_of(int i) {
    if (i % 7 == 0) return Value();
    DateTime d{{2024, 3, 1 + i / 3}, {9, 30, 0, 0}};
    if (i == 10 || i == 11) d.time.microsecond = 250000;
    return Value(d);
}

class KeyedPaging : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        hdtest::use_private_secret();
        db().exec("CREATE TABLE t_keyed (item_no INTEGER NOT NULL PRIMARY KEY, logged TIMESTAMP, label VARCHAR(20))");
        for (int i = 1; i <= kRows; ++i) insert(i);
    }

    void insert(int i) {
        std::vector<Param> p{Param(Value(i)), Param(logged_of(i)),
                             Param(Value(i == 1 ? std::string("always") : "item " + std::to_string(i)))};
        ASSERT_EQ(trans().execute("INSERT INTO t_keyed (item_no, logged, label) VALUES (?, ?, ?)", p), 0)
            << trans().sqlerrtext;
    }

    void bind(DataStore& ds, const char* name, const std::string& select) {
        ASSERT_TRUE(ds.set_dataobject(name));
        ASSERT_EQ(ds.set_trans_object(&trans()), 1);
        if (!select.empty()) {
            ASSERT_EQ(ds.modify("DataWindow.Table.Select='" + platform::dw::modify_quoted(select) + "'"), "");
        }
    }

    // The whole list as the unpaged statement reads it.
    std::vector<long> whole_list(const std::string& select) {
        DataStore all;
        bind(all, "t_keyed_list_all", select);
        const long n = all.retrieve(args);
        std::vector<long> out;
        for (long r = 1; r <= n; ++r) out.push_back(static_cast<long>(all.get_item(r, "item_no")->num()));
        return out;
    }

    static std::vector<long> shown(DataStore& ds, long first) {
        std::vector<long> out;
        for (long r = first; r <= std::min(ds.row_count(), first + kSize - 1); ++r) {
            auto v = ds.get_item(r, "item_no");
            out.push_back(v && !v->is_null() ? static_cast<long>(v->num()) : -1);
        }
        return out;
    }

    static std::vector<long> slice(const std::vector<long>& list, size_t from) {
        std::vector<long> out;
        for (size_t i = from; i < list.size() && i < from + kSize; ++i) out.push_back(list[i]);
        return out;
    }

    // True when the page's context carries the keys of its edge rows.
    static bool keyed(const std::string& ctx) {
        platform::dw::ContextState cs;
        std::string error;
        return platform::dw::open_context(ctx, cs, error) && !cs.first_key.empty();
    }

    // A request of the page: a fresh DataStore retrieves, applies the posted
    // action and generates, as the list pages do. The new context in ctx.
    // With reuse, the count is offered the posted context first, as the call
    // lists do.
    long request(DataStore& ds, const std::string& select, const char* action, std::string& ctx,
                 bool reuse = false, const std::vector<Param>& with = {Param(Value(3))}) {
        bind(ds, "t_keyed_list", select);
        if (reuse) ds.reuse_paged_count(action, ctx);
        EXPECT_GE(ds.retrieve(with), 0);
        if (*action) {
            EXPECT_EQ(ds.set_html_action(action, ctx), 1) << ds.html_action_error();
        }
        const std::string html = ds.generate_html();
        ctx = hdtest::context_of(html);
        return platform::dw::HtmlAccess::state(ds).first_row;
    }

    const std::vector<Param> args{Param(Value(3))};
};

struct StatementCase {
    const char* name;
    std::string order;  // after kSelectHead
    bool keyed;
};

TEST_P(KeyedPaging, NextAndPriorShowTheRowsOfTheOffset) {
    const std::vector<StatementCase> cases = {
        {"as defined", "", true},
        {"descending", "ORDER BY t_keyed.logged DESC, t_keyed.item_no DESC", true},
        {"ascending, nulls first", "ORDER BY t_keyed.logged ASC, t_keyed.item_no ASC", true},
        {"no direction written", "ORDER BY t_keyed.logged, t_keyed.item_no", true},
        {"mixed directions: offset", "ORDER BY t_keyed.logged DESC, t_keyed.item_no ASC", false},
        {"three items: offset", "ORDER BY t_keyed.logged DESC, t_keyed.label, t_keyed.item_no DESC", false},
    };
    for (const StatementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string select = c.order.empty() ? "" : kSelectHead + c.order;
        const std::vector<long> list = whole_list(select);
        ASSERT_EQ(list.size(), size_t(kRows - 1));
        std::string ctx;
        DataStore first;
        request(first, select, "", ctx);
        EXPECT_EQ(shown(first, 1), slice(list, 0));
        EXPECT_EQ(keyed(ctx), c.keyed);
        // Forwards to the last page, then back to the first, each request a
        // new DataStore over the context of the one before.
        long at = 1;
        for (const char* action : {"PageNext", "PagePrior"}) {
            for (int step = 0; step < 8; ++step) {
                DataStore ds;
                const long want = std::clamp(at + (action[4] == 'N' ? kSize : -kSize), 1L,
                                             ((long(list.size()) - 1) / kSize) * kSize + 1);
                at = request(ds, select, action, ctx);
                ASSERT_EQ(at, want) << action << " step " << step;
                EXPECT_EQ(shown(ds, at), slice(list, size_t(at - 1))) << action << " to row " << at;
                EXPECT_EQ(keyed(ctx), c.keyed);
            }
        }
    }
}

struct ChangeCase {
    const char* name;
    std::vector<int> inserts;             // items added between the two requests
    std::vector<std::string> statements;  // then run
    bool count_changes;
};

// Where an item stands in the list's order (the list is descending).
std::pair<int, int> order_key(long item) {
    const int i = static_cast<int>(item);
    return {i % 7 == 0 ? -1 : (1 + i / 3) * 10 + (i == 10 || i == 11 ? 1 : 0), i};
}

// After page 2 (rows 4-6) is shown the list changes; Next shows the rows an
// offset shows when the count moved, and otherwise the rows after the last
// one shown (what an offset shows when nothing moved).
TEST_P(KeyedPaging, ChangesBetweenTwoRequests) {
    const std::vector<ChangeCase> cases = {
        {"nothing", {}, {}, false},
        {"a row inserted before", {21}, {}, true},
        {"a row deleted before", {}, {"DELETE FROM t_keyed WHERE item_no = 19"}, true},
        {"one deleted before, one come after",
         {}, {"DELETE FROM t_keyed WHERE item_no = 19", "UPDATE t_keyed SET label = 'always' WHERE item_no = 2"}, false},
        {"one inserted before, one deleted after", {21}, {"DELETE FROM t_keyed WHERE item_no = 13"}, false},
        {"the last row shown deleted, one come after",
         {}, {"DELETE FROM t_keyed WHERE item_no = 15", "UPDATE t_keyed SET label = 'always' WHERE item_no = 2"}, false},
        {"every row after deleted", {}, {"DELETE FROM t_keyed WHERE item_no < 14"}, true},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM t_keyed");
        for (int i = 1; i <= kRows; ++i) insert(i);
        std::string ctx;
        {
            DataStore one, two;
            request(one, "", "", ctx);
            ASSERT_EQ(request(two, "", "PageNext", ctx), 4);
        }
        const std::vector<long> before = whole_list("");
        const long last_shown = before[5];
        for (int i : c.inserts) insert(i);
        for (const std::string& sql : c.statements) db().exec(sql);
        const std::vector<long> after = whole_list("");
        ASSERT_EQ(after.size() != before.size(), c.count_changes);
        DataStore ds;
        const long at = request(ds, "", "PageNext", ctx);
        std::vector<long> want;
        if (c.count_changes) {
            EXPECT_EQ(at, std::min(7L, ((long(after.size()) - 1) / kSize) * kSize + 1));
            want = slice(after, size_t(at - 1));
        } else {
            EXPECT_EQ(at, 7);
            for (long item : after)
                if (order_key(item) < order_key(last_shown) && want.size() < size_t(kSize)) want.push_back(item);
        }
        EXPECT_EQ(shown(ds, at), want);
    }
}

// A list that takes its count from the posted context: Next and Prior show
// the count of the first page (here one too few, since a row came in
// between, which proves no count ran), for the same statement and values
// only; anything else counts again.
TEST_P(KeyedPaging, NextAndPriorKeepTheCountOfTheSameList) {
    struct Case {
        const char* name;
        const char* action;
        std::vector<Param> with;
        bool other_key;  // the context resealed with another list's count key
        bool kept;
    } cases[] = {
        {"Next, same list", "PageNext", {Param(Value(3))}, false, true},
        {"Prior, same list", "PagePrior", {Param(Value(3))}, false, true},
        {"another value bound", "PageNext", {Param(Value(2))}, false, false},
        {"no action", "", {Param(Value(3))}, false, false},
        {"a count key of another list", "PageNext", {Param(Value(3))}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM t_keyed");
        for (int i = 1; i <= kRows; ++i) insert(i);
        std::string ctx;
        {
            DataStore one, two;
            request(one, "", "", ctx);
            ASSERT_EQ(request(two, "", "PageNext", ctx, true), 4);
            ASSERT_EQ(two.row_count(), kRows - 1) << "a first kept count is the one counted";
        }
        if (c.other_key) {
            platform::dw::ContextState cs;
            std::string error;
            ASSERT_TRUE(platform::dw::open_context(ctx, cs, error)) << error;
            cs.count_key = std::string(32, '0');
            ctx = platform::dw::seal_context(cs);
        }
        insert(kRows + 1);
        const long counted = long(whole_list("").size());
        DataStore ds;
        request(ds, "", c.action, ctx, true, c.with);
        if (c.kept) {
            EXPECT_EQ(ds.row_count(), kRows - 1);
            const bool next = c.action[4] == 'N';
            EXPECT_EQ(shown(ds, next ? 7 : 1), slice(whole_list(""), next ? 6 : 0))
                << "the rows after (before) the page shown";
        } else if (c.with[0].value == Value(3)) {
            EXPECT_EQ(ds.row_count(), counted);
        } else {
            EXPECT_NE(ds.row_count(), kRows - 1);
        }
    }
}

// Keys in a sealed context are only ever bound: values no page of this
// server would carry change nothing and show a page of the list.
TEST_P(KeyedPaging, StrangeKeysAreBoundValues) {
    const std::vector<std::vector<Value>> anchors = {
        {Value("x'); DROP TABLE t_keyed; --"), Value("1 OR 1=1")},
        {Value(), Value("5) OR (1=1")},
        {Value(12.5), Value(-1)},
        {Value("2024-03-04 09:30:00"), Value()},
    };
    const std::vector<long> list = whole_list("");
    for (const std::vector<Value>& anchor : anchors) {
        std::string ctx;
        DataStore one;
        request(one, "", "", ctx);
        platform::dw::ContextState cs;
        std::string error;
        ASSERT_TRUE(platform::dw::open_context(ctx, cs, error)) << error;
        cs.last_key = anchor;
        cs.first_key = anchor;
        ctx = platform::dw::seal_context(cs);
        DataStore ds;
        const long at = request(ds, "", "PageNext", ctx);
        ASSERT_EQ(at, 4);
        const std::vector<long> page = shown(ds, 4);
        EXPECT_EQ(page.size(), size_t(kSize));
        for (long item : page) EXPECT_NE(std::find(list.begin(), list.end(), item), list.end());
    }
    EXPECT_EQ(whole_list("").size(), list.size());
}

// The statements a keyed list runs, as the database layer writes them.
TEST(KeysetSelect, WhichStatementsCanBeKeyed) {
    struct Case {
        const char* sql;
        bool keyed;
    };
    const Case cases[] = {
        {"SELECT a.x FROM a ORDER BY a.d DESC, a.k DESC", true},
        {"SELECT a.x FROM a WHERE a.y = (SELECT MAX(y) FROM b ORDER BY y) ORDER BY a.d, a.k", true},
        {"SELECT a.x FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} ORDER BY a.d ASC, a.k ASC", true},
        {"SELECT a.x FROM a ORDER BY a.d DESC", false},
        {"SELECT a.x FROM a ORDER BY a.d DESC, a.k ASC", false},
        {"SELECT a.x FROM a ORDER BY a.d DESC NULLS FIRST, a.k DESC", false},
        {"SELECT a.x FROM a ORDER BY lower(a.d), a.k", false},
        {"SELECT a.x FROM a ORDER BY 1, 2", false},
        {"SELECT DISTINCT a.x FROM a ORDER BY a.d, a.k", false},
        {"SELECT a.x FROM a GROUP BY a.x ORDER BY a.d, a.k", false},
        {"SELECT a.x FROM a UNION SELECT b.x FROM b ORDER BY d, k", false},
        {"SELECT a.x FROM a ORDER BY a.d, a.k LIMIT 5", false},
        {"SELECT a.x FROM a", false},
        {"SELECT a.x FROM a ORDER BY a.d, a.k,", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::db::KeysetSelect::parse(c.sql).has_value(), c.keyed) << c.sql;

    const auto k = platform::db::KeysetSelect::parse("SELECT a.x FROM a WHERE a.y = 1 OR a.z = 2 ORDER BY a.d DESC, a.k DESC");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->seek(false, false).first,
              "SELECT a.d AS hd_key_1, a.k AS hd_key_2, a.x FROM a  WHERE ( a.y = 1 OR a.z = 2 ) AND "
              "(a.d, a.k) < (:hd_seek_1, :hd_seek_2) ORDER BY a.d DESC, a.k DESC LIMIT :hd_window_rows");
    EXPECT_NE(k->seek(false, false).rest.find(") AND a.d IS NULL ORDER BY a.d DESC"), std::string::npos);
    EXPECT_EQ(k->seek(true, false).rest, "");
    EXPECT_EQ(k->seek(false, true).rest, "");
    EXPECT_NE(k->seek(true, true).rest.find("a.d IS NOT NULL"), std::string::npos);
}

HD_INSTANTIATE_DB_TEST(KeyedPaging);

}  // namespace
