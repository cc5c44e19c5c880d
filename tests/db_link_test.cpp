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
#include "platform/db/transaction_impl.h"
#include "platform/db/wal_keeper.h"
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
platform::db::CommitFault g_commit_fault = platform::db::CommitFault::none;

// A COMMIT whose answer is lost with the connection may have been done: the
// layer asks the server on a new connection and reports what it finds, so a
// stored save is never answered failed (and one that was not stored is).
TEST(DbLinkPostgres, ACommitWhoseAnswerIsLostIsLookedUpNotReportedFailed) {
    using platform::db::CommitFault;
    hdtest::TestDatabase db("postgres");
    db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY)");
    Transaction& t = db.trans();
    const struct Case {
        CommitFault fault;
        long rc;
        long stored;
    } cases[] = {{CommitFault::lose_answer, kSqlOk, 1}, {CommitFault::lose_link, -1, 0}, {CommitFault::none, kSqlOk, 1}};
    long k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        ++k;
        const unsigned long long commits = t.commit_count(), unreachable = t.unreachable_count();
        ASSERT_EQ(t.begin(), kSqlOk) << t.sqlerrtext;
        ASSERT_EQ(t.execute("INSERT INTO t (k) VALUES (:k)", {{Param("k", Value(k))}}), kSqlOk) << t.sqlerrtext;
        g_commit_fault = c.fault;
        platform::db::commit_fault_for_test = [] { return g_commit_fault; };
        EXPECT_EQ(t.commit(), c.rc) << t.sqlerrtext;
        platform::db::commit_fault_for_test = nullptr;
        EXPECT_EQ(t.commit_count(), commits + (c.rc == kSqlOk ? 1 : 0));
        EXPECT_EQ(t.unreachable_count(), unreachable + (c.rc == kSqlOk ? 0 : 1));
        EXPECT_FALSE(t.in_transaction());
        auto other = db.connect_another();
        EXPECT_EQ(number(*other, "SELECT COUNT(*) FROM t WHERE k = " + std::to_string(k)), c.stored);
        EXPECT_EQ(number(t, "SELECT 1"), 1) << "the connection serves on";
    }
}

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

// A wait for another's lock that runs out is the database being busy, never
// it being out of reach: on SQLite another connection holds the write lock,
// on PostgreSQL the row; both waits are made short by the connection string.
// Once the lock is released the same write goes through and counts as
// committed.
TEST_P(DbLink, ALockWaitThatRunsOutIsBusyNotUnreachable) {
    db().exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)");
    db().exec("INSERT INTO t (k, v) VALUES (1, 0)");
    Transaction t;
    t.dbparm = db().dbparm_with_lock_wait(50);
    ASSERT_EQ(t.connect(), kSqlOk) << t.sqlerrtext;
    auto holder = db().connect_another();
    ASSERT_EQ(holder->begin(), kSqlOk);
    ASSERT_EQ(holder->execute("UPDATE t SET v = 1 WHERE k = 1"), kSqlOk) << holder->sqlerrtext;

    const unsigned long long commits = t.commit_count();
    EXPECT_EQ(t.execute("UPDATE t SET v = 2 WHERE k = 1"), -1);
    EXPECT_EQ(t.busy_count(), 1u) << t.sqlerrtext;
    EXPECT_EQ(t.unreachable_count(), 0u) << "busy is not unreachable";
    EXPECT_EQ(platform::db::failure_kind(t.dialect(), t.sqldbcode, t.sqlerrtext), platform::db::FailureKind::busy)
        << t.sqldbcode << " " << t.sqlerrtext;
    EXPECT_EQ(t.commit_count(), commits);
    // An explicit transaction meets it at its BEGIN (SQLite) or first write.
    const long began = t.begin();
    if (began == kSqlOk) EXPECT_EQ(t.execute("UPDATE t SET v = 2 WHERE k = 1"), -1);
    (void)t.rollback();
    EXPECT_EQ(t.busy_count(), 2u) << t.sqlerrtext;
    EXPECT_EQ(t.unreachable_count(), 0u);

    ASSERT_EQ(holder->commit(), kSqlOk) << holder->sqlerrtext;
    EXPECT_EQ(t.execute("UPDATE t SET v = 2 WHERE k = 1"), kSqlOk) << t.sqlerrtext;
    EXPECT_EQ(t.commit_count(), commits + 1);
    ASSERT_EQ(t.begin(), kSqlOk) << t.sqlerrtext;
    ASSERT_EQ(t.execute("UPDATE t SET v = 3 WHERE k = 1"), kSqlOk) << t.sqlerrtext;
    ASSERT_EQ(t.commit(), kSqlOk) << t.sqlerrtext;
    EXPECT_EQ(t.commit_count(), commits + 2);
    EXPECT_EQ(number(t, "SELECT v FROM t WHERE k = 1"), 3);
}

