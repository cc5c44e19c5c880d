// Losing the database and getting it back: a connection the server ended is
// opened again for the next call (and the call run once more when nothing
// else was lost with it), a transaction lost with its connection fails, a
// statement past the time limit ends, and every call that failed for want
// of the database is counted, on both databases where both can meet it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/db/watchdog.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::kSqlOk;
using platform::db::Param;
using platform::db::Transaction;
using platform::db::Want;

long number(Transaction& t, const std::string& sql) {
    std::vector<Value> row{Value()};
    if (t.select_into(sql, {}, row, std::vector<Want>{Want::Number}) != kSqlOk) return -1;
    return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : -1;
}

// Ends t's server process from another connection and waits until it is gone.
void terminate_backend(const hdtest::TestDatabase& db, long pid) {
    auto admin = db.connect_another();
    EXPECT_EQ(number(*admin, "SELECT CASE WHEN pg_terminate_backend(" + std::to_string(pid) +
                                 ", 10000) THEN 1 ELSE 0 END"),
              1)
        << admin->sqlerrtext;
}

TEST(DbLinkPostgres, AConnectionTheServerEndedIsOpenedAgainForTheNextCall) {
    hdtest::TestDatabase db("postgres");
    db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v VARCHAR(10))");
    Transaction& t = db.trans();
    struct Case {
        const char* what;
        std::function<long()> call;
    } cases[] = {
        {"select_into", [&] { return number(t, "SELECT COUNT(*) FROM t") >= 0 ? t.sqlcode : -1; }},
        {"execute", [&] { return t.execute("INSERT INTO t (k, v) VALUES (1, 'a')"); }},
        {"query", [&] { return t.query("SELECT k FROM t", {}, {}, [](const auto&) { return true; }); }},
        {"execute_immediate", [&] { return t.execute_immediate("UPDATE t SET v = 'b'"); }},
        {"begin", [&] { return t.begin() == kSqlOk ? t.commit() : t.sqlcode; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long pid = number(t, "SELECT pg_backend_pid()");
        ASSERT_GT(pid, 0);
        terminate_backend(db, pid);
        const unsigned long long before = t.unreachable_count();
        EXPECT_EQ(c.call(), kSqlOk) << t.sqlerrtext;
        EXPECT_EQ(t.unreachable_count(), before) << "nothing failed for the caller";
        EXPECT_NE(t.dbhandle(), 0);
        EXPECT_NE(number(t, "SELECT pg_backend_pid()"), pid) << "a new connection";
        EXPECT_EQ(number(t, "SELECT COUNT(*) FROM pg_namespace WHERE nspname = current_schema()"), 1)
            << "with the connection string's own settings";
    }
}

TEST(DbLinkPostgres, ATransactionLostWithItsConnectionFails) {
    hdtest::TestDatabase db("postgres");
    db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY)");
    Transaction& t = db.trans();
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        ASSERT_EQ(t.begin(), kSqlOk);
        ASSERT_EQ(t.execute("INSERT INTO t (k) VALUES (1)"), kSqlOk);
        terminate_backend(db, number(t, "SELECT pg_backend_pid()"));
        const unsigned long long before = t.unreachable_count();
        EXPECT_EQ(t.execute("INSERT INTO t (k) VALUES (2)"), -1) << "never run again: the first row is gone";
        EXPECT_EQ(t.unreachable_count(), before + 1);
        EXPECT_EQ(t.dbhandle(), 0) << "known lost";
        if (commit) {
            EXPECT_EQ(t.commit(), -1) << "the work is gone and must not look committed";
        } else {
            EXPECT_EQ(t.rollback(), kSqlOk) << "the server has undone it";
        }
        EXPECT_FALSE(t.in_transaction());
        EXPECT_EQ(number(t, "SELECT COUNT(*) FROM t"), 0) << "opened again by the next call: " << t.sqlerrtext;
    }
}

