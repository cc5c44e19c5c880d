// The query plans of every statement of every page built so far
// (bench/page_statements.cpp) on a small generated database: none may read
// a call-sized table (calls, further calls, activity, keyword search rows)
// except through an index search. A new page adds its statements to that
// table and is checked here too.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "bench/page_statements.h"
#include "calls/common/call_visibility.h"
#include "calls/lists/call_filter.h"
#include "config/admin/admin_generate.h"
#include "config/schema/schema.h"
#include "platform/db/keyset.h"
#include "platform/dw/datastore.h"
#include "test_db.h"

namespace {

using hdbench::PlanCheck;
using hdbench::Step;

class PagePlansTest : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        ASSERT_TRUE(config::seed(trans(), &error)) << error;
        ASSERT_TRUE(config::load_demo(trans(), platform::now_local(), &error)) << error;
        config::GenerateOptions small;
        small.calls = 400;
        small.customers = 30;
        small.products = 12;
        small.technicians = 4;
        small.values_per_statement = 60;  // quick under the sanitizers
        config::GenerateCounts counts;
        ASSERT_TRUE(config::generate_data(trans(), small, counts, &error)) << error;
        // The planner's statistics as a live database has them, taken now
        // rather than whenever autovacuum gets to the new rows (the plan
        // would change under the test).
        db().exec("ANALYZE");
        ASSERT_TRUE(hdbench::resolve_ids(trans(), ids_, &error)) << error;
        ids_.tech_conn = 1;
        ids_.cust_conn = 2;
    }

    // The statements of every page that read a call-sized table other than
    // through an index, with their plans.
    std::string scans() {
        std::string found;
        for (const hdbench::PageCase& page : hdbench::page_cases()) {
            if (page.captured_only) continue;
            const std::vector<Step> steps = page.statements(ids_);
            if (steps.empty()) found += page.name + ": a definition is missing\n";
            for (size_t i = 0; i < steps.size(); ++i) {
                const PlanCheck p = hdbench::check_plan(trans(), steps[i], true);
                if (!p.error.empty()) found += page.name + " #" + std::to_string(i + 1) + ": " + p.error + "\n";
                for (const std::string& s : p.scans)
                    found += page.name + " #" + std::to_string(i + 1) + ": " + s + "\n" + p.plan;
            }
        }
        return found;
    }

    // The customer lists' arguments for a user: the user, no time-zone
    // offset, and the visibility rule's values from his row.
    std::vector<platform::db::Param> customer_params(double user) {
        std::vector<platform::db::Param> out{platform::db::Param("al_user_id", platform::Value(user)),
                                             platform::db::Param("ai_timezoneoffset", platform::Value(0))};
        const auto rule = customer_rule_values(&trans(), static_cast<int32_t>(user));
        EXPECT_TRUE(rule.has_value()) << trans().sqlerrtext;
        const char* names[] = {"al_cust_no", "ai_web_calls", "ai_user_calls", "as_contact_name"};
        for (size_t i = 0; rule && i < rule->size(); ++i) out.emplace_back(names[i], (*rule)[i]);
        return out;
    }

    hdbench::Ids ids_;
};

TEST_P(PagePlansTest, NoPageStatementScansACallSizedTable) { EXPECT_EQ(scans(), ""); }

// An install made before the contract index gains it from the schema run
// of hdadmin install; without it the call page's contract count is a scan.
TEST_P(PagePlansTest, AnOlderInstallGainsTheContractIndex) {
    db().exec("DROP INDEX IX_LOGGED_CALLS_CONTRACT");
    const std::string before = scans();
    EXPECT_NE(before.find("edit-call-tech"), std::string::npos) << before;
    EXPECT_NE(before.find("call-customer-lists"), std::string::npos) << before;
    EXPECT_NE(before.find("LOGGED_CALLS"), std::string::npos) << before;
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    // As on a live database, the planner knows the new index's statistics
    // (without them PostgreSQL may read the whole index in a merge join).
    db().exec("ANALYZE LOGGED_CALLS");
    EXPECT_EQ(scans(), "");
}

