// The call lists' filter statement on both databases: every criterion alone
// and combined, on the technician lists of all calls and of open calls, each
// checked against the rows a plain reading of the calls gives (in the lists'
// order), with the date range's ends, ranges upside down and dates that are
// no dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "calls/lists/call_filter.h"
#include "calls/lists/call_filter_sets.h"
#include "calls/sets/call_sets.h"
#include "calls/sets/call_sets_panel.h"
#include "component_test_util.h"
#include "platform/dw/datastore.h"
#include "platform/dw/modify_parser.h"
#include "test_db.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Value;
using platform::db::Param;
using platform::db::Want;
using platform::dw::DataStore;

// A call as the oracle sees it.
struct Call {
    long no = 0;
    DateTime logged;
    long cust = 0, logged_by = 0, product = 0, assigned = 0, status = 0, closed = 0, group = 0, manager = 0;
};

long num(const Value& v) { return v.kind() == platform::Kind::Number ? static_cast<long>(v.num()) : 0; }

bool matches(const Call& c, const call_criteria& k, bool open_only) {
    if (open_only && c.closed != 0) return false;
    if (k.range_option == 2) {
        const DateTime from{k.date_from, {0, 0, 0, 0}};
        const DateTime upto{platform::civil_from_days(platform::days_from_civil(k.date_to) + 1), {0, 0, 0, 0}};
        if (c.logged < from || upto < c.logged) return false;
    } else if (k.range_option == 3) {
        if (c.no < k.call_from || c.no > k.call_to) return false;
    }
    auto key = [](long want, long have) { return want <= 0 || want == have; };
    return key(k.customer, c.cust) && key(k.customer_group, c.group) && key(k.logged_by, c.logged_by) &&
           key(k.account_manager, c.manager) && key(k.product, c.product) && key(k.assigned_to, c.assigned) &&
           key(k.call_status, c.status);
}