// Failures the person can only wait out or report are told by their kind,
// from what a caller keeps of them (code and text), whichever database
// reported them; a database that refuses writes is met for real on both.
TEST_P(DbLink, BusyFullAndReadOnlyFailuresAreToldByTheirKind) {
    using platform::db::Dialect;
    using platform::db::FailureKind;
    db().exec("CREATE TABLE t (k INTEGER PRIMARY KEY)");
    Transaction& t = trans();
    ASSERT_EQ(t.execute_immediate(GetParam() == "sqlite" ? "PRAGMA query_only = 1"
                                                         : "SET default_transaction_read_only = on"),
              kSqlOk)
        << t.sqlerrtext;
    EXPECT_EQ(t.execute("INSERT INTO t (k) VALUES (1)"), -1);
    EXPECT_EQ(platform::db::failure_kind(t.dialect(), t.sqldbcode, t.sqlerrtext), FailureKind::readonly)
        << t.sqldbcode << " " << t.sqlerrtext;
    EXPECT_EQ(t.busy_count() + t.unreachable_count(), 0u);

    const struct Case {
        Dialect dialect;
        long code;
        const char* text;
        FailureKind kind;
    } cases[] = {
        {Dialect::SQLite, 13, "[SQLite]database or disk is full (13)", FailureKind::full},
        {Dialect::SQLite, 8, "[SQLite]attempt to write a readonly database (8)", FailureKind::readonly},
        {Dialect::SQLite, 5, "[SQLite]database is locked (5)", FailureKind::busy},
        {Dialect::SQLite, 517, "[SQLite]database is locked (517)", FailureKind::busy},
        {Dialect::SQLite, 2067, "UNIQUE constraint failed: t.k", FailureKind::other},
        {Dialect::SQLite, 1, "no such table: x", FailureKind::other},
        {Dialect::PostgreSQL, 55000, "canceling statement due to lock timeout", FailureKind::busy},
        {Dialect::PostgreSQL, 40000, "deadlock detected", FailureKind::busy},
        {Dialect::PostgreSQL, 53100, "could not extend file: No space left on device", FailureKind::full},
        {Dialect::PostgreSQL, 25006, "cannot execute INSERT in a read-only transaction", FailureKind::readonly},
        {Dialect::PostgreSQL, 23505, "duplicate key value violates unique constraint", FailureKind::other},
        // A caller's own code (the engine's -1) with the driver's text kept.
        {Dialect::SQLite, -1, "A new call number could not be allocated. database is locked", FailureKind::busy},
        {Dialect::Unknown, -1, "database or disk is full", FailureKind::full},
        {Dialect::Unknown, -1, "Row changed between retrieve and update.", FailureKind::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::db::failure_kind(c.dialect, c.code, c.text), c.kind) << c.text;
}

HD_INSTANTIATE_DB_TEST(DbLink);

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
    ASSERT_TRUE(platform::db::wait_for_wal_keeper_idle());
    ASSERT_EQ(other->select_into("PRAGMA wal_checkpoint(TRUNCATE)", {}, result,
                                 std::vector<Want>{Want::Number, Want::Number, Want::Number}),
              kSqlOk);
    EXPECT_EQ(result.at(0).num(), 0) << "not busy: no reader of an older snapshot is left";
    EXPECT_EQ(std::filesystem::file_size(wal), 0u);
    ASSERT_EQ(t.select_into("PRAGMA journal_size_limit", {}, result, std::vector<Want>{Want::Number}), kSqlOk);
    EXPECT_EQ(result.at(0).num(), 4194304);
}

