// The reads of one call from the host: each ends with its statement, on
// SQLite too, so no snapshot outlives the statement that needed it and
// the write-ahead log can start over while a long request still runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/call_scope.h"
#include "platform/db/wal_keeper.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Dialect;
using platform::db::kSqlOk;
using platform::db::Transaction;
using platform::db::Want;

class ReadScopeTest : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db().exec("CREATE TABLE items (id INTEGER PRIMARY KEY)");
        db().exec("CREATE TABLE notes (id INTEGER PRIMARY KEY)");
        db().exec("INSERT INTO items (id) VALUES (1)");
        other_ = db().connect_another();
    }
    long count(Transaction& t, const std::string& table) {
        std::vector<Value> out;
        const Want want[] = {Want::Number};
        const long rc = t.select_into("SELECT COUNT(*) FROM " + table, {}, out, want);
        EXPECT_EQ(rc, kSqlOk) << t.sqlerrtext;
        return out.empty() ? -1 : static_cast<long>(out[0].num());
    }
    long count(const std::string& table) { return count(trans(), table); }
    void insert_by_other(int id) {
        ASSERT_EQ(other_->execute_immediate("INSERT INTO items (id) VALUES (" + std::to_string(id) + ")"), kSqlOk)
            << other_->sqlerrtext;
    }
    bool sqlite() const { return GetParam() == "sqlite"; }
    std::unique_ptr<Transaction> other_;
};

TEST_P(ReadScopeTest, EachReadOfACallEndsWithItsStatement) {
    const platform::OuterCall call;
    EXPECT_EQ(count("items"), 1);
    std::vector<Value> first;
    ASSERT_EQ(trans().select_into("SELECT id FROM items UNION ALL SELECT 9", {}, first), kSqlOk)
        << "a read whose second row is never fetched";
    insert_by_other(2);
    EXPECT_EQ(count("items"), 2) << "a later read of the call sees the newest data";
    EXPECT_FALSE(trans().in_transaction());
    if (sqlite()) {
        // Nothing of the call still running holds the log: another
        // connection's write and then a full checkpoint go through at once.
        insert_by_other(3);
        ASSERT_TRUE(platform::db::wait_for_wal_keeper_idle());
        std::vector<Value> out;
        ASSERT_EQ(other_->select_into("PRAGMA wal_checkpoint(TRUNCATE)", {}, out), kSqlOk) << other_->sqlerrtext;
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].num(), 0) << "a reader of the call still held the log";
    }
}

TEST_P(ReadScopeTest, AWriteInsideTheCallSeesTheNewestData) {
    const platform::OuterCall call;
    EXPECT_EQ(count("items"), 1);
    insert_by_other(2);
    // Autocommitted write: it must not fail on the old snapshot, and what
    // follows reads the newest data, its own row included.
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (3)"), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(count(*other_, "items"), 3) << "committed at once";
    EXPECT_EQ(count("items"), 3);
    // An explicit transaction of the call.
    insert_by_other(4);
    ASSERT_EQ(trans().begin(), kSqlOk) << trans().sqlerrtext;
    EXPECT_TRUE(trans().in_transaction());
    EXPECT_EQ(count("items"), 4);
    ASSERT_EQ(trans().execute_immediate("INSERT INTO items (id) VALUES (5)"), kSqlOk) << trans().sqlerrtext;
    ASSERT_EQ(trans().commit(), kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(count(*other_, "items"), 5);
}

TEST_P(ReadScopeTest, AWriteWhileAQueryStreamsIsCommittedAtOnce) {
    const platform::OuterCall call;
    EXPECT_EQ(count("notes"), 0);
    int rows = 0;
    const long rc = trans().query("SELECT id FROM items", {}, {}, [&](const std::vector<Value>&) {
        ++rows;
        EXPECT_EQ(trans().execute_immediate("INSERT INTO notes (id) VALUES (7)"), kSqlOk) << trans().sqlerrtext;
        return true;
    });
    ASSERT_EQ(rc, kSqlOk) << trans().sqlerrtext;
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(count(*other_, "notes"), 1) << "the write did not wait for the end of the call";
    EXPECT_FALSE(trans().in_transaction());
}

HD_INSTANTIATE_DB_TEST(ReadScopeTest);

}  // namespace