// The call lists read a page after the first from the key of the row at the
// edge of the page before: every one of those statements, for the four
// lists, bare and under the criteria the benchmark measures, searches an
// index (and every list can be keyed at all).
TEST_P(PagePlansTest, TheCallListsSeekThroughAnIndex) {
    struct List {
        const char* definition;
        bool technician, open_calls;
    };
    const List lists[] = {{"d_list_all_weblogged_calls_tech", true, false},
                          {"d_list_all_open_weblogged_calls_tech", true, true},
                          {"d_list_all_weblogged_calls", false, false},
                          {"d_list_all_open_weblogged_calls", false, true}};
    call_criteria customer{1};
    customer.customer = static_cast<int32_t>(ids_.cust_no);
    call_criteria month{2};
    month.date_to = ids_.today;
    month.date_from = platform::civil_from_days(platform::days_from_civil(ids_.today) - 30);
    std::string found;
    for (const List& l : lists) {
        platform::dw::DataStore ds;
        ASSERT_TRUE(ds.set_dataobject(l.definition)) << l.definition;
        const std::string select = ds.describe("Datawindow.Table.Select");
        const std::vector<call_criteria> criteria =
            l.technician ? std::vector<call_criteria>{call_criteria{1}, customer, month}
                         : std::vector<call_criteria>{call_criteria{}};
        for (const call_criteria& c : criteria) {
            std::string sql = select;
            std::vector<platform::db::Param> params{
                platform::db::Param("al_user_id", platform::Value(l.technician ? ids_.tech_user : ids_.cust_user)),
                platform::db::Param("ai_timezoneoffset", platform::Value(0)),
                platform::db::Param("hd_window_rows", platform::Value(20)),
                platform::db::Param("hd_window_skip", platform::Value(0)),
                platform::db::Param("hd_seek_1", platform::Value("2020-01-01 10:00:00")),
                platform::db::Param("hd_seek_2", platform::Value("100"))};
            if (!l.technician) {
                const auto rule = customer_params(ids_.cust_user);
                params.insert(params.end(), rule.begin() + 2, rule.end());
            } else {
                const call_filter f = make_call_filter(c, l.open_calls);
                sql = std::string(call_select_part(select)) + f.where + std::string(kCallOrderClause);
                params.insert(params.end(), f.params.begin(), f.params.end());
            }
            const auto keyed = platform::db::KeysetSelect::parse(sql);
            if (!keyed) {
                found += std::string(l.definition) + ": cannot be keyed\n";
                continue;
            }
            for (bool backwards : {false, true})
                for (bool null_anchor : {false, true}) {
                    const auto seek = keyed->seek(backwards, null_anchor);
                    for (const std::string* each : {&seek.first, &seek.rest}) {
                        const std::string& text = *each;
                        if (text.empty()) continue;
                        const PlanCheck p = hdbench::check_plan(trans(), Step{text, params}, true);
                        if (!p.error.empty()) found += std::string(l.definition) + ": " + p.error + "\n";
                        // The seek itself bounds the index search, so that
                        // nothing before the anchor is read. (Under a date
                        // range SQLite bounds the search by the range and
                        // reads the seek as a filter of the index entries.)
                        const bool bounded = p.plan.find("ROW(") != std::string::npos ||
                                             p.plan.find("CALL_NO)<(") != std::string::npos ||
                                             p.plan.find("CALL_NO)>(") != std::string::npos;
                        if (each == &seek.first && !null_anchor && !bounded && c.range_option != 2)
                            found += std::string(l.definition) + ": the seek is no index bound\n" + p.plan;
                        for (const std::string& scan : p.scans)
                            found += std::string(l.definition) + ": " + scan + "\n" + text + "\n" + p.plan;
                    }
                }
        }
    }
    EXPECT_EQ(found, "");
}

