// Test databases: every database test runs once on the embedded SQLite file
// database and once on the PostgreSQL server that the test command starts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/transaction.h"

namespace hdtest {

// "sqlite" or "postgres"; the parameter of database test suites.
inline const char* const kDatabases[] = {"sqlite", "postgres"};

// A connected transaction on a fresh, empty database: a new SQLite file, or
// a new schema on the PostgreSQL server named by HD_TEST_PG (an ODBC
// connection string). A missing HD_TEST_PG fails the test; it never skips.
class TestDatabase {
public:
    explicit TestDatabase(const std::string& kind);
    ~TestDatabase();

    platform::db::Transaction& trans() { return *trans_; }
    // The DBParm text that connects a second transaction to the same database.
    const std::string& dbparm() const { return dbparm_; }
    // dbparm() with the wait for another's lock cut to ms milliseconds
    // (SQLite's Timeout, PostgreSQL's lock_timeout), for tests that hold a
    // lock and look at what the waiting side answers.
    std::string dbparm_with_lock_wait(int ms) const;
    // Opens another connected transaction on the same database.
    std::unique_ptr<platform::db::Transaction> connect_another() const;
    // Runs DDL or DML, failing the test on error.
    void exec(const std::string& sql);

private:
    std::string kind_;
    std::string dbparm_;
    std::string file_;    // sqlite
    std::string schema_;  // postgres
    std::unique_ptr<platform::db::Transaction> trans_;
};

// Fixture base for suites parameterised by database kind.
class DbTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { db_ = std::make_unique<TestDatabase>(GetParam()); }
    void TearDown() override { db_.reset(); }
    platform::db::Transaction& trans() { return db_->trans(); }
    TestDatabase& db() { return *db_; }
    std::unique_ptr<TestDatabase> db_;
};

}  // namespace hdtest

#define HD_INSTANTIATE_DB_TEST(Suite) \
    INSTANTIATE_TEST_SUITE_P(Databases, Suite,                                          \
                             ::testing::Values(std::string(::hdtest::kDatabases[0]),         \
                                               std::string(::hdtest::kDatabases[1])),        \
                             [](const auto& each) { return each.param; })