// Past a quarter of its bound the log is started over beside the writers,
// never in front of them: while a reader of an older snapshot is behind,
// a writer still writes and the log stays; once the reader has ended, the
// keeper starts the log over by itself, without waiting for another write.
TEST(DbLinkSqlite, AReaderHoldsOffTheLogsRestartOnlyUntilItEnds) {
    hdtest::TestDatabase db("sqlite");
    const std::string dbparm = db.dbparm();
    const size_t at = dbparm.find("Database=") + 9;
    const std::string wal = dbparm.substr(at, dbparm.size() - at - 1) + "-wal";
    db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
    Transaction t;
    t.dbparm = dbparm.substr(0, dbparm.size() - 1) + ";WalLimit=4'";  // started over past 1 MiB
    ASSERT_EQ(t.connect(), kSqlOk) << t.sqlerrtext;
    auto reader = db.connect_another();
    reader->autocommit = false;
    ASSERT_EQ(number(*reader, "SELECT COUNT(*) FROM t"), 0) << "the reader holds its snapshot";

    const unsigned long long runs = platform::db::wal_checkpoints_run();
    const unsigned long long restarts = platform::db::wal_restarts();
    ASSERT_EQ(t.begin(), kSqlOk);
    for (int k = 0; k < 600; ++k)
        ASSERT_EQ(t.execute("INSERT INTO t (k, v) VALUES (:k, :v)",
                            {{Param("k", Value(k)), Param("v", Value(std::string(4000, 'x')))}}),
                  kSqlOk);
    ASSERT_EQ(t.commit(), kSqlOk) << t.sqlerrtext;
    ASSERT_TRUE(platform::db::wait_for_wal_checkpoints(runs + 1));
    EXPECT_GT(std::filesystem::file_size(wal), 1u << 20) << "a reader is behind: the log stays";
    EXPECT_EQ(platform::db::wal_restarts(), restarts);

    Transaction writer;
    writer.dbparm = dbparm.substr(0, dbparm.size() - 1) + ";WalLimit=4;Timeout=1000'";
    ASSERT_EQ(writer.connect(), kSqlOk) << writer.sqlerrtext;
    EXPECT_EQ(writer.execute("INSERT INTO t (k, v) VALUES (-1, 'w')"), kSqlOk) << writer.sqlerrtext;
    EXPECT_EQ(writer.busy_count(), 0u) << "the keeper does not hold the writers' lock for the reader";

    ASSERT_EQ(reader->commit(), kSqlOk);
    ASSERT_TRUE(platform::db::wait_for_wal_restarts(restarts + 1)) << "never started over";
    EXPECT_LT(std::filesystem::file_size(wal), 1u << 20);
    EXPECT_EQ(number(*reader, "SELECT COUNT(*) FROM t"), 601);
    (void)reader->commit();
}

// The log's bound comes from the connection string, in whole MiB.
TEST(DbLinkSqlite, TheLogsBoundIsTheConnectionStringsWalLimit) {
    const struct {
        const char* cs;
        long long bytes;
    } cases[] = {
        {"DRIVER=SQLite3;Database=/x/hd.db", platform::db::kDefaultWalBoundBytes},
        {"DRIVER=SQLite3;WalLimit=16;Database=/x/hd.db", 16LL << 20},
        {"WALLIMIT=2;DRIVER=SQLite3", 2LL << 20},
        {"DRIVER=SQLite3;walLimit= 8 ", 8LL << 20},
        {"DRIVER=SQLite3;WalLimit=0", platform::db::kDefaultWalBoundBytes},
        {"DRIVER=SQLite3;WalLimit=-5", platform::db::kDefaultWalBoundBytes},
        {"DRIVER=SQLite3;WalLimit=64MB", platform::db::kDefaultWalBoundBytes},
        {"DRIVER=SQLite3;MyWalLimit=8", platform::db::kDefaultWalBoundBytes},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::db::wal_bound_bytes(c.cs), c.bytes) << c.cs;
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
