// The sets of calls against their change log (docs/call-sets.md,
// "Consistency: the change log"): a search on the sets counts what the
// database counts, or the statements answer; never a stale count. Each
// change is read once while another transaction stays open; a log changed
// other than by its triggers and the hosts' prunes (rows deleted, a trigger
// replaced or added, the state row lost, a SQLite file put back under the
// host) is answered by a build or by the statements until the repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/sets/call_set_load.h"
#include "calls/sets/call_sets.h"
#include "component_test_util.h"
#include "config/schema/schema_call_sets.h"
#include "config/schema/schema_rows.h"
#include "platform/db/wal_keeper.h"
#include "sqlite_file_test_util.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Transaction;
using platform::db::Want;

class CallSetsLog : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::schema_and_seed(trans()));
        db().exec("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (1, 'Bakery')");
        for (int no = 1; no <= 40; ++no) log_call(trans(), no, no % 4 ? "printer jams" : "modem down");
        configure();
    }
    void TearDown() override {
        call_sets::configure({});
        DbTest::TearDown();
    }

    bool pg() { return trans().dialect() == platform::db::Dialect::PostgreSQL; }

    // Built by the first use, which waits; lines said kept.
    static void configure(size_t max_changes = call_sets::Settings{}.max_changes) {
        call_sets::Settings s;
        s.build = call_sets::Build::at_once;
        s.max_changes = max_changes;
        s.log = [](std::string_view line) { lines().emplace_back(line); };
        lines().clear();
        call_sets::configure(s);
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
    static size_t said(const std::string& words) {
        return static_cast<size_t>(std::count_if(lines().begin(), lines().end(), [&](const std::string& l) {
            return l.find(words) != std::string::npos;
        }));
    }

    static void log_call(Transaction& t, int no, const char* problem) {
        const Param p[] = {Param("n", Value(no)), Param("p", Value(problem))};
        ASSERT_GE(t.execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM) VALUES (:n, 1, {ts "
                            "'2026-01-05 09:00:00'}, :p)",
                            p),
                  0)
            << t.sqlerrtext;
    }
    static void change(Transaction& t, int no, const char* problem) {
        const Param p[] = {Param("n", Value(no)), Param("p", Value(problem))};
        ASSERT_GE(t.execute("UPDATE LOGGED_CALLS SET PROBLEM = :p WHERE CALL_NO = :n", p), 0) << t.sqlerrtext;
    }
    static void run(Transaction& t, const std::string& sql) {
        ASSERT_GE(t.execute_immediate(sql), 0) << sql << ": " << t.sqlerrtext;
    }

    // The calls with a word of the problem beginning with word (upper case),
    // as the database counts them, and as the sets do on host (nullopt: the
    // sets do not answer, the statements do).
    long in_database(const std::string& word) {
        std::vector<Value> row;
        const Param p[] = {Param("w", Value(word))};
        EXPECT_EQ(trans().select_into("SELECT COUNT(*) FROM LOGGED_CALLS WHERE UPPER(PROBLEM) LIKE :w || '%' OR "
                                      "UPPER(PROBLEM) LIKE '% ' || :w || '%'",
                                      p, row, std::vector<Want>{Want::Number}),
                  0)
            << trans().sqlerrtext;
        return row.empty() ? -1 : static_cast<long>(row[0].num());
    }
    static std::optional<long> in_sets(Transaction& host, const std::string& word) {
        const std::optional<call_sets::View> v = call_sets::current(host);
        if (!v) return std::nullopt;
        return static_cast<long>(v->index().word_start(call_sets::Text::problem, word).cardinality());
    }
    // The sets answer as the database does, or not at all; whether they did.
    bool never_wrong(Transaction& host, const std::string& word = "MODEM") {
        const std::optional<long> sets = in_sets(host, word);
        if (sets) {
            EXPECT_EQ(*sets, in_database(word)) << word;
        }
        return sets.has_value();
    }
    call_sets::Held held() { return call_sets::held(trans()); }

    // The log's table named past a session's TEMP table of its name.
    std::string log_table() {
        if (!pg()) return "main.CALL_CHANGES";
        std::vector<Value> row;
        EXPECT_EQ(trans().select_into("SELECT quote_ident(current_schema()) || '.call_changes'", {}, row,
                                      std::vector<Want>{Want::String}),
                  0)
            << trans().sqlerrtext;
        return row.empty() ? std::string() : row[0].to_text();
    }

    // What hdadmin recount does to the log.
    void recount() {
        std::string error;
        ASSERT_TRUE(config::rows::in_transaction(trans(), &error,
                                                 [&](std::string* e) { return config::reset_call_changes(trans(), e); }))
            << error;
    }
};

