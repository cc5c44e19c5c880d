// The call lists' filter statement on both databases: every criterion alone
// and combined, on the technician lists of all calls and of open calls, each
// checked against the rows a plain reading of the calls gives (in the lists'
// order), with the date range's ends, ranges upside down and dates that are
// no dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "calls/lists/call_filter.h"
#include "component_test_util.h"
#include "platform/dw/datastore.h"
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
              " WHERE (logged_calls.call_no between :flt_call_from AND :flt_call_to) AND logged_calls.call_closed = 0 ");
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
    EXPECT_EQ(call_criteria_from({"99999999999"}).range_option, 0);
    EXPECT_EQ(call_select_part("SELECT a FROM t WHERE ( x = 0 )"), "SELECT a FROM t ");
    EXPECT_EQ(call_select_part("SELECT a FROM t"), "SELECT a FROM t");
}

HD_INSTANTIATE_DB_TEST(CallFilter);

}  // namespace