TEST(DbLinkPostgres, AStatementPastTheTimeLimitEndsAndTheConnectionStays) {
    hdtest::TestDatabase db("postgres");
    Transaction& t = db.trans();
    const long pid = number(t, "SELECT pg_backend_pid()");
    t.statement_timeout_seconds = 1;
    const unsigned long long before = t.unreachable_count();
    EXPECT_EQ(t.execute_immediate("SELECT pg_sleep(30)"), -1);
    EXPECT_EQ(t.sqldbcode, 57014) << t.sqlerrtext;
    EXPECT_EQ(t.unreachable_count(), before + 1) << "a time limit shows as the database not answering";
    EXPECT_EQ(number(t, "SELECT pg_backend_pid()"), pid) << "the server ended the statement, not the connection";
    t.statement_timeout_seconds = 0;
    std::vector<Value> row{Value()};
    ASSERT_EQ(t.select_into("SHOW statement_timeout", {}, row), kSqlOk) << t.sqlerrtext;
    EXPECT_EQ(row[0].to_text(), "0") << "a new limit takes effect before the next statement";
}

// No connection of this system writes its traffic to a log: Debian's
// psqlODBC entry asks for a communication log in the temporary folder, named
// with the process id. (The driver still notes its own clean-up there under
// the entry's setting; statements and values never.)
TEST(DbLinkPostgres, TheDriversCommunicationLogIsOff) {
    const std::string marker = "commlog-marker-" + std::to_string(::getpid());
    {
        hdtest::TestDatabase db("postgres");
        std::vector<Value> row{Value()};
        EXPECT_EQ(db.trans().select_into("SELECT CAST(:m AS VARCHAR(40))", {{Param("m", Value(marker))}}, row),
                  kSqlOk);
        EXPECT_EQ(db.trans().execute_immediate("SELECT '" + marker + "'"), kSqlOk);
    }
    const std::string pid = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("psqlodbc_", 0) != 0 || name.find(pid + ".log") == std::string::npos) continue;
        std::ifstream in(e.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find(marker), std::string::npos) << e.path();
        EXPECT_EQ(text.find("SELECT"), std::string::npos) << e.path();
    }
}

class DbLink : public hdtest::DbTest {};

TEST_P(DbLink, CallsThatCannotReachTheDatabaseAreCounted) {
    Transaction never;
    EXPECT_EQ(never.unreachable_count(), 0u);
    EXPECT_EQ(never.execute("SELECT 1"), -1) << "not connected";
    EXPECT_EQ(never.unreachable_count(), 1u);

    // A connect that fails, whatever the reason, is not tried again by the
    // next statement.
    Transaction bad;
    bad.dbparm = GetParam() == "sqlite"
                     ? "ConnectString='DRIVER=SQLite3;Database=/nonexistent/folder/hd.db;NoCreat=1'"
                     : db().dbparm().substr(0, db().dbparm().size() - 1) + ";Port=1'";
    EXPECT_EQ(bad.connect(), -1);
    EXPECT_EQ(bad.unreachable_count(), 1u);
    EXPECT_EQ(bad.execute("SELECT 1"), -1);
    EXPECT_EQ(bad.sqlerrtext, "Transaction not connected.");
    EXPECT_EQ(bad.unreachable_count(), 2u);

    // An ordinary error is the statement's, not the database's.
    const unsigned long long before = trans().unreachable_count();
    EXPECT_EQ(trans().execute("SELECT * FROM no_such_table"), -1);
    EXPECT_EQ(trans().unreachable_count(), before);
}

HD_INSTANTIATE_DB_TEST(DbLink);