// A transaction that has written and stays open (PostgreSQL: its id holds
// the snapshots' xmin back) while other connections change calls: each
// search reads only the changes new to it, each once, more of them in all
// than a build is asked for at once, and the held transaction's own change
// once it commits. SQLite serialises writers: there the changes alone. (The
// held transaction logs calls of words of their own: a change of the same
// words would wait for its kept counts.)
TEST_P(CallSetsLog, EachChangeIsReadOnceWhileAWriterStaysOpen) {
    configure(4);  // more changes than that in one read: built again
    ASSERT_TRUE(never_wrong(trans()));
    std::unique_ptr<Transaction> holder = db().connect_another(), writer = db().connect_another();
    if (pg()) {
        ASSERT_GE(holder->begin(), 0) << holder->sqlerrtext;
        log_call(*holder, 200, "zebra held open");
    }
    for (int no = 2; no <= 11; ++no) {
        change(*writer, no, "modem");
        EXPECT_TRUE(never_wrong(trans()));
        EXPECT_EQ(held().changes_read, static_cast<uint64_t>(no - 1)) << "each change read once";
    }
    if (pg()) {
        ASSERT_GE(holder->commit(), 0) << holder->sqlerrtext;
        EXPECT_TRUE(never_wrong(trans(), "ZEBRA"));
        EXPECT_EQ(held().changes_read, 11u);
        // A transaction that began before a read, with no id yet, and
        // writes after it: its rows are read once it commits.
        ASSERT_GE(holder->begin(), 0) << holder->sqlerrtext;
        run(*holder, "SELECT COUNT(*) FROM LOGGED_CALLS");
        EXPECT_TRUE(never_wrong(trans()));
        log_call(*holder, 201, "zebra late");
        change(*writer, 12, "modem");
        EXPECT_TRUE(never_wrong(trans(), "ZEBRA"));
        ASSERT_GE(holder->commit(), 0) << holder->sqlerrtext;
        EXPECT_TRUE(never_wrong(trans(), "ZEBRA"));
        EXPECT_TRUE(never_wrong(trans()));
        EXPECT_EQ(held().changes_read, 13u);
    }
    EXPECT_EQ(held().builds, 1u) << "the changes are read, never built again";
}

