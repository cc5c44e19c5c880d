// The connection itself: opening it, setting up its session, the statement
// time limit, and what happens when the driver reports it lost (closed at a
// safe point, opened again once by the next call that needs it).
#include <sqlite3.h>

#include <algorithm>
#include <mutex>

#include "platform/db/connect_lock.h"
#include "platform/db/transaction_impl.h"
#include "platform/db/wal_keeper.h"
#include "platform/db/watchdog.h"
#include "platform/text.h"

namespace platform::db {

using Impl = Transaction::Impl;

namespace {

// SQLite counts every allocation under one process-wide mutex unless told
// not to, and the layer reads none of those counts. The option only takes
// before SQLite initialises (the first connection of the process, here or in
// the ODBC driver, which shares the library); later it is refused harmlessly.
void tune_sqlite_once() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// The dialect comes from the connected driver's own name only.
Dialect dialect_of(std::string_view dbms_name) {
    const std::string lower = text::lower(dbms_name);
    if (lower.find("sqlite") != std::string::npos) return Dialect::SQLite;
    if (lower.find("postgres") != std::string::npos) return Dialect::PostgreSQL;
    return Dialect::Unknown;
}

// Allocates the handles and connects; false with the reason in diag. A
// server that accepts the connection and then answers nothing is given up
// after the login timeout (the statement limit, at most 15 s).
bool open_connection(Impl& m, std::string& cs, long limit_seconds, Diag& diag) {
    tune_sqlite_once();
    // Connections open one at a time, from the first handle on: psqlODBC
    // switches the process's locale while it connects (setlocale is not
    // thread-safe: two logons at once freed each other's locale name), and
    // unixODBC fills its cached settings paths on the first handles without a
    // lock of its own. Workers keep their connections; this is rare.
    std::lock_guard<std::mutex> one_at_a_time(connect_lock());
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m.env))) {
        m.env = SQL_NULL_HENV;
        diag.text = "The ODBC driver manager could not be initialised.";
        return false;
    }
    SQLSetEnvAttr(m.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, m.env, &m.dbc))) {
        m.dbc = SQL_NULL_HDBC;
        diag.text = "The ODBC driver manager could not allocate a connection.";
        return false;
    }
    const long login = limit_seconds > 0 ? std::min(limit_seconds, 15L) : 15L;
    SQLSetConnectAttr(m.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(login), 0);
    const SQLRETURN r = SQLDriverConnect(m.dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                         static_cast<SQLSMALLINT>(cs.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (ok(r)) return true;
    diag = read_diag(SQL_HANDLE_DBC, m.dbc, false);
    SQLFreeHandle(SQL_HANDLE_DBC, m.dbc);  // never connected: nothing to disconnect
    m.dbc = SQL_NULL_HDBC;
    return false;
}

// The size the WAL file is cut back to when a writer starts it over.
constexpr long long kWalLimitBytes = 4LL << 20;

}  // namespace

bool read_texts(Impl& m, std::string_view sql, std::vector<std::string>& out) {
    SQLHSTMT raw = SQL_NULL_HSTMT;
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, m.dbc, &raw))) return false;
    StmtHandle h(raw);
    if (!ok(exec_direct(raw, sql, m.wide)) || !ok(SQLFetch(raw))) return false;
    for (size_t i = 0; i < out.size(); ++i) {
        char buf[128] = {0};
        SQLLEN ind = 0;
        if (!ok(SQLGetData(raw, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, buf, sizeof buf, &ind))) return false;
        out[i] = ind == SQL_NULL_DATA ? "" : std::string(buf);
    }
    return true;
}