// The search panel's count, for every criterion alone and in company, on
// both technician lists: read through an index search (the criterion's own
// index, or the kept counts for the customer's criteria and for one
// criterion the calls hold), never a scan of the calls or of a whole index.
TEST_P(PagePlansTest, EverySearchCriterionCountsThroughAnIndex) {
    const int32_t tech = static_cast<int32_t>(ids_.tech_user), cust = static_cast<int32_t>(ids_.cust_no);
    auto with = [](auto set) {
        call_criteria c{1};
        set(c);
        return c;
    };
    const struct {
        const char* what;
        call_criteria c;
    } cases[] = {
        {"none", call_criteria{1}},
        {"logged by", with([&](call_criteria& c) { c.logged_by = tech; })},
        {"product", with([&](call_criteria& c) { c.product = 1; })},
        {"assigned to", with([&](call_criteria& c) { c.assigned_to = tech; })},
        {"call status", with([&](call_criteria& c) { c.call_status = 5; })},
        {"customer", with([&](call_criteria& c) { c.customer = cust; })},
        {"customer group", with([&](call_criteria& c) { c.customer_group = 1; })},
        {"account manager", with([&](call_criteria& c) { c.account_manager = tech; })},
        {"customer and status", with([&](call_criteria& c) { c.customer = cust, c.call_status = 2; })},
        {"group and assignee", with([&](call_criteria& c) { c.customer_group = 1, c.assigned_to = tech; })},
        {"assignee and status", with([&](call_criteria& c) { c.assigned_to = tech, c.call_status = 2; })},
        {"date range", with([&](call_criteria& c) {
             c.range_option = 2, c.date_from = {2024, 1, 1}, c.date_to = ids_.today;
         })},
        {"call range", with([&](call_criteria& c) { c.range_option = 3, c.call_from = 10, c.call_to = 90; })},
        {"date range and product", with([&](call_criteria& c) {
             c.range_option = 2, c.date_from = {2024, 1, 1}, c.date_to = ids_.today, c.product = 1;
         })},
    };
    std::string found;
    for (const auto& k : cases)
        for (const bool open_calls : {false, true}) {
            const call_filter f = make_call_filter(k.c, open_calls);
            std::vector<platform::db::Param> params{platform::db::Param("al_user_id", platform::Value(ids_.tech_user)),
                                                    platform::db::Param("ai_timezoneoffset", platform::Value(0))};
            params.insert(params.end(), f.params.begin(), f.params.end());
            const PlanCheck p = hdbench::check_plan(trans(), Step{call_count_select(k.c, open_calls), params}, true);
            const std::string what = std::string(k.what) + (open_calls ? " (open calls): " : ": ");
            if (!p.error.empty()) found += what + p.error + "\n";
            for (const std::string& scan : p.scans) found += what + scan + "\n" + p.plan;
        }
    EXPECT_EQ(found, "");
}