// Ways of changing the log other than its triggers and the hosts' prunes,
// each taken between two searches, around a change of calls: the next
// search is answered by a build, or by the statements until the repair
// (hdadmin recount), which is said once with the mend; after the repair
// the sets answer again and keep the changes that follow.
TEST_P(CallSetsLog, ChangesToTheLogAreAnsweredByABuildOrTheStatements) {
    enum Outcome { kept, built, refused };
    struct Way {
        const char* name;
        std::optional<bool> pg;  // on that database alone
        std::vector<std::string> before, after;  // around the change, on the writing connection
        Outcome outcome;
    };
    const Way ways[] = {
        {"the host's prune", {}, {"prune"}, {}, kept},
        {"log rows deleted", {}, {}, {"DELETE FROM CALL_CHANGES WHERE CALL_NO IN (20, 21)"}, built},
        {"log emptied", {}, {}, {"DELETE FROM CALL_CHANGES"}, built},
        {"a log trigger replaced by one that does nothing", false,
         {"DROP TRIGGER TR_CALL_CHANGES_UPDATE",
          "CREATE TRIGGER TR_CALL_CHANGES_UPDATE AFTER UPDATE ON LOGGED_CALLS BEGIN SELECT 1; END"},
         {},
         refused},
        {"a log trigger replaced by one that does nothing", true,
         {"CREATE OR REPLACE FUNCTION hd_call_changes() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; "
          "END$$"},
         {},
         refused},
        {"a log trigger made with a condition never true", true,
         {"CREATE OR REPLACE TRIGGER tr_call_changes_update AFTER UPDATE ON logged_calls REFERENCING OLD TABLE AS "
          "hd_old NEW TABLE AS hd_new FOR EACH STATEMENT WHEN (false) EXECUTE FUNCTION hd_call_changes()",
          "ALTER TABLE logged_calls ENABLE ALWAYS TRIGGER tr_call_changes_update"},
         {},
         refused},
        {"a log function's search path reset", true, {"ALTER FUNCTION hd_call_changes() RESET search_path"}, {},
         refused},
        {"a log function's search path set to find a session's own tables first", true,
         {"ALTER FUNCTION hd_call_changes_log_delete() SET search_path = pg_temp, pg_catalog"},
         {},
         refused},
        {"a log function's tables named without their schema, found by its search path", true,
         {"DO $$BEGIN EXECUTE replace(pg_get_functiondef(CAST('hd_call_changes' AS regproc)), "
          "quote_ident(current_schema()) || '.', ''); EXECUTE format('ALTER FUNCTION hd_call_changes() SET "
          "search_path = %I, pg_temp', current_schema()); END$$"},
         {},
         refused},
        {"a trigger on the log that drops its rows", false,
         {"CREATE TRIGGER TR_SKIP BEFORE INSERT ON CALL_CHANGES BEGIN SELECT RAISE(IGNORE); END"}, {}, refused},
        {"a trigger on the log that drops its rows", true,
         {"CREATE FUNCTION hd_skip() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$",
          "CREATE TRIGGER tr_skip BEFORE INSERT OR UPDATE ON call_changes FOR EACH ROW EXECUTE FUNCTION hd_skip()"},
         {},
         refused},
        {"a trigger on the state row that keeps its epoch, the log emptied", false,
         {"CREATE TRIGGER TR_KEEP BEFORE UPDATE ON CALL_SETS_STATE BEGIN SELECT RAISE(IGNORE); END"},
         {"DELETE FROM CALL_CHANGES"},
         refused},
        {"a trigger on the state row that keeps its epoch, the log emptied", true,
         {"CREATE FUNCTION hd_keep() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$",
          "CREATE TRIGGER tr_keep BEFORE UPDATE ON call_sets_state FOR EACH ROW EXECUTE FUNCTION hd_keep()"},
         {"DELETE FROM CALL_CHANGES"},
         refused},
    };
    std::unique_ptr<Transaction> writer = db().connect_another();
    auto steps = [&](const std::vector<std::string>& sql) {
        for (const std::string& s : sql) {
            std::string error;
            if (s == "prune") {
                ASSERT_TRUE(call_sets::prune(*writer, 0, &error)) << error;
            } else {
                run(*writer, s);
            }
        }
    };
    int call = 20;
    for (const Way& way : ways) {
        if (way.pg && *way.pg != pg()) continue;
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(never_wrong(trans()));
        const uint64_t builds = held().builds;
        const size_t mends = said("hdadmin recount");
        steps(way.before);
        change(*writer, call++, "modem");
        log_call(*writer, 100 + call++, "modem new");
        steps(way.after);
        EXPECT_EQ(never_wrong(trans()), way.outcome != refused);
        if (way.outcome != refused) {
            EXPECT_EQ(held().builds > builds, way.outcome == built);
            continue;
        }
        change(*writer, call++, "modem again");
        EXPECT_FALSE(never_wrong(trans())) << "until the repair";
        EXPECT_EQ(said("hdadmin recount"), mends + 1) << "said once";
        recount();
        EXPECT_TRUE(never_wrong(trans()));
        change(*writer, call++, "modem after");
        EXPECT_TRUE(never_wrong(trans())) << "the log written again";
    }
}

