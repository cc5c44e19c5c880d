// The per-customer call counts the lists and the home page read: kept by
// triggers through every kind of change to the calls, untouched by a change
// rolled back, the same once folded, and taken again from the calls when a
// trigger was missing.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config/schema/schema.h"
#include "config/schema/schema_call_lists.h"
#include "config/schema/schema_kept_counts.h"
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
    // The counts as the readers read them, the folded rows and the pending
    // deltas summed (customers left with none are dropped).
    Counts kept() {
        return read("SELECT CUST_NO, SUM(ALL_CALLS), SUM(OPEN_CALLS) FROM " +
                    config::kept_rows_sql(config::kept_table::customer_calls) + " k GROUP BY CUST_NO");
    }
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
    // The search panel's kept counts as the readers read them (rows left at
    // zero are dropped).
    ByValue kept_by_value() {
        return read_by_value("SELECT CRITERION, CRITERION_NO, CUST_NO, SUM(ALL_CALLS), SUM(OPEN_CALLS) FROM " +
                             config::kept_rows_sql(config::kept_table::criterion_calls) +
                             " k GROUP BY CRITERION, CRITERION_NO, CUST_NO");
    }
    // Folds every pending delta; none is left.
    void fold() {
        std::string error;
        ASSERT_TRUE(config::fold_all_kept_counts(trans(), &error)) << error;
        const Want number[] = {Want::Number};
        for (const char* table : {"CUSTOMER_CALL_COUNT_DELTAS", "CALL_CRITERION_COUNT_DELTAS"}) {
            std::vector<Value> row;
            ASSERT_EQ(trans().select_into(std::string("SELECT COUNT(*) FROM ") + table, {}, row, number), 0)
                << trans().sqlerrtext;
            EXPECT_EQ(num(row.at(0)), 0) << table;
        }
    }
    // Every kept count (the customers', per criterion, the terms') that
    // differs from a recount, a line a key (kept, then recounted), read in
    // the database: the terms run to thousands of rows. The recount is
    // given back.
    std::vector<std::string> unlike_a_recount() {
        const struct {
            const char* keys;
            std::vector<const char*> sums;
            config::kept_table table;
        } kinds[] = {
            {"CUST_NO", {"ALL_CALLS", "OPEN_CALLS"}, config::kept_table::customer_calls},
            {"CRITERION, CRITERION_NO, CUST_NO", {"ALL_CALLS", "OPEN_CALLS"}, config::kept_table::criterion_calls},
            {"TERM",
             {"PROBLEM_CALLS", "SOLUTION_CALLS", "TEXT_CALLS", "PROBLEM_PUBLISHED", "SOLUTION_PUBLISHED",
              "TEXT_PUBLISHED"},
             config::kept_table::kb_terms}};
        std::vector<std::string> summed;
        for (const auto& kind : kinds) {
            std::string sums, some;
            for (const char* c : kind.sums) {
                sums += std::string(", SUM(") + c + ") AS " + c;
                some += std::string(some.empty() ? "" : " OR ") + "SUM(" + c + ") <> 0";
            }
            summed.push_back(std::string("SELECT ") + kind.keys + sums + " FROM " + config::kept_rows_sql(kind.table) +
                             " k GROUP BY " + kind.keys + " HAVING " + some);
        }
        for (size_t i = 0; i < summed.size(); ++i)
            db().exec("CREATE TEMP TABLE hd_kept_" + std::to_string(i) + " AS " + summed[i]);
        std::vector<std::string> out;
        EXPECT_EQ(trans().begin(), 0);
        std::string error;
        EXPECT_TRUE(config::recount_call_counts(trans(), &error)) << error;
        for (size_t i = 0; i < summed.size(); ++i) {
            const std::string kept = "SELECT * FROM hd_kept_" + std::to_string(i);
            EXPECT_GE(trans().query("SELECT 'kept', x.* FROM (" + kept + " EXCEPT " + summed[i] +
                                        ") x UNION ALL SELECT 'recounted', y.* FROM (" + summed[i] + " EXCEPT " + kept +
                                        ") y",
                                    {}, {},
                                    [&](const std::vector<Value>& r) {
                                        std::string line;
                                        for (const Value& v : r) line += v.to_text() + "|";
                                        out.push_back(line);
                                        return true;
                                    }),
                      0)
                << trans().sqlerrtext;
        }
        EXPECT_EQ(trans().rollback(), 0);
        for (size_t i = 0; i < summed.size(); ++i) db().exec("DROP TABLE hd_kept_" + std::to_string(i));
        return out;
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
    bool even = false;
    for (const char* sql : steps) {
        SCOPED_TRACE(sql);
        db().exec(sql);
        EXPECT_EQ(kept(), counted());
        // Folded after every other step: deltas summed onto folded rows.
        if ((even = !even)) fold();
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
    bool even = false;
    for (const char* sql : steps) {
        SCOPED_TRACE(sql);
        db().exec(sql);
        EXPECT_EQ(kept_by_value(), counted_by_value());
        if ((even = !even)) fold();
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
    // Folded counts and a pending delta alike.
    fold();
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED, STATUS_NO) VALUES (9000, 1, 0, 1)");
    db().exec("TRUNCATE LOGGED_CALLS");
    EXPECT_EQ(kept(), Counts{});
    EXPECT_EQ(kept_by_value(), ByValue{});
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED) VALUES (9001, 1, 0), (9002, 1, 1), "
              "(9003, 2, 0)");
    EXPECT_EQ(kept(), counted());
    EXPECT_EQ(kept(), (Counts{{1, {2, 1}}, {2, {1, 1}}}));
    EXPECT_EQ(kept_by_value(), counted_by_value());
}

