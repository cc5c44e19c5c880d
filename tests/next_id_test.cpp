// Key allocation from the NEXT_ID counters on both databases: the sequence,
// commits that survive the caller's rollback, the failure paths with the
// autocommit setting left as found, lock conflicts, and many writers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/n_cst_next_id.h"
#include "config/schema/schema.h"
#include "install_test_util.h"
#include "platform/text.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Dialect;
using platform::db::Param;
using platform::db::Transaction;

// Fixture for the counter tests; GetParam() names the database under test, and only "sqlite" and
// PostgreSQL get special handling below.
class NextIdTest : public hdtest::DbTest {
protected:
    void SetUp() override {
        // The base SetUp runs first so that trans() is connected before the schema is built on it.
        hdtest::DbTest::SetUp();
        std::string error;
        // Schema and seed are rebuilt before every test, so each seeded counter starts at 0: the
        // first key handed out is 1, and an untouched counter still reads 0.
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        ASSERT_TRUE(config::seed(trans(), &error)) << error;
    }

    // The stored counter, read on a connection of its own, so that only
    // committed work is seen; -1 when the row is missing.
    double stored(const std::string& table, const std::string& column) {
        auto other = db().connect_another();
        std::vector<Value> out;
        const std::vector<Param> p = {Param(Value(table)), Param(Value(column))};
        EXPECT_GE(
            other->select_into("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = ? AND COLUMN_NAME = ?", p, out), 0);
        // A missing row and a NULL counter both read as -1, so a test cannot tell them apart here.
        return out.empty() || out[0].is_null() ? -1 : out[0].num();
    }

    void set_counter(const std::string& table, const std::string& column, double value) {
        const std::vector<Param> p = {Param(Value(value)), Param(Value(table)), Param(Value(column))};
        // The UPDATE goes through trans(), the same connection the tests hand to n_cst_next_id. A
        // non-zero return stops the test and shows sqlerrtext.
        ASSERT_EQ(trans().execute("UPDATE NEXT_ID SET NEXT_ID = ? WHERE TABLE_NAME = ? AND COLUMN_NAME = ?", p), 0)
            << trans().sqlerrtext;
    }

    // Another connection that waits only briefly for a lock held elsewhere.
    std::unique_ptr<Transaction> impatient_connection() {
        auto t = std::make_unique<Transaction>();
        std::string dbparm = db().dbparm();
        // The timeout is inserted just before the last single quote of dbparm, so it lands inside
        // the quoted connect string rather than after it.
        if (GetParam() == "sqlite") dbparm.insert(dbparm.rfind('\''), ";Timeout=150");
        t->dbparm = dbparm;
        EXPECT_EQ(t->connect(), 0) << t->sqlerrtext;
        if (t->dialect() == Dialect::PostgreSQL) {
            // PostgreSQL gets its 150 ms wait from a session setting after connecting. Any dialect
            // other than these two gets no shortened wait here.
            EXPECT_EQ(t->execute_immediate("SET lock_timeout = 150"), 0);
        }
        return t;
    }

    long count_rows(const std::string& sql) {
        auto other = db().connect_another();
        std::vector<Value> out;
        EXPECT_GE(other->select_into(sql, {}, out), 0);
        // Reads the first column of the first row as a number. It gives -1 when the query returns
        // no row, which keeps that case apart from a real count of 0.
        return out.empty() ? -1 : static_cast<long>(out[0].num());
    }
};

// Two calls per counter give 1 then 2. The value stored on the other connection is already 2, so
// each call commits its own bump.
TEST_P(NextIdTest, HandsOutTheNextNumberOfEachSeededCounter) {
    const std::pair<const char*, const char*> counters[] = {{"logged_calls", "call_no"},
                                                            {"additional_calls", "additional_call_no"},
                                                            {"call_activity", "call_activity_id"},
                                                            {"customers", "cust_no"},
                                                            {"products", "product_no"}};
    n_cst_next_id ids(trans());
    for (auto [table, column] : counters) {
        EXPECT_EQ(ids.of_getnextid(table, column), 1) << table << ids.of_geterrtext();
        EXPECT_EQ(ids.of_getnextid(table, column), 2) << table;
        EXPECT_EQ(stored(table, column), 2) << table;
    }
}

TEST_P(NextIdTest, CounterAt1000GivesConsecutiveKeysAndCommitsEach) {
    set_counter("logged_calls", "call_no", 1000);
    n_cst_next_id ids(trans());
    // With the counter set to 1000, the key handed out is the stored value plus one, and it is
    // visible to another connection at once.
    EXPECT_EQ(ids.of_getnextid("logged_calls", "call_no"), 1001);
    EXPECT_EQ(stored("logged_calls", "call_no"), 1001);
    EXPECT_EQ(ids.of_getnextid("logged_calls", "call_no"), 1002);
    EXPECT_EQ(ids.of_geterrtext(), "");
    // Other counters are untouched.
    EXPECT_EQ(stored("additional_calls", "additional_call_no"), 0);
}