// A session that changes the log beside its triggers, or whose own TEMP
// objects stand in for the log's tables, around changes of 4 calls: every
// call is found, by the log (kept) or by a build (the epoch moved); never
// the count of the calls the log still names. The session's objects go
// with it.
TEST_P(CallSetsLog, ASessionsOwnLogChangesLoseNoCall) {
    enum Outcome { kept, built };
    struct Way {
        const char* name;
        std::optional<bool> pg;  // on that database alone
        std::vector<std::string> before, after;  // around the changes, on the session
        Outcome outcome;
    };
    const std::string calls = "CALL_NO IN (31, 32, 33, 34)";
    const Way ways[] = {
        {"the log's change numbers moved back", false, {}, {"UPDATE CALL_CHANGES SET CHANGE_NO = -CALL_NO WHERE " + calls},
         built},
        {"the log's change numbers moved back", true, {}, {"UPDATE call_changes SET change_no = 3 WHERE " + calls}, built},
        {"the log's calls renumbered", {}, {}, {"UPDATE CALL_CHANGES SET CALL_NO = CALL_NO + 100000 WHERE " + calls},
         built},
        {"a TEMP table named as the log", false,
         {"CREATE TEMP TABLE call_changes (CHANGE_NO INTEGER PRIMARY KEY AUTOINCREMENT, CALL_NO INTEGER NOT NULL "
          "UNIQUE)"},
         {},
         kept},
        {"a TEMP table named as the log", true,
         {"CREATE TEMP TABLE call_changes (call_no INTEGER PRIMARY KEY, change_no BIGINT NOT NULL)"}, {}, kept},
        {"a TEMP table named as the log's state, the log's rows deleted", {},
         {"CREATE TEMP TABLE call_sets_state (id INTEGER PRIMARY KEY, epoch BIGINT NOT NULL, pruned_below BIGINT NOT "
          "NULL)",
          "INSERT INTO call_sets_state (id, epoch, pruned_below) VALUES (1, 0, 9223372036854775807)"},
         {"DELETE FROM main_log WHERE CALL_NO IN (31, 32, 33)"},  // the newest row kept (SQLite checks it)
         built},
        {"a TEMP trigger that drops the log's rows", false,
         {"CREATE TEMP TRIGGER hd_drop BEFORE INSERT ON main.CALL_CHANGES BEGIN SELECT RAISE(IGNORE); END"}, {},
         built},
        {"a TEMP trigger that drops the log's updates", false,
         {"CREATE TEMP TRIGGER hd_drop BEFORE UPDATE ON main.CALL_CHANGES BEGIN SELECT RAISE(IGNORE); END"}, {},
         built},
        // The newest row kept (SQLite checks it).
        {"the log's rows written again with old numbers", false, {},
         {"INSERT OR REPLACE INTO CALL_CHANGES (CHANGE_NO, CALL_NO) SELECT -CALL_NO, CALL_NO FROM CALL_CHANGES WHERE "
          "CALL_NO IN (31, 32, 33)"},
         built},
        {"the log's rows written again with old numbers", true, {},
         {"INSERT INTO call_changes (call_no, change_no) SELECT call_no, 3 FROM call_changes WHERE " + calls +
          " ON CONFLICT (call_no) DO UPDATE SET change_no = EXCLUDED.change_no"},
         built},
        {"a TEMP trigger that writes the log's rows again with old numbers", false,
         {"CREATE TEMP TRIGGER hd_again AFTER INSERT ON main.CALL_CHANGES WHEN NEW.CALL_NO <> 34 BEGIN INSERT OR "
          "REPLACE INTO CALL_CHANGES (CHANGE_NO, CALL_NO) VALUES (-NEW.CALL_NO, NEW.CALL_NO); END",
          "CREATE TEMP TRIGGER hd_again_too AFTER UPDATE ON main.CALL_CHANGES WHEN NEW.CALL_NO <> 34 BEGIN UPDATE "
          "CALL_CHANGES SET CHANGE_NO = -NEW.CALL_NO WHERE CALL_NO = NEW.CALL_NO; END"},
         {},
         built},
        // Past the counter, but each row takes the one before's number.
        {"the log's rows written again under one new number", false, {},
         {"INSERT OR REPLACE INTO CALL_CHANGES (CHANGE_NO, CALL_NO) SELECT 1000000, CALL_NO FROM CALL_CHANGES WHERE " +
          calls},
         built},
        {"the log's rows given one new number", false, {},
         {"UPDATE OR REPLACE CALL_CHANGES SET CHANGE_NO = 2000000 WHERE " + calls}, built},
        // In one transaction, as a prune raises the cut and deletes below
        // it; the newest row kept (SQLite checks it).
        {"the prune's cut raised, the log's rows deleted below it, the cut set back", {}, {},
         {"BEGIN", "UPDATE CALL_SETS_STATE SET PRUNED_BELOW = PRUNED_BELOW + 1000000000000",
          "DELETE FROM main_log WHERE CALL_NO IN (31, 32, 33)",
          "UPDATE CALL_SETS_STATE SET PRUNED_BELOW = PRUNED_BELOW - 1000000000000", "COMMIT"},
         built},
        {"the state row deleted, the log's rows deleted, the row written back", {}, {},
         {"BEGIN", "CREATE TEMP TABLE hd_state AS SELECT * FROM CALL_SETS_STATE", "DELETE FROM CALL_SETS_STATE",
          "DELETE FROM main_log WHERE CALL_NO IN (31, 32, 33)", "INSERT INTO CALL_SETS_STATE SELECT * FROM hd_state",
          "COMMIT"},
         built},
        {"the log's rows deleted, the epoch set back", true, {},
         {"BEGIN", "CREATE TEMP TABLE hd_epoch AS SELECT epoch FROM call_sets_state",
          "DELETE FROM main_log WHERE call_no IN (31, 32, 33)",
          "UPDATE call_sets_state SET epoch = (SELECT epoch FROM hd_epoch)", "COMMIT"},
         built},
    };
    char word = 'A';
    for (const Way& way : ways) {
        if (way.pg && *way.pg != pg()) continue;
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(never_wrong(trans()));
        const uint64_t builds = held().builds;
        const std::string changed = std::string("SIDE") + word++;
        {
            std::unique_ptr<Transaction> session = db().connect_another();
            for (const std::string& sql : way.before) run(*session, sql);
            for (int no = 31; no <= 34; ++no) change(*session, no, changed.c_str());
            for (std::string sql : way.after) {
                if (const size_t at = sql.find("main_log"); at != std::string::npos) sql.replace(at, 8, log_table());
                run(*session, sql);
            }
        }
        EXPECT_EQ(in_database(changed), 4);
        EXPECT_EQ(in_sets(trans(), changed), std::optional<long>(4)) << "every call found";
        EXPECT_EQ(held().builds > builds, way.outcome == built);
    }
}