// Writers never lock a count row: while another connection holds every
// count row of three customers (as a fold does while it runs), a delete,
// an insert and an update of their calls in one transaction wait for none
// of them.
TEST_P(CallCounts, AWriteLocksNoCountRow) {
    if (!pg()) GTEST_SKIP() << "SQLite has one writer at a time";
    const struct {
        const char* table;
        const char* row;  // the rows of one customer, CUST_NO following
    } cases[] = {
        {"CUSTOMER_CALL_COUNTS", "CUST_NO"},
        {"CALL_CRITERION_COUNTS", "CRITERION = 1 AND CRITERION_NO = 1 AND CUST_NO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_GE(trans().execute_immediate("DELETE FROM LOGGED_CALLS WHERE CALL_NO > 9000"), 0) << trans().sqlerrtext;
        db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED, LOGGED_BY, PRODUCT_NO, ASSIGNED_TO, "
                  "STATUS_NO) VALUES (9101, 1, 0, 1, 1, 2, 1), (9102, 2, 0, 1, 1, 2, 1), (9103, 3, 0, 1, 1, 2, 1)");
        fold();
        auto holder = db().connect_another();
        ASSERT_EQ(holder->begin(), 0);
        const std::string hold =
            std::string("SELECT 1 FROM ") + c.table + " WHERE " + c.row + " IN (1, 2, 3) FOR UPDATE";
        ASSERT_GE(holder->execute(hold), 0) << holder->sqlerrtext;
        platform::db::Transaction writer;
        writer.dbparm = db().dbparm_with_lock_wait(2000);
        ASSERT_EQ(writer.connect(), 0) << writer.sqlerrtext;
        ASSERT_EQ(writer.begin(), 0);
        for (const char* sql : {"DELETE FROM LOGGED_CALLS WHERE CALL_NO IN (9101, 9102, 9103)",
                                "INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED, LOGGED_BY) VALUES "
                                "(9104, 3, 0, 1), (9105, 1, 0, 1)",
                                "UPDATE LOGGED_CALLS SET CALL_CLOSED = 1 - CALL_CLOSED, CUST_NO = 4 - CUST_NO WHERE "
                                "CUST_NO IN (1, 2, 3)"})
            EXPECT_GE(writer.execute(sql), 0) << sql << "\n" << writer.sqlerrtext;
        EXPECT_EQ(writer.commit(), 0) << writer.sqlerrtext;
        ASSERT_EQ(holder->rollback(), 0);
        EXPECT_EQ(kept(), counted());
        EXPECT_EQ(kept_by_value(), counted_by_value());
    }
}