// A customer user who sees his whole firm's calls, the firm holding most of
// them: both lists and their counts read the firm's list index in list
// order under the page's LIMIT, never every call of the firm sorted (the
// planner must see the firm's number and that the rule lets every call
// through, which a sub-select of the user's row hid from it).
TEST_P(PagePlansTest, AWholeFirmsListWalksTheFirmsIndex) {
    std::vector<platform::Value> row;
    ASSERT_GE(trans().select_into("SELECT MAX(CUST_NO) FROM CUSTOMER_CALL_COUNTS", {}, row), 0) << trans().sqlerrtext;
    const platform::Value firm = row.at(0);
    const platform::db::Param moves[] = {{"firm", firm}};
    ASSERT_GE(trans().execute("UPDATE LOGGED_CALLS SET CUST_NO = :firm WHERE CALL_NO % 8 <> 0", moves), 0)
        << trans().sqlerrtext;
    const platform::db::Param user[] = {{"firm", firm}, {"user", platform::Value(ids_.cust_user)}};
    ASSERT_GE(trans().execute("UPDATE USERS SET CUST_NO = :firm, WEB_CALLS = 0, USER_CALLS = 0 WHERE USER_ID = :user",
                              user),
              0)
        << trans().sqlerrtext;
    ASSERT_GE(trans().commit(), 0);
    db().exec("ANALYZE");
    const std::vector<platform::db::Param> params = customer_params(ids_.cust_user);
    std::vector<platform::db::Param> window = params;
    window.emplace_back("hd_window_rows", platform::Value(20));
    window.emplace_back("hd_window_skip", platform::Value(0));
    for (const bool open_calls : {false, true}) {
        platform::dw::DataStore ds;
        ASSERT_TRUE(ds.set_dataobject(open_calls ? "d_list_all_open_weblogged_calls" : "d_list_all_weblogged_calls"));
        const std::string select = ds.describe("Datawindow.Table.Select");
        const auto keyed = platform::db::KeysetSelect::parse(select);
        ASSERT_TRUE(keyed.has_value());
        for (const bool backwards : {false, true}) {
            const PlanCheck p = hdbench::check_plan(trans(), Step{keyed->window(backwards), window}, true);
            ASSERT_EQ(p.error, "");
            std::string plan = p.plan;
            for (char& ch : plan) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_NE(plan.find(open_calls ? "ix_logged_calls_cust_open_list" : "ix_logged_calls_cust_list"),
                      std::string::npos)
                << p.plan;
            EXPECT_EQ(plan.find("sort"), std::string::npos) << p.plan;
            EXPECT_EQ(plan.find("temp b-tree"), std::string::npos) << p.plan;
        }
        // The count is the firm's kept one: no call is read for it.
        const PlanCheck count =
            hdbench::check_plan(trans(), Step{customer_count_select(select, open_calls), params}, true);
        ASSERT_EQ(count.error, "");
        if (trans().dialect() == platform::db::Dialect::PostgreSQL) {
            EXPECT_EQ(count.plan.find("logged_calls"), std::string::npos) << count.plan;
        }
    }
}

// The check itself: scans are seen through aliases, searches by key pass,
// statements without a plan are skipped.
TEST_P(PagePlansTest, TheCheckTellsScansFromSearches) {
    const struct {
        const char* sql;
        bool scan;
    } cases[] = {
        {"SELECT COUNT(*) FROM LOGGED_CALLS WHERE LOGGED_CALLS.PROBLEM LIKE '%printer%'", true},
        // (no index holds the call type)
        {"SELECT lc.CALL_NO FROM LOGGED_CALLS lc WHERE lc.CALL_TYPE = 1", true},
        {"SELECT a.COMMENTS FROM CUSTOMERS c INNER JOIN ADDITIONAL_CALLS AS a ON a.LOGGED_BY = c.CUST_NO "
         "WHERE c.CUST_NO = 1",
         true},
        {"SELECT LOGGED_CALLS.PROBLEM FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_NO = 20", false},
        {"SELECT lc.CALL_NO FROM LOGGED_CALLS lc WHERE lc.CUST_NO = 2", false},
        {"SELECT COUNT(*) FROM CUSTOMERS", false},
        // The first rows in key order: an ordered index read that a LIMIT stops.
        {"SELECT LOGGED_CALLS.CALL_NO FROM LOGGED_CALLS ORDER BY LOGGED_CALLS.CALL_NO LIMIT 20", false},
        {"EXECUTE SP_CHECKIN(1)", false},
    };
    for (const auto& c : cases) {
        const PlanCheck p = hdbench::check_plan(trans(), Step{c.sql, {}}, true);
        EXPECT_EQ(p.error, "") << c.sql;
        EXPECT_EQ(!p.scans.empty(), c.scan) << c.sql << "\n" << p.plan;
    }
}

HD_INSTANTIATE_DB_TEST(PagePlansTest);

}  // namespace
