// A failed statement spoils its transaction on both databases; a Savepoint
// lets a caller that tolerates the failure go on; PostgreSQL connections
// take no savepoint of the driver's around each statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/savepoint.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::kSqlError;
using platform::db::kSqlOk;
using platform::db::Savepoint;
using platform::db::Transaction;
using platform::db::Want;

class SavepointTest : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db().exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(50))");
    }
    // The ids committed, read by another connection.
    std::vector<long> committed() {
        auto other = db().connect_another();
        std::vector<long> ids;
        const Want w[] = {Want::Number};
        EXPECT_EQ(other->query("SELECT id FROM items ORDER BY id", {}, w,
                               [&](const std::vector<Value>& row) {
                                   ids.push_back(static_cast<long>(row[0].num()));
                                   return true;
                               }),
                  kSqlOk)
            << other->sqlerrtext;
        return ids;
    }
    long insert(Transaction& t, int id) {
        return t.execute_immediate("INSERT INTO items (id) VALUES (" + std::to_string(id) + ")");
    }
    long insert(int id) { return insert(trans(), id); }
};

// Without a savepoint the failure is the transaction's: nothing more runs in
// it, and commit() says the work is gone instead of answering success
// (PostgreSQL's COMMIT of a failed transaction rolls back without an error).
TEST_P(SavepointTest, AFailedStatementSpoilsItsTransaction) {
    for (const bool implicit : {false, true}) {
        SCOPED_TRACE(implicit ? "autocommit off" : "begin()");
        trans().autocommit = !implicit;
        if (!implicit) {
            ASSERT_EQ(trans().begin(), kSqlOk);
        }
        ASSERT_EQ(insert(1), kSqlOk) << trans().sqlerrtext;
        EXPECT_EQ(insert(1), kSqlError);  // duplicate
        EXPECT_EQ(insert(2), kSqlError);
        EXPECT_NE(trans().sqlerrtext.find("rolled back"), std::string::npos) << trans().sqlerrtext;
        EXPECT_EQ(trans().commit(), kSqlError);
        EXPECT_FALSE(trans().in_transaction());
        EXPECT_EQ(committed(), std::vector<long>{});
        // The next transaction starts clean.
        ASSERT_EQ(insert(3), kSqlOk) << trans().sqlerrtext;
        ASSERT_EQ(trans().commit(), kSqlOk);
        trans().autocommit = true;
        EXPECT_EQ(committed(), std::vector<long>{3});
        db().exec("DELETE FROM items");
    }
    // Rolled back by the caller, it is not reported again; outside a
    // transaction a failure ends nothing.
    ASSERT_EQ(trans().begin(), kSqlOk);
    EXPECT_EQ(trans().execute_immediate("SELECT * FROM no_such_table"), kSqlError);
    EXPECT_EQ(trans().rollback(), kSqlOk);
    EXPECT_EQ(trans().execute_immediate("SELECT * FROM no_such_table"), kSqlError);
    EXPECT_EQ(insert(4), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(committed(), std::vector<long>{4});
}

TEST_P(SavepointTest, ATakenBackFailureLeavesTheTransactionGoingOn) {
    struct Case {
        const char* why;
        bool implicit;   // autocommit off, no statement run yet
        bool fail;       // the statement in the savepoint fails
        bool keep;       // commit() is called
        std::vector<long> expected;
    } cases[] = {
        {"failed, dropped by the destructor", false, true, false, {1, 3}},
        {"failed, commit() refuses", false, true, true, {1, 3}},
        {"succeeded and kept", false, false, true, {1, 2, 3}},
        {"succeeded, not kept", false, false, false, {1, 3}},
        {"autocommit off: the implicit transaction opens first", true, true, false, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        trans().autocommit = !c.implicit;
        if (!c.implicit) {
            ASSERT_EQ(trans().begin(), kSqlOk);
            ASSERT_EQ(insert(1), kSqlOk) << trans().sqlerrtext;
        }
        {
            Savepoint sp(trans());
            EXPECT_TRUE(sp.active());
            const long rc = c.fail ? trans().execute_immediate("INSERT INTO no_such_table (id) VALUES (2)") : insert(2);
            EXPECT_EQ(rc, c.fail ? kSqlError : kSqlOk);
            if (c.keep) {
                EXPECT_EQ(sp.commit(), c.fail ? kSqlError : kSqlOk);
            }
            if (c.fail) {
                EXPECT_EQ(trans().sqlcode, kSqlError) << "the tolerated statement's status is kept";
                EXPECT_FALSE(trans().sqlerrtext.empty());
            }
        }
        if (c.fail) {
            EXPECT_EQ(trans().sqlcode, kSqlError) << "the destructor keeps the status too";
        }
        if (c.implicit) {
            ASSERT_EQ(insert(1), kSqlOk) << trans().sqlerrtext;
        }
        ASSERT_EQ(insert(3), kSqlOk) << trans().sqlerrtext;
        ASSERT_EQ(trans().commit(), kSqlOk) << trans().sqlerrtext;
        trans().autocommit = true;
        EXPECT_EQ(committed(), c.expected);
        db().exec("DELETE FROM items");
    }
}

TEST_P(SavepointTest, NestedSavepointsTakeBackOnlyTheirOwn) {
    ASSERT_EQ(trans().begin(), kSqlOk);
    {
        Savepoint outer(trans());
        ASSERT_EQ(insert(1), kSqlOk);
        {
            Savepoint inner(trans());
            EXPECT_EQ(insert(1), kSqlError);
        }
        ASSERT_EQ(insert(2), kSqlOk) << trans().sqlerrtext;
        ASSERT_EQ(outer.commit(), kSqlOk) << trans().sqlerrtext;
    }
    {
        Savepoint again(trans());
        ASSERT_EQ(insert(3), kSqlOk);
        again.rollback();
        EXPECT_FALSE(again.active());
    }
    ASSERT_EQ(trans().commit(), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(committed(), (std::vector<long>{1, 2}));
}

// Where no transaction is open a failure ends nothing: no statement is sent.
// A transaction ended inside the savepoint's scope leaves it nothing to do.
TEST_P(SavepointTest, CostsNothingWhereNothingCanBeLost) {
    const unsigned long long before = trans().statements_sent();
    {
        Savepoint sp(trans());
        EXPECT_FALSE(sp.active());
        EXPECT_EQ(sp.commit(), kSqlOk);
    }
    EXPECT_EQ(trans().statements_sent(), before);
    ASSERT_EQ(trans().begin(), kSqlOk);
    {
        Savepoint sp(trans());
        ASSERT_EQ(insert(1), kSqlOk);
        ASSERT_EQ(trans().commit(), kSqlOk);
        const unsigned long long after_commit = trans().statements_sent();
        EXPECT_EQ(sp.commit(), kSqlOk);
        EXPECT_EQ(trans().statements_sent(), after_commit);
    }
    EXPECT_EQ(trans().sqlcode, kSqlOk);
    EXPECT_EQ(committed(), std::vector<long>{1});
}

// The commands as SQL text, as the class sends them; any case, WORK and the
// word SAVEPOINT optional where SQL allows it.
TEST_P(SavepointTest, TheCommandsAsText) {
    ASSERT_EQ(trans().begin(), kSqlOk);
    ASSERT_EQ(trans().execute_immediate("savepoint first_one"), kSqlOk) << trans().sqlerrtext;
    ASSERT_EQ(insert(1), kSqlOk);
    ASSERT_EQ(trans().execute_immediate("SAVEPOINT b2 ;"), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(insert(1), kSqlError);
    EXPECT_EQ(trans().execute_immediate("Rollback Work To b2"), kSqlOk) << trans().sqlerrtext;
    ASSERT_EQ(insert(2), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(trans().execute_immediate("RELEASE b2"), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(trans().execute_immediate("rollback to savepoint FIRST_ONE"), kSqlOk) << trans().sqlerrtext;
    ASSERT_EQ(insert(3), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(trans().execute_immediate("release savepoint first_one;"), kSqlOk) << trans().sqlerrtext;
    for (const char* bad : {"SAVEPOINT a b", "SAVEPOINT 'a'", "RELEASE SAVEPOINT", "ROLLBACK TO SAVEPOINT 1a"})
        EXPECT_EQ(trans().execute_immediate(bad), kSqlError) << bad;
    ASSERT_EQ(trans().commit(), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(committed(), std::vector<long>{3});
}

// The check-in inside a caller's transaction: when it fails (here: the
// database has no sessions table or procedure) the caller's work goes on.
TEST_P(SavepointTest, AFailedCheckInLeavesTheCallersTransactionGoingOn) {
    ASSERT_EQ(trans().begin(), kSqlOk);
    ASSERT_EQ(insert(1), kSqlOk);
    EXPECT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(5)"), kSqlError);
    EXPECT_FALSE(trans().sqlerrtext.empty()) << "the check-in's own error is reported";
    EXPECT_TRUE(trans().in_transaction());
    ASSERT_EQ(insert(2), kSqlOk) << trans().sqlerrtext;
    ASSERT_EQ(trans().commit(), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(committed(), (std::vector<long>{1, 2}));
}

// psqlODBC's savepoint per statement puts each statement in a subtransaction
// of its own: the rows two statements insert then carry two transaction ids
// (xmin); without them, the transaction's one. An administrator's own
// Protocol item still wins.
TEST_P(SavepointTest, PostgreSQLConnectionsTakeNoSavepointPerStatement) {
    if (GetParam() != "postgres") return;
    const auto writers = [&](const std::string& extra) {
        std::string dbparm = db().dbparm();
        if (!extra.empty()) dbparm.insert(dbparm.rfind('\''), extra);
        Transaction t;
        t.dbparm = dbparm;
        EXPECT_EQ(t.connect(), kSqlOk) << t.sqlerrtext;
        EXPECT_EQ(t.begin(), kSqlOk);
        EXPECT_EQ(insert(t, 10), kSqlOk) << t.sqlerrtext;
        for (const long id : {11L, 12L}) {
            const platform::db::Param p[] = {platform::db::Param("id", Value(id))};
            EXPECT_EQ(t.execute("INSERT INTO items (id) VALUES (:id)", p), kSqlOk) << t.sqlerrtext;
        }
        std::vector<Value> row;
        const Want w[] = {Want::Number};
        EXPECT_EQ(t.select_into("SELECT COUNT(DISTINCT CAST(xmin AS TEXT)) FROM items", {}, row, w), kSqlOk)
            << t.sqlerrtext;
        EXPECT_EQ(t.rollback(), kSqlOk);
        return row.empty() ? -1L : static_cast<long>(row[0].num());
    };
    EXPECT_EQ(writers(""), 1);
    EXPECT_EQ(writers(";Protocol=7.4-2"), 3) << "the driver's savepoints come back when asked for";
}

HD_INSTANTIATE_DB_TEST(SavepointTest);

}  // namespace