// An install made before the deltas (here: triggers that count nothing,
// no deltas tables; on SQLite update triggers that count nothing and no
// refusal of a REPLACE) gets the tables and today's trigger functions, which
// name their tables' schema and set their own search path, or today's
// triggers, when the schema is installed again over it; the counts it kept
// stay.
TEST_P(CallCounts, AnOlderInstallGetsTodaysTriggerBodies) {
    fold();  // an older install kept every count in place
    for (const char* table : {"CUSTOMER_CALL_COUNT_DELTAS", "CALL_CRITERION_COUNT_DELTAS", "KB_TERM_COUNT_DELTAS"})
        db().exec(std::string("DROP TABLE ") + table);
    const std::string bodies =
        "SELECT COUNT(*) FROM pg_proc WHERE proname IN ('hd_call_counts', 'hd_call_criterion_counts') AND "
        "pg_function_is_visible(oid) AND lower(prosrc) LIKE '%count_deltas%' AND array_to_string(proconfig, ',') LIKE "
        "'search_path=pg_catalog, %, pg_temp'";
    std::vector<Value> row;
    const Want want[] = {Want::Number};
    if (pg()) {
        for (const char* fn : {"hd_call_counts", "hd_call_criterion_counts"})
            db().exec(std::string("CREATE OR REPLACE FUNCTION ") + fn +
                      "() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN RETURN NULL; END $body$");
        ASSERT_EQ(trans().select_into(bodies, {}, row, want), 0) << trans().sqlerrtext;
        ASSERT_EQ(num(row.at(0)), 0);
    } else {
        for (const char* name : {"TR_CALL_COUNTS_UPDATE", "TR_CALL_CRITERION_COUNTS_UPDATE"}) {
            db().exec(std::string("DROP TRIGGER ") + name);
            db().exec(std::string("CREATE TRIGGER ") + name +
                      " AFTER UPDATE OF CALL_CLOSED ON LOGGED_CALLS BEGIN SELECT 1; END");
        }
        for (const char* name : {"TR_CALL_COUNTS_REPLACE", "TR_CALL_COUNTS_REPLACE_KEY"})
            db().exec(std::string("DROP TRIGGER ") + name);
    }
    std::string error;
    ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    if (pg()) {
        ASSERT_EQ(trans().select_into(bodies, {}, row, want), 0) << trans().sqlerrtext;
        EXPECT_EQ(num(row.at(0)), 2);
    }
    EXPECT_EQ(kept(), counted());
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED, STATUS_NO) VALUES (9001, 1, 0, 1)");
    db().exec("DELETE FROM LOGGED_CALLS WHERE CUST_NO = 2");
    db().exec("UPDATE LOGGED_CALLS SET CALL_CLOSED = 1 - CALL_CLOSED WHERE CUST_NO = 3");
    if (!pg())
        EXPECT_LT(trans().execute_immediate("REPLACE INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED, STATUS_NO) "
                                            "SELECT CALL_NO, 1, 0, 2 FROM LOGGED_CALLS WHERE CUST_NO = 3"),
                  0)
            << "a call's number taken by a REPLACE";
    EXPECT_EQ(kept(), counted());
    EXPECT_EQ(kept_by_value(), counted_by_value());
}

