// The per-customer call counts the lists and the home page read: kept by
// triggers through every kind of change to the calls, untouched by a change
// rolled back, and taken again from the calls when a trigger was missing.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "config/schema/schema.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Dialect;
using platform::db::Want;
using Counts = std::map<long, std::pair<long, long>>;
// (criterion, value, customer) to (all calls, open calls).
using ByValue = std::map<std::tuple<long, long, long>, std::pair<long, long>>;

long num(const Value& v) { return v.kind() == platform::Kind::Number ? static_cast<long>(v.num()) : 0; }

class CallCounts : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        ASSERT_TRUE(config::seed(trans(), &error)) << error;
        ASSERT_TRUE(config::load_demo(trans(), {{2024, 3, 15}, {12, 0, 0, 0}}, &error)) << error;
    }

    Counts read(const std::string& sql) {
        Counts out;
        const Want number[] = {Want::Number, Want::Number, Want::Number};
        EXPECT_GE(trans().query(sql, {}, number,
                                [&](const std::vector<Value>& r) {
                                    if (num(r[1]) != 0 || num(r[2]) != 0) out[num(r[0])] = {num(r[1]), num(r[2])};
                                    return true;
                                }),
                  0)
            << trans().sqlerrtext;
        return out;
    }
    // The table's counts (customers left with none are dropped).
    Counts kept() { return read("SELECT CUST_NO, ALL_CALLS, OPEN_CALLS FROM CUSTOMER_CALL_COUNTS"); }
    // The same counted from the calls.
    Counts counted() {
        return read(
            "SELECT CUST_NO, COUNT(*), SUM(CASE WHEN CALL_CLOSED = 0 THEN 1 ELSE 0 END) FROM LOGGED_CALLS "
            "WHERE CUST_NO IS NOT NULL GROUP BY CUST_NO");
    }
    bool pg() { return trans().dialect() == Dialect::PostgreSQL; }

    ByValue read_by_value(const std::string& sql) {
        ByValue out;
        const Want number[] = {Want::Number, Want::Number, Want::Number, Want::Number, Want::Number};
        EXPECT_GE(trans().query(sql, {}, number,
                                [&](const std::vector<Value>& r) {
                                    if (num(r[3]) != 0 || num(r[4]) != 0)
                                        out[{num(r[0]), num(r[1]), num(r[2])}] = {num(r[3]), num(r[4])};
                                    return true;
                                }),
                  0)
            << trans().sqlerrtext;
        return out;
    }
    // The search panel's kept counts (rows left at zero are dropped).
    ByValue kept_by_value() {
        return read_by_value(
            "SELECT CRITERION, CRITERION_NO, CUST_NO, ALL_CALLS, OPEN_CALLS FROM CALL_CRITERION_COUNTS");
    }
    // The same counted from the calls, criteria numbered as the table does.
    ByValue counted_by_value() {
        std::string sql;
        const char* columns[] = {"LOGGED_BY", "PRODUCT_NO", "ASSIGNED_TO", "STATUS_NO"};
        for (int i = 0; i < 4; ++i) {
            const std::string c = columns[i];
            sql += std::string(sql.empty() ? "" : " UNION ALL ") + "SELECT " + std::to_string(i + 1) + ", " + c +
                   ", CUST_NO, COUNT(*), SUM(CASE WHEN CALL_CLOSED = 0 THEN 1 ELSE 0 END) FROM LOGGED_CALLS WHERE " +
                   "CUST_NO IS NOT NULL AND " + c + " IS NOT NULL GROUP BY " + c + ", CUST_NO";
        }
        return read_by_value(sql);
    }
};