class CallFilter : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::demo_database(trans(), kNow));
        // A second account manager, and calls on the ends of a day: at its
        // midnight, a second before and a second after the next midnight, and
        // one with no product, status or assignee.
        db().exec("UPDATE CUSTOMERS SET ACCOUNT_MANAGER = 2 WHERE CUST_NO = 3");
        const struct {
            long no;
            DateTime at;
            long cust;
            bool closed;
            bool codes;
        } extra[] = {{101, {kDay, {0, 0, 0, 0}}, 1, false, true},
                     {102, {kNextDay, {0, 0, 0, 0}}, 2, true, true},
                     {103, {kNextDay, {0, 0, 1, 0}}, 3, false, true},
                     {104, {kDay, {23, 59, 59, 0}}, 2, false, false}};
        for (const auto& e : extra) {
            std::vector<Param> p{Param(Value(e.no)),     Param(Value(e.at)),
                                 Param(Value(e.cust)),   Param(Value(e.closed ? 1 : 0)),
                                 e.codes ? Param(Value(2)) : Param(Value()), e.codes ? Param(Value(3)) : Param(Value()),
                                 e.codes ? Param(Value(1)) : Param(Value()), Param(Value(1))};
            ASSERT_EQ(trans().execute("INSERT INTO LOGGED_CALLS (CALL_NO, DATE_LOGGED, CUST_NO, CALL_CLOSED, PRODUCT_NO, "
                                      "STATUS_NO, ASSIGNED_TO, LOGGED_BY) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                      p),
                      0)
                << trans().sqlerrtext;
        }
        (void)trans().query(  // a failure shows in the count checked below
            "SELECT L.CALL_NO, L.DATE_LOGGED, L.CUST_NO, L.LOGGED_BY, L.PRODUCT_NO, L.ASSIGNED_TO, L.STATUS_NO, "
            "L.CALL_CLOSED, C.GROUP_NO, C.ACCOUNT_MANAGER FROM LOGGED_CALLS L JOIN CUSTOMERS C ON L.CUST_NO = C.CUST_NO",
            {},
            std::vector<Want>{Want::Number, Want::DateTime, Want::Number, Want::Number, Want::Number, Want::Number,
                              Want::Number, Want::Number, Want::Number, Want::Number},
            [&](const std::vector<Value>& r) {
                calls_.push_back({num(r[0]), r[1].datetime(), num(r[2]), num(r[3]), num(r[4]), num(r[5]), num(r[6]),
                                  num(r[7]), num(r[8]), num(r[9])});
                return true;
            });
        ASSERT_EQ(calls_.size(), 34u);
        std::sort(calls_.begin(), calls_.end(), [](const Call& a, const Call& b) {
            return b.logged < a.logged || (!(a.logged < b.logged) && a.no > b.no);
        });
    }

    // The call numbers the list shows for the criteria, in its order.
    std::vector<long> listed(const call_criteria& k, bool open_calls) {
        DataStore ds;
        const char* name = open_calls ? "d_list_all_open_weblogged_calls_tech" : "d_list_all_weblogged_calls_tech";
        EXPECT_TRUE(ds.set_dataobject(name));
        EXPECT_EQ(ds.set_trans_object(&trans()), 1);
        EXPECT_EQ(ds.modify("DataWindow.Retrieve.Paged='no'"), "");  // every row at once
        const call_filter f = make_call_filter(k, open_calls);
        const std::string select(call_select_part(ds.describe("DataWindow.Table.Select")));
        EXPECT_EQ(ds.set_select(select + f.where + std::string(kCallOrderClause)), 1);
        std::vector<Param> args{Param(Value(1)), Param(Value(0))};
        args.insert(args.end(), f.params.begin(), f.params.end());
        const long rows = ds.retrieve(args);
        EXPECT_GE(rows, 0) << trans().sqlerrtext;
        // The paged retrieval's count counts the same rows.
        std::vector<Value> count;
        const Want number[] = {Want::Number};
        std::vector<Param> named{Param("al_user_id", Value(1)), Param("ai_timezoneoffset", Value(0))};
        named.insert(named.end(), f.params.begin(), f.params.end());
        EXPECT_GE(trans().select_into(call_count_select(k, open_calls), named, count, number), 0)
            << trans().sqlerrtext;
        EXPECT_EQ(count.empty() ? -1 : num(count[0]), rows) << "the count statement";
        std::vector<long> out;
        for (long r = 1; r <= rows; ++r) out.push_back(num(*ds.get_item(r, "call_no")));
        return out;
    }

    std::vector<long> expected(const call_criteria& k, bool open_calls) const {
        std::vector<long> out;
        for (const Call& c : calls_)
            if (matches(c, k, open_calls)) out.push_back(c.no);
        return out;
    }

    static constexpr DateTime kNow{{2024, 3, 15}, {12, 0, 0, 0}};
    static constexpr Date kDay{2024, 2, 1};
    static constexpr Date kNextDay{2024, 2, 2};
    std::vector<Call> calls_;
};