// Another program's writes of calls with a conflict clause, which SQLite
// gives the log's triggers too, and PostgreSQL's ON CONFLICT and MERGE:
// each change is read from the log, nothing is built again, and the calls
// an OR REPLACE takes the numbers of are gone from the sets too.
TEST_P(CallSetsLog, WritesWithAnyConflictClauseAreReadFromTheLog) {
    run(trans(), "UPDATE LOGGED_CALLS SET CUST_NO = NULL WHERE CALL_NO BETWEEN 21 AND 24");
    ASSERT_TRUE(never_wrong(trans()));
    const uint64_t builds = held().builds;
    const std::string calls = " CALL_NO IN (31, 32, 33, 34)";
    // The four calls written again with the word, or copied under numbers
    // past `offset`.
    const auto rows = [&](const char* offset) {
        return std::string(" (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM) SELECT CALL_NO + ") + offset +
               ", CUST_NO, DATE_LOGGED, :w FROM LOGGED_CALLS WHERE" + calls;
    };
    const struct {
        const char* name;
        std::optional<bool> pg;  // on that database alone
        std::string sql;         // :w the word
    } writes[] = {
        {"UPDATE OR IGNORE", false, "UPDATE OR IGNORE LOGGED_CALLS SET PROBLEM = :w WHERE" + calls},
        {"UPDATE OR FAIL", false, "UPDATE OR FAIL LOGGED_CALLS SET PROBLEM = :w WHERE" + calls},
        {"UPDATE OR ABORT", false, "UPDATE OR ABORT LOGGED_CALLS SET PROBLEM = :w WHERE" + calls},
        {"UPDATE OR ROLLBACK", false, "UPDATE OR ROLLBACK LOGGED_CALLS SET PROBLEM = :w WHERE" + calls},
        {"UPDATE OR REPLACE", false, "UPDATE OR REPLACE LOGGED_CALLS SET PROBLEM = :w WHERE" + calls},
        {"INSERT OR IGNORE of new calls", false, "INSERT OR IGNORE INTO LOGGED_CALLS" + rows("1000")},
        {"INSERT OR FAIL of new calls", false, "INSERT OR FAIL INTO LOGGED_CALLS" + rows("2000")},
        {"INSERT OR REPLACE of new calls", false, "INSERT OR REPLACE INTO LOGGED_CALLS" + rows("3000")},
        {"REPLACE INTO of new calls", false, "REPLACE INTO LOGGED_CALLS" + rows("4000")},
        {"INSERT ON CONFLICT DO UPDATE", {},
         "INSERT INTO LOGGED_CALLS" + rows("0") + " ON CONFLICT (CALL_NO) DO UPDATE SET PROBLEM = EXCLUDED.PROBLEM"},
        {"MERGE", true,
         "MERGE INTO logged_calls c USING (SELECT call_no FROM logged_calls WHERE" + calls +
             ") s ON c.call_no = s.call_no WHEN MATCHED THEN UPDATE SET problem = :w"},
        // Last: the four calls take the numbers of four without a
        // customer (refused for calls with one).
        {"UPDATE OR REPLACE onto other calls' numbers", false,
         "UPDATE OR REPLACE LOGGED_CALLS SET CALL_NO = CALL_NO - 10, PROBLEM = :w WHERE" + calls},
    };
    char word = 'A';
    for (const auto& w : writes) {
        if (w.pg && *w.pg != pg()) continue;
        SCOPED_TRACE(w.name);
        const std::string changed = std::string("CLAUSE") + word++;
        std::unique_ptr<Transaction> session = db().connect_another();
        const Param p[] = {Param("w", Value(changed))};
        ASSERT_GE(session->execute(w.sql, p), 0) << session->sqlerrtext;
        EXPECT_EQ(in_database(changed), 4);
        EXPECT_EQ(in_sets(trans(), changed), std::optional<long>(4)) << "every call found";
        EXPECT_TRUE(never_wrong(trans(), "PRINTER")) << "calls that gave their numbers up gone";
        EXPECT_EQ(held().builds, builds) << "read from the log";
    }
}