TEST_P(CallCounts, FollowEveryChangeToTheCalls) {
    ASSERT_FALSE(kept().empty()) << "the demo calls are counted";
    EXPECT_EQ(kept(), counted());
    const char* const steps[] = {
        // several rows in one statement, a call without customer, an unknown state
        ("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED) VALUES (9001, 1, 0), (9002, 1, 1), (9003, 2, 0), "
         "(9004, NULL, 0), (9005, 3, NULL)"),
        "UPDATE LOGGED_CALLS SET CALL_CLOSED = 1 WHERE CALL_NO = 9001",
        "UPDATE LOGGED_CALLS SET CALL_CLOSED = 0 WHERE CALL_NO IN (9002, 9005)",
        "UPDATE LOGGED_CALLS SET CUST_NO = 2 WHERE CALL_NO IN (9001, 9002)",
        "UPDATE LOGGED_CALLS SET CUST_NO = 1 WHERE CALL_NO = 9004",
        "UPDATE LOGGED_CALLS SET CUST_NO = NULL WHERE CALL_NO = 9003",
        "UPDATE LOGGED_CALLS SET CALL_DESCRIPTION = 'changed, counts not'",
        "UPDATE LOGGED_CALLS SET CALL_NO = CALL_NO + 100000 WHERE CALL_NO = 9005",
        "DELETE FROM LOGGED_CALLS WHERE CALL_NO IN (9001, 9003, 109005)",
        "DELETE FROM LOGGED_CALLS WHERE CUST_NO = 1",
    };
    for (const char* sql : steps) {
        SCOPED_TRACE(sql);
        db().exec(sql);
        EXPECT_EQ(kept(), counted());
    }
}

// Every change of a criterion's column, the customer or the open state moves
// a call between the per-value counts; other changes leave them.
TEST_P(CallCounts, PerValueCountsFollowEveryChangeToTheCalls) {
    ASSERT_FALSE(kept_by_value().empty()) << "the demo calls are counted";
    EXPECT_EQ(kept_by_value(), counted_by_value());
    const char* const steps[] = {
        // several rows in one statement, values missing, no customer, an unknown state
        ("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED, LOGGED_BY, PRODUCT_NO, ASSIGNED_TO, STATUS_NO) "
         "VALUES (9001, 1, 0, 1, 1, 2, 1), (9002, 1, 1, 1, 1, 2, 5), (9003, 2, 0, NULL, 2, NULL, 1), "
         "(9004, NULL, 0, 1, 1, 1, 1), (9005, 3, NULL, 2, NULL, 2, NULL)"),
        "UPDATE LOGGED_CALLS SET STATUS_NO = 5, CALL_CLOSED = 1 WHERE CALL_NO = 9001",
        "UPDATE LOGGED_CALLS SET STATUS_NO = 2 WHERE CALL_NO IN (9002, 9003, 9005)",
        "UPDATE LOGGED_CALLS SET ASSIGNED_TO = 1 WHERE CALL_NO IN (9001, 9003)",
        "UPDATE LOGGED_CALLS SET ASSIGNED_TO = NULL, PRODUCT_NO = 2 WHERE CALL_NO = 9002",
        "UPDATE LOGGED_CALLS SET LOGGED_BY = 3, PRODUCT_NO = 1 WHERE CALL_NO IN (9003, 9005)",
        "UPDATE LOGGED_CALLS SET CALL_CLOSED = 0 WHERE CALL_NO IN (9002, 9005)",
        "UPDATE LOGGED_CALLS SET CUST_NO = 2 WHERE CALL_NO IN (9001, 9002)",
        "UPDATE LOGGED_CALLS SET CUST_NO = 1 WHERE CALL_NO = 9004",
        "UPDATE LOGGED_CALLS SET CUST_NO = NULL WHERE CALL_NO = 9003",
        "UPDATE LOGGED_CALLS SET STATUS_NO = STATUS_NO, CALL_DESCRIPTION = 'changed, counts not'",
        "UPDATE LOGGED_CALLS SET CALL_NO = CALL_NO + 100000 WHERE CALL_NO = 9005",
        "DELETE FROM LOGGED_CALLS WHERE CALL_NO IN (9001, 9003, 109005)",
        "DELETE FROM LOGGED_CALLS WHERE CUST_NO = 1",
    };
    for (const char* sql : steps) {
        SCOPED_TRACE(sql);
        db().exec(sql);
        EXPECT_EQ(kept_by_value(), counted_by_value());
    }
}

TEST_P(CallCounts, AChangeRolledBackLeavesThemAsTheyWere) {
    const Counts before = kept();
    const ByValue before_by_value = kept_by_value();
    ASSERT_EQ(trans().begin(), 0);
    ASSERT_GE(trans().execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED, STATUS_NO) VALUES (9001, 1, 0, 1)"),
              0);
    ASSERT_GE(trans().execute("UPDATE LOGGED_CALLS SET CALL_CLOSED = 1 - CALL_CLOSED"), 0);
    ASSERT_NE(kept(), before);
    ASSERT_NE(kept_by_value(), before_by_value);
    ASSERT_EQ(trans().rollback(), 0);
    EXPECT_EQ(kept(), before);
    EXPECT_EQ(kept_by_value(), before_by_value);
}