// A key once handed out stays taken, even when the row that used it is
// rolled back; and work the caller left open is committed with the counter.
TEST_P(NextIdTest, CommitsOnItsOwnAndWithTheCallersOpenWork) {
    n_cst_next_id ids(trans());
    // The caller opens a transaction; after of_getnextid it is no longer open, so the call commits
    // what the caller started.
    ASSERT_EQ(trans().begin(), 0);
    ASSERT_EQ(ids.of_getnextid("logged_calls", "call_no"), 1);
    EXPECT_FALSE(trans().in_transaction());
    ASSERT_EQ(trans().begin(), 0);
    ASSERT_EQ(trans().execute("INSERT INTO LOGGED_CALLS (CALL_NO) VALUES (1)"), 0) << trans().sqlerrtext;
    // Rolling back the row that used key 1 does not give the key back: the next call still yields
    // 2.
    ASSERT_EQ(trans().rollback(), 0);
    EXPECT_EQ(ids.of_getnextid("logged_calls", "call_no"), 2);

    struct Case {
        const char* name;
        bool autocommit;
        bool explicit_begin;
    };
    // Case one has autocommit off, so the INSERT opens a transaction implicitly; case two has
    // autocommit on with an explicit begin. Both must end with the INSERT committed.
    const Case cases[] = {{"implicit transaction", false, false}, {"explicit transaction", true, true}};
    // Rows use 101 and 102, well clear of the keys the counter hands out in this test.
    long call_no = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trans().autocommit = c.autocommit;
        if (c.explicit_begin) {
            ASSERT_EQ(trans().begin(), 0);
        }
        const std::vector<Param> p = {Param(Value(++call_no))};
        ASSERT_EQ(trans().execute("INSERT INTO LOGGED_CALLS (CALL_NO) VALUES (?)", p), 0) << trans().sqlerrtext;
        ASSERT_TRUE(trans().in_transaction());
        // The result is only required to be above 2, because each case has already taken keys
        // before this point.
        EXPECT_GT(ids.of_getnextid("logged_calls", "call_no"), 2);
        EXPECT_FALSE(trans().in_transaction());
        EXPECT_EQ(trans().autocommit, c.autocommit);
        EXPECT_EQ(count_rows("SELECT COUNT(*) FROM LOGGED_CALLS WHERE CALL_NO = " + std::to_string(call_no)), 1);
        // Autocommit is reset to on, so the next case and later tests start from the usual
        // setting.
        trans().autocommit = true;
    }
}

// Every failure answers -1 with a readable reason, leaves no transaction
// open and the autocommit setting as it was.
TEST_P(NextIdTest, FailuresAnswerMinusOneAndLeaveAutocommitAsFound) {
    struct Case {
        const char* name;
        const char* table;
        const char* column;
        bool drop_table;
        const char* reason;
    };
    // Upper-case names are expected to fail, so the counter lookup matches names exactly. Empty
    // names fail as a missing counter. A dropped table must give a reason that mentions next_id.
    const Case cases[] = {
        {"missing counter", "logged_calls", "no_such_column", false, "no key counter for logged_calls.no_such_column"},
        {"counter names in another case", "LOGGED_CALLS", "CALL_NO", false, "no key counter"},
        {"empty names", "", "", false, "no key counter"},
        {"table gone", "logged_calls", "call_no", true, "next_id"},
    };
    for (const Case& c : cases) {
        for (bool autocommit : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (autocommit ? ", autocommit" : ", no autocommit"));
            // The table is dropped inside the inner loop, so both autocommit passes see it
            // missing; it is rebuilt after each pass.
            if (c.drop_table) db().exec("DROP TABLE NEXT_ID");
            trans().autocommit = autocommit;
            n_cst_next_id ids(trans());
            EXPECT_EQ(ids.of_getnextid(c.table, c.column), n_cst_next_id::failure);
            // The reason is lower-cased before the substring check, so the casing of the error
            // text does not matter.
            const std::string reason = platform::text::lower(ids.of_geterrtext());
            EXPECT_NE(reason.find(c.reason), std::string::npos) << ids.of_geterrtext();
            EXPECT_EQ(trans().autocommit, autocommit);
            EXPECT_FALSE(trans().in_transaction());
            trans().autocommit = true;
            if (c.drop_table) {
                std::string error;
                // The schema and seed are rebuilt so that the next pass, and the row count below,
                // find the table again.
                ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
                ASSERT_TRUE(config::seed(trans(), &error)) << error;
            }
        }
    }
    // No row was invented for the missing counter.
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM NEXT_ID"), 5);

    // A Transaction that never connected also yields -1, with a non-empty reason.
    Transaction unconnected;
    n_cst_next_id none(unconnected);
    EXPECT_EQ(none.of_getnextid("logged_calls", "call_no"), -1);
    EXPECT_NE(none.of_geterrtext(), "");
}