// CALL_SETS_STATE's row deleted: the statements answer, said once with the
// mend, until hdadmin recount makes the row again.
TEST_P(CallSetsLog, ALostStateRowIsMadeAgainByTheRepair) {
    ASSERT_TRUE(never_wrong(trans()));
    std::unique_ptr<Transaction> writer = db().connect_another();
    run(*writer, "DELETE FROM CALL_SETS_STATE");
    change(*writer, 2, "modem");
    EXPECT_FALSE(never_wrong(trans()));
    change(*writer, 3, "modem");
    EXPECT_FALSE(never_wrong(trans()));
    EXPECT_EQ(said("(CALL_SETS_STATE) is missing: run hdadmin recount"), 1u) << "said once";
    recount();
    EXPECT_TRUE(never_wrong(trans()));
    change(*writer, 5, "modem");
    EXPECT_TRUE(never_wrong(trans()));
    EXPECT_EQ(said("in use again"), 1u);
}

// The memory bound holds while changes are applied, not only at a build:
// changes that would take the index past it drop the index, which is said
// once with the mend; the statements answer, and no build is tried again
// in this process.
TEST_P(CallSetsLog, TheBoundHoldsWhileChangesAreApplied) {
    ASSERT_TRUE(never_wrong(trans()));
    const size_t built = held().bytes;
    ASSERT_GT(built, 0u);
    call_sets::Settings s;
    s.build = call_sets::Build::at_once;
    s.max_bytes = built + (64 << 10);
    s.log = [](std::string_view line) { lines().emplace_back(line); };
    call_sets::configure(s);
    ASSERT_TRUE(never_wrong(trans())) << "built within the bound";
    std::unique_ptr<Transaction> writer = db().connect_another();
    ASSERT_GE(writer->begin(), 0) << writer->sqlerrtext;
    for (int no = 1000; no < 3000; ++no) {
        std::string problem = "modem";
        for (int w = 0; w < 8; ++w) problem += " W" + std::to_string(no * 8 + w);
        log_call(*writer, no, problem.c_str());
    }
    ASSERT_GE(writer->commit(), 0) << writer->sqlerrtext;
    EXPECT_FALSE(never_wrong(trans()));
    EXPECT_EQ(held().bytes, 0u) << "dropped";
    const uint64_t builds = held().builds;
    change(*writer, 3, "modem");
    EXPECT_FALSE(never_wrong(trans()));
    EXPECT_EQ(held().builds, builds) << "not built again";
    EXPECT_EQ(said("raise HD_CALL_SETS_MB"), 1u) << "said once";
}

