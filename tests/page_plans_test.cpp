// The query plans of every statement of every page built so far
// (bench/page_statements.cpp) on a small generated database: none may read
// a call-sized table (calls, further calls, activity, keyword search rows)
// except through an index search. A new page adds its statements to that
// table and is checked here too.
#include <gtest/gtest.h>

#include <string>

#include "bench/page_statements.h"
#include "config/admin_generate.h"
#include "config/schema.h"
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

    hdbench::Ids ids_;
};

TEST_P(PagePlansTest, NoPageStatementScansACallSizedTable) { EXPECT_EQ(scans(), ""); }

// An install made before the contract index gains it from the schema run
// of hdadmin install; without it the call page's contract count is a scan.
TEST_P(PagePlansTest, AnOlderInstallGainsTheContractIndex) {
    db().exec("DROP INDEX IX_LOGGED_CALLS_CONTRACT");
    const std::string before = scans();
    EXPECT_NE(before.find("new-call-tech"), std::string::npos) << before;
    EXPECT_NE(before.find("edit-call-tech"), std::string::npos) << before;
    EXPECT_NE(before.find("LOGGED_CALLS"), std::string::npos) << before;
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    // As on a live database, the planner knows the new index's statistics
    // (without them PostgreSQL may read the whole index in a merge join).
    db().exec("ANALYZE LOGGED_CALLS");
    EXPECT_EQ(scans(), "");
}

// The check itself: scans are seen through aliases, searches by key pass,
// statements without a plan are skipped.
TEST_P(PagePlansTest, TheCheckTellsScansFromSearches) {
    const struct {
        const char* sql;
        bool scan;
    } cases[] = {
        {"SELECT COUNT(*) FROM LOGGED_CALLS WHERE LOGGED_CALLS.PROBLEM LIKE '%printer%'", true},
        // (open calls have a partial index of their own; closed ones none)
        {"SELECT lc.CALL_NO FROM LOGGED_CALLS lc WHERE lc.CALL_CLOSED = 1", true},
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