// Another program's writes with a conflict clause, one after another:
// each does what it says, or is refused, and leaves every kept count as a
// recount finds it. SQLite gives the triggers' statements the clause of
// the statement that fires them (an UPDATE OR REPLACE once reset a
// customer's counts, an INSERT OR FAIL left a call written and uncounted),
// and an OR REPLACE that takes a call's number would delete that call
// without its delete triggers: it is refused. PostgreSQL's ON CONFLICT and
// MERGE fire its insert, update and delete triggers.
TEST_P(CallCounts, EveryConflictClauseKeepsEveryCountRight) {
    const std::string first = "(SELECT MIN(CUST_NO) FROM LOGGED_CALLS)", last = "(SELECT MAX(CUST_NO) FROM LOGGED_CALLS)";
    const std::string columns =
        " (CALL_NO, CUST_NO, CALL_CLOSED, LOGGED_BY, PRODUCT_NO, ASSIGNED_TO, STATUS_NO, PROBLEM, SOLUTION, "
        "PUBLISH_TO_WEB) ";
    // The calls of customer `of` (from the original thirty) copied under
    // the number `to`: as they are, or changed in every counted column.
    const auto rows = [&](const std::string& to, const std::string& of, bool changed) {
        return columns + "SELECT " + to + ", " + (changed ? last + ", 1 - CALL_CLOSED" : "CUST_NO, CALL_CLOSED") +
               ", LOGGED_BY, " + (changed ? "(SELECT MIN(PRODUCT_NO) FROM LOGGED_CALLS), 2, 3" : "PRODUCT_NO, "
               "ASSIGNED_TO, STATUS_NO") + ", " + (changed ? "'written again ' || PROBLEM, NULL" : "PROBLEM, SOLUTION") +
               ", " + (changed ? "1 - PUBLISH_TO_WEB" : "PUBLISH_TO_WEB") + " FROM LOGGED_CALLS WHERE CALL_NO <= 30 " +
               "AND CUST_NO = " + of;
    };
    // Even numbers new, odd ones taken.
    const std::string half_new = "CALL_NO + CASE WHEN CALL_NO % 2 = 0 THEN 6000 ELSE 0 END";
    const std::string upsert_set =
        " ON CONFLICT (CALL_NO) DO UPDATE SET CUST_NO = EXCLUDED.CUST_NO, CALL_CLOSED = EXCLUDED.CALL_CLOSED, "
        "PRODUCT_NO = EXCLUDED.PRODUCT_NO, STATUS_NO = EXCLUDED.STATUS_NO, PROBLEM = EXCLUDED.PROBLEM, "
        "SOLUTION = EXCLUDED.SOLUTION, PUBLISH_TO_WEB = EXCLUDED.PUBLISH_TO_WEB";
    const struct {
        const char* name;
        std::optional<bool> pg;  // on that database alone
        std::string sql;
        const char* refused;  // what the refusal says (lower case); null: done
    } writes[] = {
        {"UPDATE OR REPLACE", false,
         "UPDATE OR REPLACE LOGGED_CALLS SET CALL_CLOSED = 1 - CALL_CLOSED WHERE CUST_NO = " + first, nullptr},
        {"UPDATE OR IGNORE", false,
         "UPDATE OR IGNORE LOGGED_CALLS SET CUST_NO = " + last + ", STATUS_NO = 2 WHERE CALL_NO % 2 = 0 AND CUST_NO = " +
             first,
         nullptr},
        {"UPDATE OR FAIL", false,
         "UPDATE OR FAIL LOGGED_CALLS SET PRODUCT_NO = (SELECT MIN(PRODUCT_NO) FROM LOGGED_CALLS), CALL_CLOSED = 1 - "
         "CALL_CLOSED WHERE CUST_NO = " + last,
         nullptr},
        {"UPDATE OR ABORT", false,
         "UPDATE OR ABORT LOGGED_CALLS SET ASSIGNED_TO = LOGGED_BY, CUST_NO = " + first + " WHERE CALL_NO % 5 = 1",
         nullptr},
        {"UPDATE OR ROLLBACK", false,
         "UPDATE OR ROLLBACK LOGGED_CALLS SET PROBLEM = 'rolled ' || PROBLEM, CALL_CLOSED = 1 - CALL_CLOSED WHERE "
         "CALL_NO % 3 = 0",
         nullptr},
        {"INSERT OR REPLACE of new calls", false,
         "INSERT OR REPLACE INTO LOGGED_CALLS" + rows("CALL_NO + 1000", first, false), nullptr},
        {"REPLACE INTO of new calls", false, "REPLACE INTO LOGGED_CALLS" + rows("CALL_NO + 5000", last, true), nullptr},
        {"INSERT OR IGNORE of new calls and taken numbers", false,
         "INSERT OR IGNORE INTO LOGGED_CALLS" + rows(half_new, last, true), nullptr},
        {"INSERT OR FAIL of new calls", false,
         "INSERT OR FAIL INTO LOGGED_CALLS" + rows("CALL_NO + 2000", last, false), nullptr},
        {"INSERT OR ABORT of new calls", false,
         "INSERT OR ABORT INTO LOGGED_CALLS" + rows("CALL_NO + 3000", first, true), nullptr},
        {"INSERT OR ROLLBACK of new calls", false,
         "INSERT OR ROLLBACK INTO LOGGED_CALLS" + rows("CALL_NO + 4000", last, true), nullptr},
        {"REPLACE INTO calls that stand", false, "REPLACE INTO LOGGED_CALLS" + rows("CALL_NO", first, true),
         "a replace would delete it"},
        {"INSERT OR REPLACE of new calls and taken numbers", false,
         "INSERT OR REPLACE INTO LOGGED_CALLS" + rows(half_new + " + 5000", last, true), "a replace would delete it"},
        {"INSERT OR REPLACE of taken numbers with an ON CONFLICT clause", false,
         "INSERT OR REPLACE INTO LOGGED_CALLS" + rows("CALL_NO", first, true) + upsert_set, "a replace would delete it"},
        {"UPDATE OR REPLACE onto another call's number", false,
         "UPDATE OR REPLACE LOGGED_CALLS SET CALL_NO = (SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CUST_NO = " + last +
             ") WHERE CALL_NO = (SELECT MAX(CALL_NO) FROM LOGGED_CALLS WHERE CUST_NO = " + first + ")",
         "a replace would delete it"},
        {"INSERT OR ABORT of a taken number", false, "INSERT OR ABORT INTO LOGGED_CALLS" + rows("CALL_NO", first, true),
         "unique"},
        {"INSERT of a taken number", {}, "INSERT INTO LOGGED_CALLS" + rows("CALL_NO", last, true), "unique"},
        {"INSERT ON CONFLICT DO UPDATE, new calls and taken numbers", {},
         "INSERT INTO LOGGED_CALLS" + rows(half_new + " + 1000", first, true) + upsert_set, nullptr},
        {"INSERT ON CONFLICT DO NOTHING, new calls and taken numbers", {},
         "INSERT INTO LOGGED_CALLS" + rows(half_new + " + 2000", last, true) + " ON CONFLICT DO NOTHING", nullptr},
        {"MERGE", true,
         "MERGE INTO logged_calls c USING (SELECT CALL_NO + CASE WHEN CALL_NO % 2 = 0 THEN 9000 ELSE 0 END AS n, "
         "CUST_NO AS cust, PROBLEM AS p FROM LOGGED_CALLS WHERE CALL_NO <= 30) s ON c.call_no = s.n WHEN MATCHED AND "
         "s.n % 3 = 0 THEN DELETE WHEN MATCHED THEN UPDATE SET cust_no = " + last + ", call_closed = 1 - "
         "c.call_closed, problem = 'merged' WHEN NOT MATCHED THEN INSERT (call_no, cust_no, call_closed, problem) "
         "VALUES (s.n, s.cust, 0, s.p)",
         nullptr},
    };
    for (const auto& w : writes) {
        if (w.pg && *w.pg != pg()) continue;
        SCOPED_TRACE(w.name);
        const Counts before = kept();
        const ByValue before_by_value = kept_by_value();
        if (!w.refused) {
            db().exec(w.sql);
            EXPECT_TRUE(kept() != before || kept_by_value() != before_by_value) << "the write changes counts";
        } else {
            EXPECT_LT(trans().execute_immediate(w.sql), 0) << "refused";
            std::string said = trans().sqlerrtext;
            for (char& c : said) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(said.find(w.refused), std::string::npos) << trans().sqlerrtext;
            EXPECT_EQ(kept(), before);
            EXPECT_EQ(kept_by_value(), before_by_value);
            continue;
        }
        EXPECT_EQ(unlike_a_recount(), std::vector<std::string>{});
        fold();
    }
}

HD_INSTANTIATE_DB_TEST(CallCounts);

}  // namespace