// Calls moved to earlier dates past the strays a merge waits for: with room
// for the index and its copy, the copy in order replaces the index; without
// it the index stays as it is, answers as ever, and the refusal is said
// once however often it is met.
TEST_P(CallSetsLog, AMergeHeldByTheBoundLeavesTheIndexAsItIs) {
    ASSERT_TRUE(never_wrong(trans()));
    const size_t built = held().bytes;
    std::unique_ptr<Transaction> writer = db().connect_another();
    int call = 1;
    auto move_ten = [&] {
        for (int i = 0; i < 10; ++i, ++call) {
            const Param p[] = {Param("n", Value(call)), Param("d", Value(platform::DateTime{{2025, 1, 1 + call % 28}, {}}))};
            ASSERT_GE(writer->execute("UPDATE LOGGED_CALLS SET DATE_LOGGED = :d WHERE CALL_NO = :n", p), 0)
                << writer->sqlerrtext;
        }
    };
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "room for the copy" : "no room");
        call_sets::Settings s;
        s.build = call_sets::Build::at_once;
        s.max_bytes = room ? 0 : built + built / 2;
        s.merge_strays = 8;
        s.merge_pause = {};
        s.log = [](std::string_view line) { lines().emplace_back(line); };
        call_sets::configure(s);
        ASSERT_TRUE(never_wrong(trans()));
        for (int round = 0; round < 2; ++round) {
            move_ten();
            change(*writer, call - 1, "modem moved");
            EXPECT_TRUE(never_wrong(trans()));
        }
        EXPECT_EQ(held().merges, room ? 2u : 0u);
        EXPECT_EQ(held().strays, room ? 0u : 20u);
    }
    EXPECT_EQ(said("are not put back"), 1u) << "said once";
}