namespace {

// The client socket of a PostgreSQL connection, found by the four ends the
// server reports (-1 over a Unix socket, behind address translation, or when
// it cannot be told apart). Without it only the server's own limit applies.
// Reads the server process's id on the way, for a COMMIT whose answer is
// lost (transaction.cpp).
int server_socket(Impl& m) {
    std::vector<std::string> v(5);
    if (!read_texts(m, "SELECT CAST(inet_client_addr() AS TEXT), inet_client_port(), "
                       "CAST(inet_server_addr() AS TEXT), inet_server_port(), pg_backend_pid()", v))
        return -1;
    m.backend_pid = std::atol(v[4].c_str());
    if (v[1].empty() || v[3].empty()) return -1;
    return find_tcp_socket(v[0], std::atoi(v[1].c_str()), v[2], std::atoi(v[3].c_str()));
}

// PostgreSQL's own end of the time limit; SQLite's is its busy timeout.
bool apply_timeout(Impl& m, long seconds, Diag& d) {
    if (m.dialect == Dialect::PostgreSQL) {
        const long ms = seconds > 0 ? std::min(seconds, 24L * 3600) * 1000 : 0;
        SQLLEN rows = 0;
        if (!ok(exec_plain(m, "SET statement_timeout = " + std::to_string(ms), d, rows))) return false;
    }
    m.applied_timeout = seconds;
    return true;
}

bool set_up_session(Impl& m, const std::string& cs, long timeout_seconds, Diag& d) {
    SQLLEN rows = 0;
    if (m.dialect == Dialect::PostgreSQL) {
        // A writer waits for another's lock as long as on SQLite, then fails
        // with 55P03 instead of hanging the request; a connection string
        // that sets its own (ConnSettings) keeps it.
        const bool own_wait = text::lower(cs).find("lock_timeout") != std::string::npos;
        if (!own_wait && !ok(exec_plain(m, "SET lock_timeout = 10000", d, rows))) return false;
        m.sock = server_socket(m);
        return apply_timeout(m, timeout_seconds, d);
    }
    m.applied_timeout = timeout_seconds;
    if (m.dialect != Dialect::SQLite) return true;
    // WAL lets readers go on while one connection writes. A second writer
    // waits through the driver's own busy handler (the connection string's
    // Timeout item); a PRAGMA busy_timeout would add its wait to the
    // driver's. A database that cannot use WAL (in memory, read-only) keeps
    // its journal.
    Diag ignored;
    std::vector<std::string> mode(1);
    if (read_texts(m, "PRAGMA journal_mode=WAL", mode) && mode[0] == "wal") {
        // The log file is cut back to this size whenever a checkpoint has
        // emptied it, so a burst of writes does not leave it large for good.
        exec_plain(m, "PRAGMA journal_size_limit=" + std::to_string(kWalLimitBytes), ignored, rows);
        std::vector<std::string> file(3);
        if (read_texts(m, "PRAGMA database_list", file) && !file[2].empty()) {
            // The keeper copies the log back after every write; SQLite's own
            // checkpoint would do it on the writing request's thread.
            exec_plain(m, "PRAGMA wal_autocheckpoint=0", ignored, rows);
            m.wal_db = file[2];
            m.wal_bound = wal_bound_bytes(cs);
        }
    }
    return ok(exec_plain(m, "PRAGMA foreign_keys=ON", d, rows));
}

}  // namespace

bool open_and_set_up(Transaction& t, Impl& m, std::string cs, Diag& d) {
    if (!open_connection(m, cs, t.statement_timeout_seconds, d)) {
        m.close();
        return false;
    }
    char name[256] = {0};
    SQLSMALLINT len = 0;
    SQLGetInfo(m.dbc, SQL_DBMS_NAME, name, sizeof name, &len);
    m.dbms_name.assign(name, static_cast<size_t>(std::clamp<SQLSMALLINT>(len, 0, sizeof name - 1)));
    m.dialect = dialect_of(m.dbms_name);
    m.wide = m.dialect == Dialect::PostgreSQL;
    if (!set_up_session(m, cs, t.statement_timeout_seconds, d)) {
        // The reason must be read before the handles go.
        m.close();
        return false;
    }
    m.cs = std::move(cs);
    m.lost = false;
    return true;
}

// Every committed write is handed to the keeper (wal_keeper.h), which
// copies the log back and starts it over on a thread of its own: the
// request goes on at once and never holds or waits for the writer's lock.
void keep_wal_bounded(Impl& m) {
    if (!m.wal_db.empty() && !m.in_txn) note_wal_write(m.wal_db, m.wal_bound);
}

bool settle_lost(Impl& m) {
    if (!m.dead) return true;
    if (m.open_queries > 0) return false;
    m.lost_txn = m.in_txn;
    m.close();
    m.lost = !m.silent;
    m.silent = false;
    return true;
}

bool ensure_connected(Transaction& t, Impl& m) {
    if (!settle_lost(m)) {
        ++m.unreachable;
        fail(t, "The connection to the database was lost.");
        return false;
    }
    if (!m.connected()) {
        if (!m.lost) {
            ++m.unreachable;
            return fail(t, kNotConnected), false;
        }
        // Once: a failed attempt leaves the transaction closed until connect().
        m.lost = false;
        Diag d;
        if (!open_and_set_up(t, m, m.cs, d)) {
            fail(t, d.text.empty() ? "The connection to the database was lost and could not be opened again."
                                   : d.text,
                 d.native);
            ++m.unreachable;
            return false;
        }
    }
    if (t.statement_timeout_seconds != m.applied_timeout) {
        Diag d;
        if (!apply_timeout(m, t.statement_timeout_seconds, d)) return fail(t, m, d), false;
    }
    return true;
}

std::chrono::milliseconds watch_limit(const Impl& m) {
    return m.applied_timeout > 0 ? std::chrono::milliseconds(m.applied_timeout * 1000 + 1000)
                                 : std::chrono::milliseconds(0);
}

}  // namespace platform::db