TEST_P(CallFilter, EveryCriterionAloneAndCombined) {
    const Date bad = call_args::kNoDate;
    struct Case {
        const char* what;
        call_criteria k;
        size_t at_least;  // rows the all-calls list must show, so that no case passes empty
    } cases[] = {
        {"no criteria", {}, 34},
        {"range 1 ignores dates and numbers", {1, kDay, kDay, 5, 6}, 34},
        {"date range, both ends of the day after", {2, kDay, kDay}, 3},
        {"date range over a month", {2, {2024, 1, 20}, {2024, 2, 20}}, 4},
        {"date range upside down", {2, kNextDay, kDay}, 0},
        {"dates that are no dates", {2, bad, bad}, 0},
        {"call range", {3, bad, bad, 5, 12}, 8},
        {"call range upside down", {3, bad, bad, 12, 5}, 0},
        {"call range open above", call_criteria_from({"3", "", "", "28", ""}), 7},
        {"call range open on both sides", call_criteria_from({"3", "", "", " ", " "}), 34},
        {"customer", {1, bad, bad, 0, 0, 0, 0, 2}, 10},
        {"customer group", {1, bad, bad, 0, 0, 0, 0, 0, 3}, 10},
        {"logged by", {1, bad, bad, 0, 0, 3}, 5},
        {"account manager", {1, bad, bad, 0, 0, 0, 2}, 10},
        {"product", {1, bad, bad, 0, 0, 0, 0, 0, 0, 2}, 4},
        {"assigned to", {1, bad, bad, 0, 0, 0, 0, 0, 0, 0, 2}, 5},
        {"call status", {1, bad, bad, 0, 0, 0, 0, 0, 0, 0, 0, 5}, 12},
        {"(All) and 0 add nothing", {1, bad, bad, -1, -1, -1, -1, -1, -1, -1, -1, 0}, 34},
        {"date range with customer and status", {2, {2024, 1, 1}, {2024, 3, 31}, 0, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
        {"call range with group, product and assignee", {3, bad, bad, 1, 200, 0, 0, 0, 2, 2, 0, 2}, 1},
        {"account manager and customer group (kept counts)", {1, bad, bad, 0, 0, 0, 1, 0, 1}, 0},
        {"customer with its group and manager (kept counts)", {1, bad, bad, 0, 0, 0, 1, 2, 1}, 0},
        {"account manager and call status", {1, bad, bad, 0, 0, 0, 2, 0, 0, 0, 0, 5}, 1},
        {"date range with assignee and product", {2, {2024, 1, 1}, {2024, 3, 31}, 0, 0, 0, 0, 0, 0, 2, 2}, 0},
        {"every key at once", {1, bad, bad, 0, 0, 1, 1, 1, 1, 1, 1, 1}, 0},
        {"a key no call has", {1, bad, bad, 0, 0, 0, 0, 99}, 0},
        // one criterion the calls hold, alone or with the customer's: the
        // per-value kept counts
        {"customer and call status", {1, bad, bad, 0, 0, 0, 0, 2, 0, 0, 0, 5}, 4},
        {"logged by with its customer", {1, bad, bad, 0, 0, 3, 0, 1}, 5},
        {"logged by with another customer", {1, bad, bad, 0, 0, 3, 0, 2}, 0},
        {"product with customer group", {1, bad, bad, 0, 0, 0, 0, 0, 3, 2}, 1},
        {"assigned to with account manager", {1, bad, bad, 0, 0, 0, 2, 0, 0, 0, 2}, 3},
        {"call status with customer, group and manager", {1, bad, bad, 0, 0, 0, 1, 1, 1, 0, 0, 1}, 6},
        {"an open status", {1, bad, bad, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 6},
        {"a status no call has", {1, bad, bad, 0, 0, 0, 0, 0, 0, 0, 0, 99}, 0},
        {"a product with no call", {1, bad, bad, 0, 0, 0, 0, 0, 0, 99}, 0},
    };
    for (const Case& c : cases) {
        for (bool open_calls : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (open_calls ? " (open calls)" : " (all calls)"));
            const std::vector<long> want = expected(c.k, open_calls);
            if (!open_calls) {
                EXPECT_GE(want.size(), c.at_least);
            }
            EXPECT_EQ(listed(c.k, open_calls), want);
        }
    }
}

TEST_P(CallFilter, NoValueEntersTheStatement) {
    call_criteria k{2, kDay, kNextDay, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const call_filter f = make_call_filter(k, false);
    EXPECT_EQ(f.where,
              " WHERE (logged_calls.date_logged between :flt_date_from AND :flt_date_to)"
              " AND (logged_calls.cust_no = :flt_customer) AND (customers.group_no = :flt_customer_group)"
              " AND (logged_calls.logged_by = :flt_logged_by) AND (customers.account_manager = :flt_account_manager)"
              " AND (logged_calls.Product_no = :flt_product) AND (logged_calls.assigned_to = :flt_assigned_to)"
              " AND (logged_calls.status_no = :flt_call_status)");
    EXPECT_EQ(f.params.size(), 9u);
    EXPECT_EQ(make_call_filter(call_criteria{1, kDay, kDay, 0, 0, 0, 0, 0, 7}, false).where,
              " WHERE customers.group_no = :flt_customer_group");
    EXPECT_EQ(make_call_filter(call_criteria{}, false).where, "");
    EXPECT_EQ(make_call_filter(call_criteria{}, true).where, " WHERE logged_calls.call_closed = 0 ");
    EXPECT_EQ(make_call_filter(call_criteria{3, kDay, kDay, 4, 5}, true).where,
              " WHERE (logged_calls.call_no between CAST(:flt_call_from AS BIGINT) AND CAST(:flt_call_to AS BIGINT)) AND "
              "logged_calls.call_closed = 0 ");
}

TEST(CallFilterArguments, FieldsAreReadAsTheRuntimeReadsThem) {
    const call_criteria k = call_criteria_from({"2", "2024-02-01", "not a date", "12x", " 7 ", "-1", "", "3"});
    EXPECT_EQ(k.range_option, 2);
    EXPECT_EQ(k.date_from, (Date{2024, 2, 1}));
    EXPECT_EQ(k.date_to, call_args::kNoDate);
    EXPECT_EQ(k.call_from, 0) << "not a whole number";
    EXPECT_EQ(k.call_to, 7);
    EXPECT_EQ(k.logged_by, -1);
    EXPECT_EQ(k.customer, 3);
    EXPECT_EQ(k.call_status, 0) << "fields past the end read as empty";
    EXPECT_EQ(call_criteria_from({"3", "", "", "25", " "}).call_to, call_sets::kLargestCallNo) << "an upper end left blank is open";
    EXPECT_EQ(call_criteria_from({"3", "", "", "25"}).call_to, call_sets::kLargestCallNo);
    EXPECT_EQ(call_criteria_from({"3", "", "", "25", "0"}).call_to, 0);
    EXPECT_EQ(call_criteria_from({"99999999999"}).range_option, 0);
    // Call numbers of any size a call can have; past it, the largest.
    const call_criteria far = call_criteria_from({"3", "", "", " 4294967290 ", "99999999999999999999"});
    EXPECT_EQ(far.call_from, 4294967290);
    EXPECT_EQ(far.call_to, 9007199254740991);
    const call_criteria below = call_criteria_from({"3", "", "", "-9007199254740993", "1e5"});
    EXPECT_EQ(below.call_from, -9007199254740991);
    EXPECT_EQ(below.call_to, 0) << "not a whole number";
    EXPECT_EQ(call_select_part("SELECT a FROM t WHERE ( x = 0 )"), "SELECT a FROM t ");
    EXPECT_EQ(call_select_part("SELECT a FROM t"), "SELECT a FROM t");
}

HD_INSTANTIATE_DB_TEST(CallFilter);

// The set logic alone, on the cases a small database hardly shows: a call
// naming a customer that is not there, a null CALL_CLOSED (neither open nor
// closed), dates at the ends of a range and without one, ranges beyond the
// numbers held.
TEST(CallSetsPanel, CriteriaAsSets) {
    using call_sets::Criterion;
    call_sets::Index index;
    constexpr int64_t kDayMicros = int64_t{86400} * 1000000;
    auto put = [&](uint32_t no, std::optional<int64_t> day, int32_t cust, int32_t status, std::optional<int> closed) {
        call_sets::CallRow r;
        r.call_no = no;
        r.order = call_sets::order_key(day ? std::optional<int64_t>(*day * kDayMicros) : std::nullopt, day ? 19 : 0);
        r.values[static_cast<size_t>(Criterion::customer)] = cust;
        r.values[static_cast<size_t>(Criterion::status)] = status;
        r.closed = closed == 1;
        r.open = closed == 0;
        ASSERT_TRUE(index.put(r));
    };
    put(1, 10, 1, 5, 0);
    put(2, 11, 1, 5, 1);
    put(3, 12, 2, 6, std::nullopt);  // CALL_CLOSED null
    put(4, std::nullopt, 2, 5, 0);   // no date
    put(5, 12, 7, 5, 0);             // customer 7 is not there
    put(6, 9, call_sets::kNull, 5, 0);
    auto calls = [&](const call_sets::Set& s) {
        std::vector<uint32_t> out;
        for (uint32_t id : s) out.push_back(static_cast<uint32_t>(index.number(id)));
        std::sort(out.begin(), out.end());
        return out;
    };
    using Range = std::optional<std::pair<int64_t, int64_t>>;
    const Range none;
    const struct {
        const char* what;
        std::vector<int32_t> customers;
        bool every_customer, open_only;
        int32_t status;
        Range calls, days;
        std::vector<uint32_t> found;
    } cases[] = {
        {"every customer there", {1, 2}, true, false, 0, none, none, {1, 2, 3, 4}},
        {"open only", {1, 2}, true, true, 0, none, none, {1, 4}},
        {"a customer's", {2}, false, false, 0, none, none, {3, 4}},
        {"no customer matches", {}, false, false, 0, none, none, {}},
        {"status", {1, 2, 7}, true, false, 5, none, none, {1, 2, 4, 5}},
        {"dates, both ends in", {1, 2, 7}, true, false, 0, none, std::pair{int64_t{11}, int64_t{12}}, {2, 3, 5}},
        {"dates upside down", {1, 2}, true, false, 0, none, std::pair{int64_t{12}, int64_t{11}}, {}},
        {"call range past the ends", {1, 2}, true, false, 0, std::pair{int64_t{-9}, int64_t{1} << 40}, none, {1, 2, 3, 4}},
        {"call range upside down", {1, 2}, true, false, 0, std::pair{int64_t{3}, int64_t{2}}, none, {}},
        {"range, status and customer", {1}, false, false, 5, std::pair{int64_t{2}, int64_t{4}}, none, {2}},
    };
    for (const auto& c : cases) {
        call_sets::PanelQuery q;
        q.customers = c.customers;
        q.every_customer = c.every_customer;
        q.open_only = c.open_only;
        q.status = c.status;
        q.call_range = c.calls;
        if (c.days) q.date_range = std::pair{c.days->first * kDayMicros, c.days->second * kDayMicros};
        EXPECT_EQ(calls(call_sets::panel_find(index, q)), c.found) << c.what;
    }
    EXPECT_TRUE(call_sets::dates_exact(index));
    call_sets::CallRow odd;
    odd.call_no = 8;
    odd.odd_date = true;
    ASSERT_TRUE(index.put(odd));
    EXPECT_FALSE(call_sets::dates_exact(index));
    index.remove(8);
    EXPECT_TRUE(call_sets::dates_exact(index));
}

// The same searches answered from the sets of calls and by the statements:
// the total and every page read from either end, a window at a time, as the
// paged list reads them; after calls and customers changed on another
// connection; and left to the statements where the sets cannot tell (or
// would be slower).
class CallFilterSets : public CallFilter {
protected:
    void SetUp() override {
        call_sets::Settings s;
        s.build = call_sets::Build::at_once;
        call_sets::configure(s);
        CallFilter::SetUp();
        // Calls without a date (last, newest first), calls that tie on a
        // date, and enough of them to page through.
        for (long no = 110; no < 145; ++no) {
            const bool undated = no % 17 == 0;
            const std::string when =
                undated ? "NULL" : "{ts '2024-0" + std::to_string(1 + no % 3) + "-" + std::to_string(10 + no % 7) + " 0" +
                                       std::to_string(no % 4) + ":00:00'}";
            db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, DATE_LOGGED, CUST_NO, CALL_CLOSED, PRODUCT_NO, STATUS_NO, "
                      "ASSIGNED_TO, LOGGED_BY) VALUES (" + std::to_string(no) + ", " + when + ", " +
                      std::to_string(1 + no % 3) + ", " + std::to_string(no % 2) + ", " + std::to_string(1 + no % 2) +
                      ", " + std::to_string(1 + no % 5) + ", " + std::to_string(1 + no % 3) + ", " +
                      std::to_string(1 + no % 4) + ")");
        }
    }
    void TearDown() override {
        call_sets::configure({});
        CallFilter::TearDown();
    }

    struct Listing {
        long total = -1;
        std::vector<long> forward, backward;  // the pages read first to last, and last to first
        bool answered = false;                // by the sets
    };

    // The list as the page reads it: counted, then every window of 7 rows
    // from the first on and from the last back; by the statements (sets
    // false) every row at once (their paging and count: CallFilter).
    Listing read(const call_criteria& k, bool open_calls, bool sets) {
        DataStore ds;
        EXPECT_TRUE(ds.set_dataobject(open_calls ? "d_list_all_open_weblogged_calls_tech"
                                                 : "d_list_all_weblogged_calls_tech"));
        EXPECT_EQ(ds.set_trans_object(&trans()), 1);
        const call_filter_sets::Statement st = call_filter_sets::filter_statement(
            sets ? &trans() : nullptr, ds.describe("DataWindow.Table.Select"), k, open_calls);
        Listing out;
        out.answered = static_cast<bool>(st.window);
        if (!sets) EXPECT_EQ(ds.modify("DataWindow.Retrieve.Paged='no'"), "");
        EXPECT_EQ(ds.set_select(st.select), 1);
        if (st.window) ds.set_window_rows(st.window);
        EXPECT_EQ(ds.modify("DataWindow.Retrieve.Count='" + platform::dw::modify_quoted(st.count) + "'"), "");
        std::vector<Param> args{Param(Value(1)), Param(Value(0))};
        args.insert(args.end(), st.params.begin(), st.params.end());
        out.total = ds.retrieve(args);
        EXPECT_GE(out.total, 0) << trans().sqlerrtext;
        auto rows = [&](long first, long last, std::vector<long>& into) {
            for (long r = first; r <= last; ++r) {
                const auto v = ds.get_item(r, "call_no");
                into.push_back(v ? num(*v) : -1);
            }
        };
        if (!sets) {
            rows(1, out.total, out.forward);
            return out;
        }
        constexpr long kWindow = 7;
        auto window = [&](long first, long last, std::vector<long>& into) {
            EXPECT_TRUE(ds.load_window(first, last)) << trans().sqlerrtext;
            rows(first, last, into);
        };
        for (long first = 1; first <= out.total; first += kWindow)
            window(first, std::min(first + kWindow - 1, out.total), out.forward);
        for (long last = out.total; last >= 1; last -= kWindow) {
            std::vector<long> page;
            window(std::max(last - kWindow + 1, 1L), last, page);
            out.backward.insert(out.backward.begin(), page.begin(), page.end());
        }
        return out;
    }

    // Both ways alike, the sets answering when they should.
    void expect_alike(const char* what, const call_criteria& k, bool answered = true) {
        for (bool open_calls : {false, true}) {
            SCOPED_TRACE(std::string(what) + (open_calls ? " (open calls)" : " (all calls)"));
            const Listing sets = read(k, open_calls, true);
            const Listing plain = read(k, open_calls, false);
            EXPECT_EQ(sets.answered, answered);
            EXPECT_EQ(sets.total, plain.total);
            EXPECT_EQ(sets.forward, plain.forward);
            EXPECT_EQ(sets.backward, plain.forward);
        }
    }

    // The table; some: only the cases that a customer's or a call's
    // change of customer moves.
    void expect_all_alike(bool some = false) {
        const Date bad = call_args::kNoDate;
        // Left to the statements: no criterion, or one with its own index
        // and kept counts.
        const struct {
            const char* what;
            call_criteria k;
            bool answered = true;
        } cases[] = {
            {"no criteria", {}, false},
            {"range 1 ignores dates and numbers", {1, kDay, kDay, 5, 6}, false},
            {"call status", {1, bad, bad, 0, 0, 0, 0, 0, 0, 0, 0, 3}, false},
            {"a day: its midnight and the next one's", {2, kDay, kDay}},
            {"a quarter", {2, {2024, 1, 1}, {2024, 3, 31}}},
            {"dates upside down", {2, kNextDay, kDay}},
            {"dates that are no dates", {2, bad, bad}},
            {"a date range with status and assignee", {2, {2024, 1, 1}, {2024, 2, 11}, 0, 0, 0, 0, 0, 0, 0, 2, 3}},
            {"a date range, customer, product and logged by", {2, {2024, 2, 1}, {2024, 3, 31}, 0, 0, 2, 0, 3, 0, 1}},
            {"call range", {3, bad, bad, 5, 140}},
            {"call range upside down", {3, bad, bad, 140, 5}},
            {"call range past the ends", {3, bad, bad, -5, 2147483647}},
            {"call range with group and status", {3, bad, bad, 100, 169, 0, 0, 0, 1, 0, 0, 2}},
            {"customer", {1, bad, bad, 0, 0, 0, 0, 2}, false},
            {"customer group", {1, bad, bad, 0, 0, 0, 0, 0, 3}},
            {"account manager", {1, bad, bad, 0, 0, 0, 2}},
            {"account manager and group", {1, bad, bad, 0, 0, 0, 1, 0, 1}},
            {"status and assignee", {1, bad, bad, 0, 0, 0, 0, 0, 0, 0, 2, 3}},
            {"product and logged by", {1, bad, bad, 0, 0, 2, 0, 0, 0, 1}},
            {"product, assignee, status and manager", {1, bad, bad, 0, 0, 0, 1, 0, 0, 2, 3, 1}},
            {"logged by, customer, group and status", {1, bad, bad, 0, 0, 3, 0, 1, 1, 0, 0, 4}},
            {"a customer outside the group", {1, bad, bad, 0, 0, 0, 0, 3, 1}},
            {"values no call holds", {1, bad, bad, 0, 0, 99, 0, 0, 0, 99}},
        };
        for (const auto& c : cases)
            if (!some || c.k.customer > 0 || c.k.customer_group > 0 || c.k.account_manager > 0 ||
                c.k.range_option != 1)
                expect_alike(c.what, c.k, c.answered);
    }
};

// SQLite compares date texts as texts: while a call's date is held in
// another form than the statements bind, neither a date range nor the
// lists' order is the sets' to give ("...01T10:00:00" sorts after
// "...01 23:59:59"), and the statements answer.
TEST_P(CallFilterSets, PagesAndTotalsAreThoseOfTheStatements) {
    expect_all_alike();
    if (trans().dialect() == platform::db::Dialect::PostgreSQL) return;  // dates are instants there
    const call_criteria day{2, kDay, kDay}, group{1, kDay, kDay, 0, 0, 0, 0, 0, 2};
    auto answered = [&](const call_criteria& k) {
        return static_cast<bool>(call_filter_sets::filter_statement(&trans(), "SELECT call_no FROM logged_calls", k, false).window);
    };
    for (const char* text : {"2024-02-01T10:00:00", "2024-02-01 10:00:00.5", "2024-02-01"}) {
        SCOPED_TRACE(text);
        db().exec(std::string("UPDATE LOGGED_CALLS SET DATE_LOGGED = '") + text + "' WHERE CALL_NO = 120");
        EXPECT_FALSE(answered(day));
        EXPECT_FALSE(answered(group));
    }
    db().exec("UPDATE LOGGED_CALLS SET DATE_LOGGED = '2024-02-01 10:00:00' WHERE CALL_NO = 120");
    expect_alike("a day again", day);
    expect_alike("a group again", group);
}

TEST_P(CallFilterSets, ChangesOnAnotherConnectionAreSeen) {
    const bool pg = trans().dialect() == platform::db::Dialect::PostgreSQL;
    expect_alike("before", {1, kDay, kDay, 0, 0, 0, 0, 0, 2});
    std::unique_ptr<platform::db::Transaction> writer = db().connect_another();
    auto run = [&](const std::string& sql) { ASSERT_GE(writer->execute(sql), 0) << writer->sqlerrtext << "\n" << sql; };
    run("INSERT INTO LOGGED_CALLS (CALL_NO, DATE_LOGGED, CUST_NO, CALL_CLOSED, PRODUCT_NO, STATUS_NO, ASSIGNED_TO, "
        "LOGGED_BY) VALUES (400, {ts '2024-02-02 00:00:00'}, 1, 0, 2, 3, 2, 1)");
    run("UPDATE LOGGED_CALLS SET STATUS_NO = 3, CALL_CLOSED = 1 WHERE CALL_NO IN (111, 112)");
    run("UPDATE LOGGED_CALLS SET DATE_LOGGED = NULL, ASSIGNED_TO = 2 WHERE CALL_NO = 101");
    run("UPDATE LOGGED_CALLS SET CUST_NO = 3 WHERE CALL_NO = 120");
    run("UPDATE LOGGED_CALLS SET CALL_CLOSED = NULL WHERE CALL_NO = 121");
    run("DELETE FROM LOGGED_CALLS WHERE CALL_NO IN (113, 140)");
    run("UPDATE CUSTOMERS SET GROUP_NO = 3, ACCOUNT_MANAGER = 2 WHERE CUST_NO = 1");
    expect_all_alike();
    // A call whose customer is gone, deleted without the foreign key's
    // check: the lists' join drops it.
    if (pg) {
        if (writer->execute("SET session_replication_role = replica") < 0) GTEST_SKIP() << "not a superuser";
    } else {
        run("PRAGMA foreign_keys = OFF");
    }
    run("DELETE FROM CUSTOMERS WHERE CUST_NO = 3");
    expect_all_alike(true);
}

// A call-number range past 32 bits, as the panel's fields carry it:
// PostgreSQL's calls are numbered up to 2^31 - 1, SQLite's up to 2^53 - 1.
// The statements and the sets find the same calls, and the ones there are.
TEST_P(CallFilterSets, CallRangesTakeAnyNumberACallCanHave) {
    const bool pg = trans().dialect() == platform::db::Dialect::PostgreSQL;
    std::vector<int64_t> far{2147483646, 2147483647};
    if (!pg) far.insert(far.end(), {4294967295, 4294967299, 9007199254740991});
    for (int64_t no : far)
        db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, DATE_LOGGED, CUST_NO, CALL_CLOSED, LOGGED_BY) VALUES (" +
                  std::to_string(no) + ", {ts '2024-02-01 10:00:00'}, 1, 0, 1)");
    const struct {
        const char* from;
        const char* to;
        std::vector<long> pg, sqlite;  // in the lists' order: newest first, then the higher number
    } cases[] = {
        {"2147483640", "4294967300", {2147483647, 2147483646}, {4294967299, 4294967295, 2147483647, 2147483646}},
        {"4294967290", "4294967300", {}, {4294967299, 4294967295}},
        {"4294967296", "99999999999999999999", {}, {9007199254740991, 4294967299}},
        {"2147483647", "2147483647", {2147483647}, {2147483647}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ":" + c.to);
        const call_criteria k = call_criteria_from({"3", "", "", c.from, c.to});
        expect_alike("a range past 32 bits", k);
        EXPECT_EQ(read(k, false, false).forward, pg ? c.pg : c.sqlite);
    }
}

// The panel's statement on CUSTOMERS runs with no view of the index held:
// a view kept across a statement would hold every search with changes to
// apply (and this connection's next search) behind it.
TEST_P(CallFilterSets, NoViewIsHeldAcrossTheCustomersStatement) {
    static std::vector<int> held_then;
    held_then.clear();
    call_filter_sets::before_customers_statement = [] { held_then.push_back(call_sets::views_held()); };
    const call_criteria group{.range_option = 1, .logged_by = 1, .customer_group = 2},
        customer{.range_option = 1, .logged_by = 2, .customer = 1};
    for (const call_criteria& k : {group, customer}) {
        const call_filter_sets::Statement st =
            call_filter_sets::filter_statement(&trans(), "SELECT call_no FROM logged_calls", k, false);
        EXPECT_TRUE(st.window) << "answered by the sets";
    }
    call_filter_sets::before_customers_statement = nullptr;
    EXPECT_EQ(held_then, (std::vector<int>{0, 0}));
    EXPECT_EQ(call_sets::views_held(), 0);
}

HD_INSTANTIATE_DB_TEST(CallFilterSets);

}  // namespace
