// The host's folder of the kept counts' deltas: paced by a clock the test
// moves, at once again while a fold finds more than its batch, and a
// failure said once in the log; the counts read stay exact throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "config/count_fold.h"
#include "config/schema/schema.h"
#include "config/schema/schema_kept_counts.h"
#include "test_db.h"

namespace {

using config::count_fold::Clock;
using platform::Value;

std::atomic<Clock::rep> g_now{0};
Clock::time_point fake_now() { return Clock::time_point(Clock::duration(g_now.load())); }
void advance(Clock::duration d) { g_now += d.count(); }

std::mutex g_log_mutex;
std::vector<std::string> g_log;
void keep_line(std::string_view line) {
    const std::lock_guard lock(g_log_mutex);
    g_log.emplace_back(line);
}
std::vector<std::string> log_lines() {
    const std::lock_guard lock(g_log_mutex);
    return g_log;
}

class CountFold : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (trans().dialect() != platform::db::Dialect::PostgreSQL) GTEST_SKIP() << "SQLite keeps no deltas";
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        ASSERT_TRUE(config::seed(trans(), &error)) << error;
        db().exec("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (1, 'One'), (2, 'Two'), (3, 'Three')");
        ASSERT_TRUE(config::fold_all_kept_counts(trans(), &error)) << error;
        {
            const std::lock_guard lock(g_log_mutex);
            g_log.clear();
        }
        settings_.every = std::chrono::seconds(10);
        settings_.batch = 2;
        settings_.now = &fake_now;
        settings_.log = &keep_line;
    }

    long number(const std::string& sql) {
        std::vector<Value> row;
        EXPECT_EQ(trans().select_into(sql, {}, row), 0) << trans().sqlerrtext << "\n" << sql;
        return row.empty() || row[0].is_null() ? -1 : static_cast<long>(row[0].num());
    }
    long pending() {
        return number("SELECT (SELECT COUNT(*) FROM CUSTOMER_CALL_COUNT_DELTAS) + (SELECT COUNT(*) FROM "
                      "CALL_CRITERION_COUNT_DELTAS) + (SELECT COUNT(*) FROM KB_TERM_COUNT_DELTAS)");
    }
    // The customers' counts as readers read them, against the calls.
    void expect_exact() {
        const std::string kept = "SELECT COALESCE(SUM(ALL_CALLS * CUST_NO * CUST_NO + OPEN_CALLS * CUST_NO), 0) FROM " +
                                 config::kept_rows_sql(config::kept_table::customer_calls) + " k";
        const std::string counted = "SELECT COALESCE(SUM(CUST_NO * CUST_NO + CASE WHEN CALL_CLOSED = 0 THEN CUST_NO "
                                    "ELSE 0 END), 0) FROM LOGGED_CALLS WHERE CUST_NO IS NOT NULL";
        EXPECT_EQ(number(kept), number(counted));
    }
    // Commits calls of the three customers, one transaction each.
    void write_calls(int first) {
        for (int i = 0; i < 6; ++i)
            db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, PROBLEM, CALL_CLOSED, STATUS_NO) VALUES (" +
                      std::to_string(first + i) + ", " + std::to_string(1 + i % 3) + ", 'printer w" +
                      std::to_string(first + i) + "', " + std::to_string(i % 2) + ", 1)");
    }
    // Waits for the folder's looks until no delta is left; at most `looks`.
    bool folded_within(config::count_fold::Folder& f, int looks) {
        for (int i = 0; i < looks; ++i) {
            if (pending() == 0) return true;
            f.await_look(f.looks());
        }
        return pending() == 0;
    }

    config::count_fold::Settings settings_;
};

TEST_P(CountFold, FoldsWhenDueAndAtOnceWhileMoreWait) {
    config::count_fold::Folder folder(config::count_fold::Database(trans()), settings_);
    folder.await_look(0);  // the first fold, at the start, found nothing
    write_calls(100);
    const long written = pending();
    ASSERT_GT(written, 3 * settings_.batch) << "more than a fold's batch of each table";
    // Not due: the folder looks and leaves them.
    for (int i = 0; i < 3; ++i) {
        const uint64_t seen = folder.looks();
        folder.wake();
        folder.await_look(seen);
    }
    EXPECT_EQ(pending(), written);
    expect_exact();
    // Due: one fold, then the next at once while a batch came back full,
    // the clock standing still.
    advance(settings_.every);
    folder.wake();
    EXPECT_TRUE(folded_within(folder, static_cast<int>(written)));
    EXPECT_GT(folder.folded(), 1u);
    expect_exact();
    // The next fold waits for the clock again.
    write_calls(200);
    const uint64_t seen = folder.looks();
    folder.wake();
    folder.await_look(seen);
    EXPECT_GT(pending(), 0);
    advance(settings_.every);
    folder.wake();
    EXPECT_TRUE(folded_within(folder, static_cast<int>(written)));
    expect_exact();
    EXPECT_TRUE(log_lines().empty());
}

// A fold that cannot run (here: a deltas table gone) is said once in the
// log, tried again a minute later, and folds once the schema is mended.
TEST_P(CountFold, AFailureIsSaidOnceAndTriedAgainLater) {
    write_calls(100);
    db().exec("ALTER TABLE KB_TERM_COUNT_DELTAS RENAME TO KB_TERM_COUNT_DELTAS_AWAY");
    config::count_fold::Folder folder(config::count_fold::Database(trans()), settings_);
    folder.await_look(0);
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_NE(log_lines()[0].find("not folded"), std::string::npos) << log_lines()[0];
    EXPECT_EQ(log_lines()[0].find("UID="), std::string::npos) << "no login in the log";
    // Tried again only after kRetry; the same failure is not said again.
    advance(settings_.every);
    uint64_t seen = folder.looks();
    folder.wake();
    folder.await_look(seen);
    advance(config::count_fold::kRetry);
    seen = folder.looks();
    folder.wake();
    folder.await_look(seen);
    EXPECT_EQ(log_lines().size(), 1u);
    EXPECT_GT(number("SELECT COUNT(*) FROM CUSTOMER_CALL_COUNT_DELTAS"), 0) << "a failed fold moved nothing";
    db().exec("ALTER TABLE KB_TERM_COUNT_DELTAS_AWAY RENAME TO KB_TERM_COUNT_DELTAS");
    advance(config::count_fold::kRetry);
    folder.wake();
    EXPECT_TRUE(folded_within(folder, 100));
    expect_exact();
}

HD_INSTANTIATE_DB_TEST(CountFold);

}  // namespace