// SQLite has no server to lose; its wait for another writer's lock is the
// bound, and running out of it shows as the database not answering.
TEST(DbLinkSqlite, ABusyTimeoutCountsAsUnreachable) {
    hdtest::TestDatabase db("sqlite");
    db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY)");
    Transaction t;
    t.dbparm = db.dbparm().substr(0, db.dbparm().size() - 1) + ";Timeout=50'";
    ASSERT_EQ(t.connect(), kSqlOk) << t.sqlerrtext;
    auto writer = db.connect_another();
    ASSERT_EQ(writer->begin(), kSqlOk);
    ASSERT_EQ(writer->execute("INSERT INTO t (k) VALUES (1)"), kSqlOk);
    EXPECT_EQ(t.execute("INSERT INTO t (k) VALUES (2)"), -1);
    EXPECT_EQ(t.unreachable_count(), 1u) << t.sqlerrtext;
    ASSERT_EQ(writer->commit(), kSqlOk) << writer->sqlerrtext;
    EXPECT_EQ(t.execute("INSERT INTO t (k) VALUES (2)"), kSqlOk) << t.sqlerrtext;
}

// A kept connection holds no reader between calls (else no checkpoint could
// pass it and the log would only grow), and the log is cut back after one.
TEST(DbLinkSqlite, AKeptConnectionLeavesTheLogFreeToBeEmptied) {
    hdtest::TestDatabase db("sqlite");
    const std::string dbparm = db.dbparm();
    const size_t at = dbparm.find("Database=") + 9;
    const std::string wal = dbparm.substr(at, dbparm.size() - at - 1) + "-wal";
    db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
    Transaction& t = db.trans();
    for (int k = 0; k < 200; ++k)
        ASSERT_EQ(t.execute("INSERT INTO t (k, v) VALUES (:k, :v)",
                            {{Param("k", Value(k)), Param("v", Value(std::string(4000, 'x')))}}),
                  kSqlOk);
    // Reads that stop early, one nested in another's rows.
    std::vector<Value> row;
    ASSERT_EQ(t.select_into("SELECT v FROM t ORDER BY k", {}, row), kSqlOk);
    ASSERT_EQ(t.query("SELECT k FROM t", {}, {}, [&](const std::vector<Value>&) {
        EXPECT_EQ(t.select_into("SELECT COUNT(*) FROM t", {}, row), kSqlOk) << t.sqlerrtext;
        return false;
    }), kSqlOk);
    EXPECT_GT(std::filesystem::file_size(wal), 0u);

    auto other = db.connect_another();
    std::vector<Value> result;
    ASSERT_EQ(other->select_into("PRAGMA wal_checkpoint(TRUNCATE)", {}, result,
                                 std::vector<Want>{Want::Number, Want::Number, Want::Number}),
              kSqlOk);
    EXPECT_EQ(result.at(0).num(), 0) << "not busy: no reader of an older snapshot is left";
    EXPECT_EQ(std::filesystem::file_size(wal), 0u);
    ASSERT_EQ(t.select_into("PRAGMA journal_size_limit", {}, result, std::vector<Want>{Want::Number}), kSqlOk);
    EXPECT_EQ(result.at(0).num(), 4194304);
}

// The watch cuts a socket whose call outlives its limit, and only then.
TEST(StatementWatch, ShutsTheSocketOfACallThatWaitsTooLong) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const int server = ::accept(listener, nullptr, nullptr);
    sockaddr_in local{};
    len = sizeof local;
    ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &len);

    EXPECT_EQ(platform::db::find_tcp_socket("127.0.0.1", ntohs(local.sin_port), "127.0.0.1", ntohs(addr.sin_port)),
              client);
    EXPECT_EQ(platform::db::find_tcp_socket("127.0.0.1", ntohs(local.sin_port), "10.9.8.7", ntohs(addr.sin_port)), -1)
        << "another peer";

    {
        platform::db::StatementWatch quick(client, std::chrono::hours(1));
        EXPECT_FALSE(quick.fired());
    }
    platform::db::StatementWatch watch(client, std::chrono::milliseconds(20));
    char c = 0;
    EXPECT_EQ(::recv(client, &c, 1, 0), 0) << "the silent peer's socket was shut down";
    EXPECT_TRUE(watch.fired());
    ::close(server);
    ::close(client);
    ::close(listener);
}

}  // namespace
