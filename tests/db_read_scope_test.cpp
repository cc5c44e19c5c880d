// The reads of one call from the host: on SQLite they share one read
// transaction, which ends with the call or before anything is written, so
// no snapshot outlives the request; on PostgreSQL each runs on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/call_scope.h"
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

TEST_P(ReadScopeTest, ReadsOfOneCallShareASnapshotThatEndsWithIt) {
    {
        const platform::OuterCall call;
        EXPECT_EQ(count("items"), 1);
        insert_by_other(2);
        EXPECT_EQ(count("items"), sqlite() ? 1 : 2) << "SQLite reads on from the call's first snapshot";
        EXPECT_FALSE(trans().in_transaction()) << "the shared read holds no work of the caller";
    }
    EXPECT_EQ(count("items"), 2);
    if (sqlite()) {
        // Nothing of the call is left holding the log: a full checkpoint by
        // another connection goes through at once.
        std::vector<Value> out;
        ASSERT_EQ(other_->select_into("PRAGMA wal_checkpoint(TRUNCATE)", {}, out), kSqlOk) << other_->sqlerrtext;
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].num(), 0) << "a reader still held the log";
    }
}

TEST_P(ReadScopeTest, AWriteInsideTheCallEndsTheSharedReadFirst) {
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
