// SQLite's allocation statistics cost a process-wide lock on every
// allocation; the database layer turns them off before SQLite starts, which
// only works if it happens ahead of the driver's first connection.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

#include "test_db.h"

namespace {

using platform::Value;

TEST(SqliteTuning, StatisticsAreOffForTheDriversConnections) {
    hdtest::TestDatabase db("sqlite");
    db.exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    db.exec("INSERT INTO items (id, name) VALUES (1, 'a')");
    std::vector<Value> out;
    ASSERT_EQ(db.trans().select_into("SELECT name FROM items WHERE id = 1", {}, out), 0) << db.trans().sqlerrtext;
    EXPECT_EQ(out, std::vector<Value>{Value("a")});
    // The driver shares this process's libsqlite3: with statistics on, its
    // open connection would show memory in use.
    EXPECT_EQ(sqlite3_memory_used(), 0);
    EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1), SQLITE_MISUSE);  // too late to turn back on
}

}  // namespace