TEST_P(CallCounts, TakenAgainWhenATriggerWasMissing) {
    db().exec(pg() ? "DROP TRIGGER tr_call_counts_insert ON logged_calls" : "DROP TRIGGER TR_CALL_COUNTS_INSERT");
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED) VALUES (9001, 1, 0)");
    ASSERT_NE(kept(), counted()) << "a call inserted without the trigger is not counted";
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    EXPECT_EQ(kept(), counted());
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED) VALUES (9002, 1, 0)");
    EXPECT_EQ(kept(), counted()) << "the trigger stands again";
}

// An install made before the per-value counts gets the table and its counts;
// one whose trigger was dropped gets it back and its counts taken again.
TEST_P(CallCounts, PerValueCountsTakenAgainWhenATriggerOrTheTableWasMissing) {
    const std::string insert =
        "INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED, LOGGED_BY, PRODUCT_NO, ASSIGNED_TO, STATUS_NO) "
        "VALUES ";
    const struct {
        const char* trigger;
        const char* call;
    } missing[] = {{"tr_call_criterion_counts_update", "(9001, 1, 0, 1, 1, 1, 1)"},
                   {"tr_call_criterion_counts_insert", "(9002, 1, 0, 1, 1, 1, 1)"}};
    for (const auto& m : missing) {
        SCOPED_TRACE(m.trigger);
        db().exec(std::string("DROP TRIGGER ") + m.trigger + (pg() ? " ON logged_calls" : ""));
        db().exec("UPDATE LOGGED_CALLS SET STATUS_NO = 2 WHERE CALL_NO = (SELECT MIN(CALL_NO) FROM LOGGED_CALLS "
                  "WHERE STATUS_NO = 1)");
        db().exec(insert + m.call);
        ASSERT_NE(kept_by_value(), counted_by_value()) << "changes made without a trigger are not counted";
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        EXPECT_EQ(kept_by_value(), counted_by_value());
    }
    db().exec("DROP TABLE CALL_CRITERION_COUNTS");
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    EXPECT_EQ(kept_by_value(), counted_by_value());
    db().exec(insert + "(9003, 2, 0, 2, 2, 2, 2)");
    EXPECT_EQ(kept_by_value(), counted_by_value()) << "the triggers stand again";
}

// TRUNCATE fires no row or statement trigger of the other kinds: the
// counts are emptied with the calls in the same transaction, and an
// install made before that trigger gets it (and its counts taken again).
TEST_P(CallCounts, EmptiedByATruncateAndKeptForCallsLoggedAfter) {
    if (!pg()) GTEST_SKIP() << "PostgreSQL's TRUNCATE";
    db().exec("DROP TRIGGER tr_call_counts_truncate ON logged_calls");
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    ASSERT_EQ(trans().begin(), 0);
    ASSERT_GE(trans().execute("TRUNCATE LOGGED_CALLS"), 0) << trans().sqlerrtext;
    EXPECT_EQ(kept(), Counts{});
    ASSERT_EQ(trans().rollback(), 0);
    EXPECT_EQ(kept(), counted()) << "a truncate rolled back leaves the counts";
    ASSERT_FALSE(kept().empty());
    db().exec("TRUNCATE LOGGED_CALLS");
    EXPECT_EQ(kept(), Counts{});
    EXPECT_EQ(kept_by_value(), ByValue{});
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED) VALUES (9001, 1, 0), (9002, 1, 1), "
              "(9003, 2, 0)");
    EXPECT_EQ(kept(), counted());
    EXPECT_EQ(kept(), (Counts{{1, {2, 1}}, {2, {1, 1}}}));
    EXPECT_EQ(kept_by_value(), counted_by_value());
}