// A build in the background that fails is tried again 1, 4, 16, then
// every 20 minutes after, whatever the searches and changes of calls
// meanwhile (the host's clock, here the test's); a repair of the log has
// the next search try at once.
TEST_P(CallSetsLog, AFailedBuildWaitsForItsTimeOrTheRepair) {
    static call_sets::Clock::time_point now{std::chrono::hours(1)};
    call_sets::Settings s;
    s.build = call_sets::Build::background;
    s.now = [] { return now; };
    s.log = [](std::string_view line) { lines().emplace_back(line); };
    lines().clear();
    call_sets::configure(s);
    std::unique_ptr<Transaction> writer = db().connect_another();
    run(*writer, "DELETE FROM CALL_SETS_STATE");
    EXPECT_FALSE(in_sets(trans(), "MODEM"));
    call_sets::await_build(trans());
    ASSERT_EQ(held().builds, 1u);
    int call = 2;
    for (const int minutes : {1, 4, 16, 20, 20}) {
        SCOPED_TRACE(std::to_string(minutes) + " min");
        const uint64_t builds = held().builds;
        now += std::chrono::minutes(minutes) - std::chrono::seconds(1);
        change(*writer, call++, "modem");
        EXPECT_FALSE(in_sets(trans(), "MODEM"));
        EXPECT_EQ(held().builds, builds) << "not before its time";
        now += std::chrono::seconds(1);
        EXPECT_FALSE(in_sets(trans(), "MODEM"));
        call_sets::await_build(trans());
        EXPECT_EQ(held().builds, builds + 1);
    }
    EXPECT_EQ(said("(CALL_SETS_STATE) is missing"), 1u) << "said once";
    recount();
    EXPECT_FALSE(in_sets(trans(), "MODEM")) << "begun in the background";
    call_sets::await_build(trans());
    EXPECT_TRUE(never_wrong(trans()));
    EXPECT_EQ(said("in use again"), 1u);
}

// SQLite: the file put back under the running host to a copy older than
// the host's place in the log, and written past that place before the next
// search (the log's counter starts again from the copy's), by cp over the
// file and by SQLite's backup: built again, never the stale count.
TEST_P(CallSetsLog, AFileCopiedBackUnderTheHostIsBuiltAgain) {
    if (pg()) GTEST_SKIP() << "SQLite's file";
    const std::string file = hdtest::sqlite_file(trans()), copy = file + ".copy";
    ASSERT_FALSE(file.empty()) << trans().sqlerrtext;
    // cp: the write-ahead log emptied into the file first, so that the file
    // holds the database whole.
    auto cp = [&](const std::string& from, const std::string& to) {
        EXPECT_TRUE(platform::db::wait_for_wal_keeper_idle());
        std::vector<Value> done;
        const Want wants[] = {Want::Number, Want::Number, Want::Number};
        EXPECT_EQ(trans().select_into("PRAGMA wal_checkpoint(TRUNCATE)", {}, done, wants), 0) << trans().sqlerrtext;
        EXPECT_EQ(done.at(0).num(), 0) << "the checkpoint was not blocked";
        std::error_code ec;
        return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    };
    int call = 2;
    for (const bool by_cp : {true, false}) {
        SCOPED_TRACE(by_cp ? "cp" : "backup");
        ASSERT_TRUE(never_wrong(trans()));
        const uint64_t builds = held().builds;
        ASSERT_TRUE(by_cp ? cp(file, copy) : hdtest::sqlite_backup(file, copy));
        std::unique_ptr<Transaction> writer = db().connect_another();
        for (int i = 0; i < 3; ++i) change(*writer, call++, "modem before");
        ASSERT_TRUE(never_wrong(trans()));
        writer.reset();
        ASSERT_TRUE(by_cp ? cp(copy, file) : hdtest::sqlite_backup(copy, file));
        // A connection of its own after the copy: its first write moves
        // the write-ahead log, and every other connection reads anew.
        writer = db().connect_another();
        for (int i = 0; i < 6; ++i) change(*writer, call++, "modem after");
        EXPECT_TRUE(never_wrong(trans()));
        EXPECT_EQ(held().builds, builds + 1);
    }
    std::filesystem::remove(copy);
}

}  // namespace

HD_INSTANTIATE_DB_TEST(CallSetsLog);