// A counter row locked by another writer: a few short waits, then -1 with
// the reason, the counter unchanged and the row written to the log; once
// the lock is gone the next key is the one after the stored value.
TEST_P(NextIdTest, LockedCounterFailsAfterBoundedWaitsAndIsReported) {
    hdtest::ScopedRegistry registry;
    hdtest::TempFolder install;
    // The install folder is pointed at a temporary folder, so Pelto.log is written where the test
    // can read it.
    registry.install_dir(install.path());

    auto waiter = impatient_connection();
    auto holder = db().connect_another();
    ASSERT_EQ(holder->begin(), 0);
    // The holder bumps the counter inside an open transaction and keeps the row lock; the
    // committed value stays 0 until it commits.
    ASSERT_EQ(holder->execute("UPDATE NEXT_ID SET NEXT_ID = NEXT_ID + 1 WHERE TABLE_NAME = 'logged_calls' AND "
                              "COLUMN_NAME = 'call_no'"),
              0)
        << holder->sqlerrtext;

    n_cst_next_id ids(*waiter);
    // The waiter, with its short lock timeout, gives up with a reason containing "stayed locked".
    // Its autocommit is still on and it has no transaction left open.
    EXPECT_EQ(ids.of_getnextid("logged_calls", "call_no"), -1);
    EXPECT_NE(ids.of_geterrtext().find("stayed locked"), std::string::npos) << ids.of_geterrtext();
    EXPECT_TRUE(waiter->autocommit);
    EXPECT_FALSE(waiter->in_transaction());
    EXPECT_NE(hdtest::read_text(install.file("Pelto.log")).find("Update Error: "), std::string::npos);

    ASSERT_EQ(holder->commit(), 0);
    // After the holder commits the counter is 1, so the next key is 2: the failed attempt changed
    // nothing.
    EXPECT_EQ(ids.of_getnextid("logged_calls", "call_no"), 2);
}

TEST_P(NextIdTest, SetTransConnectsAndReportsAFailedConnect) {
    hdtest::ScopedRegistry registry;
    hdtest::TempFolder install;
    registry.install_dir(install.path());

    Transaction t;
    n_cst_next_id ids(t);
    EXPECT_EQ(ids.of_settrans("ODBC", "ConnectString='DRIVER=NoSuchDriver;PWD=secret'", "", "", "", "", ""), 1);
    EXPECT_EQ(t.dbhandle(), 0);
    const std::string log = hdtest::read_text(install.file("Pelto.log"));
    EXPECT_NE(log.find("n_cst_next_id - of_getnextid: DBCode = "), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;

    // The same Transaction is reconnected with working parameters; of_getnextid then works on it,
    // and of_disconnect brings the handle back to 0.
    EXPECT_EQ(ids.of_settrans("ODBC", db().dbparm(), "", "", "", "", ""), 1);
    ASSERT_NE(t.dbhandle(), 0) << t.sqlerrtext;
    EXPECT_EQ(ids.of_getnextid("products", "product_no"), 1);
    ids.of_disconnect();
    EXPECT_EQ(t.dbhandle(), 0);
}

// Eight writers, each on its own connection, take 500 keys each from one
// counter: no key twice, none lost.
TEST_P(NextIdTest, ConcurrentAllocationsNeverShareAKey) {
    // 8 writers × 500 keys from a start of 5000 must cover exactly 5001 through 9000.
    constexpr int kThreads = 8;
    constexpr int kKeys = 500;
    constexpr double kStart = 5000;
    set_counter("call_activity", "call_activity_id", kStart);

    // Every connection is opened on the main thread before any writer starts, and each thread
    // touches only its own connection.
    std::vector<std::unique_ptr<Transaction>> conns;
    for (int i = 0; i < kThreads; ++i) {
        conns.push_back(db().connect_another());
        ASSERT_NE(conns.back()->dbhandle(), 0) << conns.back()->sqlerrtext;
    }
    std::vector<std::vector<double>> keys(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread writes only its own slot of keys and errors, so the shared vectors need no
        // lock. A thread stops at its first failure and records the reason.
        threads.emplace_back([&, i] {
            n_cst_next_id ids(*conns[i]);
            for (int k = 0; k < kKeys; ++k) {
                const double key = ids.of_getnextid("call_activity", "call_activity_id");
                if (key < 0) {
                    errors[i] = ids.of_geterrtext();
                    return;
                }
                keys[i].push_back(key);
            }
        });
    }
    for (std::thread& t : threads) t.join();

    std::set<double> all;
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(errors[i], "") << "writer " << i;
        // Each writer's keys must ascend. 4000 distinct values with a minimum of 5001 and a
        // maximum of 9000 fill that range exactly, so no key was lost and none was repeated.
        EXPECT_TRUE(std::is_sorted(keys[i].begin(), keys[i].end())) << "writer " << i;
        all.insert(keys[i].begin(), keys[i].end());
    }
    EXPECT_EQ(all.size(), size_t{kThreads * kKeys});
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(*all.begin(), kStart + 1);
    EXPECT_EQ(*all.rbegin(), kStart + kThreads * kKeys);
    EXPECT_EQ(stored("call_activity", "call_activity_id"), kStart + kThreads * kKeys);
}

// Runs the fixture once for each database parameter the macro supplies.
HD_INSTANTIATE_DB_TEST(NextIdTest);

}  // namespace