// Programs that delete several calls of the same customers in one
// transaction each never wait for each other in a circle: a delete locks
// the count rows in key order, whatever order they are stored in. Seen from
// outside: while it waits for the middle customer's row it holds the first
// customer's and not yet the last's.
TEST_P(CallCounts, ADeleteLocksTheCountRowsInKeyOrder) {
    if (!pg()) GTEST_SKIP() << "SQLite has one writer at a time";
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED, LOGGED_BY, PRODUCT_NO, ASSIGNED_TO, STATUS_NO) "
              "VALUES (9101, 1, 0, 1, 1, 2, 1), (9102, 2, 0, 1, 1, 2, 1), (9103, 3, 0, 1, 1, 2, 1)");
    const auto number = [](platform::db::Transaction& t, const std::string& sql) {
        std::vector<Value> row;
        const Want want[] = {Want::Number};
        EXPECT_EQ(t.select_into(sql, {}, row, want), 0) << t.sqlerrtext << "\n" << sql;
        return row.empty() ? -1L : num(row[0]);
    };
    const struct {
        const char* table;
        const char* row;  // the rows of one customer, CUST_NO following
    } cases[] = {
        {"CUSTOMER_CALL_COUNTS", "CUST_NO"},
        {"CALL_CRITERION_COUNTS", "CRITERION = 1 AND CRITERION_NO = 1 AND CUST_NO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string table = c.table, row = c.row;
        // Stored last customer first: a scan of the table meets them backwards.
        for (const char* cust : {"3", "2", "1"})
            db().exec("UPDATE " + table + " SET ALL_CALLS = ALL_CALLS WHERE " + row + " = " + cust);
        auto holder = db().connect_another(), deleter = db().connect_another(), onlooker = db().connect_another();
        const long pid = number(*deleter, "SELECT pg_backend_pid()");
        ASSERT_EQ(holder->begin(), 0);
        ASSERT_EQ(number(*holder, "SELECT CUST_NO FROM " + table + " WHERE " + row + " = 2 FOR UPDATE"), 2);
        bool deleted = false;
        std::atomic<bool> done = false;
        std::thread program([&] {
            deleted = deleter->begin() == 0 &&
                      deleter->execute("DELETE FROM LOGGED_CALLS WHERE CALL_NO IN (9101, 9102, 9103)") == 0 &&
                      deleter->rollback() == 0;
            done = true;
        });
        const std::string waiting = "SELECT COUNT(*) FROM pg_locks WHERE NOT granted AND pid = " + std::to_string(pid);
        while (!done && number(*onlooker, waiting) == 0) std::this_thread::yield();
        EXPECT_FALSE(done) << "the delete waits for the row held";
        std::vector<long> free;
        EXPECT_GE(onlooker->query("SELECT CUST_NO FROM " + table + " WHERE " + row + " IN (1, 3) FOR UPDATE SKIP LOCKED",
                                  {}, {},
                                  [&](const std::vector<Value>& r) {
                                      free.push_back(num(r[0]));
                                      return true;
                                  }),
                  0)
            << onlooker->sqlerrtext;
        EXPECT_EQ(free, std::vector<long>{3}) << "the first customer's row held, the last's not yet";
        ASSERT_EQ(holder->rollback(), 0);
        program.join();
        EXPECT_TRUE(deleted) << deleter->sqlerrtext;
    }
}

// An install made before the delete locked its rows in order gets the new
// function bodies when the schema is installed again over it.
TEST_P(CallCounts, AnOlderInstallGetsTodaysTriggerBodies) {
    if (!pg()) GTEST_SKIP() << "SQLite's triggers take one row at a time";
    for (const char* fn : {"hd_call_counts", "hd_call_criterion_counts"})
        db().exec(std::string("CREATE OR REPLACE FUNCTION ") + fn +
                  "() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN RETURN NULL; END $body$");
    const std::string bodies =
        "SELECT COUNT(*) FROM pg_proc WHERE proname IN ('hd_call_counts', 'hd_call_criterion_counts') AND "
        "pg_function_is_visible(oid) AND prosrc LIKE '%ORDER BY%FOR UPDATE%'";
    std::vector<Value> row;
    const Want want[] = {Want::Number};
    ASSERT_EQ(trans().select_into(bodies, {}, row, want), 0) << trans().sqlerrtext;
    ASSERT_EQ(num(row.at(0)), 0);
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    ASSERT_EQ(trans().select_into(bodies, {}, row, want), 0) << trans().sqlerrtext;
    EXPECT_EQ(num(row.at(0)), 2);
    db().exec("DELETE FROM LOGGED_CALLS WHERE CUST_NO = 1");
    EXPECT_EQ(kept(), counted());
    EXPECT_EQ(kept_by_value(), counted_by_value());
}

HD_INSTANTIATE_DB_TEST(CallCounts);

}  // namespace
