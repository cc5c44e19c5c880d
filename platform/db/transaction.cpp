// The transaction object over unixODBC. Transactions are driven with SQL
// (BEGIN/COMMIT/ROLLBACK) while the driver stays in autocommit mode, so the
// layer always knows whether one is open and can choose BEGIN IMMEDIATE on
// SQLite; docs/database.md explains the rules.
#include "platform/db/transaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/db/checkin.h"
#include "platform/db/dialect.h"
#include "platform/db/transaction_impl.h"
#include "platform/text.h"

namespace platform::db {

using Impl = Transaction::Impl;

void Impl::close() {
    cache.clear();
    rendered.clear();
    if (dbc != SQL_NULL_HDBC) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    dbc = SQL_NULL_HDBC;
    env = SQL_NULL_HENV;
    dialect = Dialect::Unknown;
    dbms_name.clear();
    wide = false;
    in_txn = explicit_txn = false;
}

void clear_status(Transaction& t) {
    t.sqlcode = kSqlOk;
    t.sqldbcode = 0;
    t.sqlerrtext.clear();
    t.sqlnrows = 0;
}

long fail(Transaction& t, std::string text, long dbcode) {
    t.sqlcode = kSqlError;
    t.sqldbcode = dbcode;
    t.sqlerrtext = std::move(text);
    return t.sqlcode;
}

long fail(Transaction& t, const Impl& m, const Diag& d) {
    std::string text = d.text;
    if (text.empty()) text = "The database reported an error (SQLSTATE " + d.state + ").";
    return fail(t, std::move(text), database_code(m.dialect, d));
}

// A statement without parameters on a handle of its own, its results
// discarded.
SQLRETURN exec_plain(Impl& m, std::string_view sql, Diag& diag, SQLLEN& rows) {
    rows = 0;
    SQLHSTMT raw = SQL_NULL_HSTMT;
    SQLRETURN r = SQLAllocHandle(SQL_HANDLE_STMT, m.dbc, &raw);
    if (!ok(r)) {
        diag = read_diag(SQL_HANDLE_DBC, m.dbc, m.wide);
        return r;
    }
    StmtHandle h(raw);
    r = exec_direct(raw, sql, m.wide);
    if (r == SQL_ERROR) {
        diag = read_diag(SQL_HANDLE_STMT, raw, m.wide);
        return r;
    }
    SQLRowCount(raw, &rows);
    SQLFreeStmt(raw, SQL_CLOSE);
    return r;
}

namespace {

long end_transaction(Transaction& t, Impl& m, bool commit) {
    if (!m.in_txn) return kSqlOk;
    Diag d;
    SQLLEN rows = 0;
    SQLRETURN r = exec_plain(m, commit ? "COMMIT" : "ROLLBACK", d, rows);
    m.in_txn = m.explicit_txn = false;
    if (ok(r)) return kSqlOk;
    // A failed COMMIT leaves SQLite's transaction open, and with it the
    // database's write lock: give it up.
    if (commit && m.dialect == Dialect::SQLite) {
        Diag ignored;
        exec_plain(m, "ROLLBACK", ignored, rows);
    }
    return fail(t, m, d);
}

long begin_transaction(Transaction& t, Impl& m, bool immediate) {
    Diag d;
    SQLLEN rows = 0;
    // BEGIN IMMEDIATE takes SQLite's write lock now (waiting up to the busy
    // timeout), so a save never fails half way for want of it.
    const char* sql = m.dialect == Dialect::SQLite && immediate ? "BEGIN IMMEDIATE" : "BEGIN";
    if (!ok(exec_plain(m, sql, d, rows))) return fail(t, m, d);
    m.in_txn = true;
    return kSqlOk;
}

}  // namespace

// The autocommit field takes effect before each statement: off opens an
// implicit transaction, back on commits the one left open.
bool apply_autocommit(Transaction& t, Impl& m) {
    if (m.explicit_txn) return true;
    if (!t.autocommit && !m.in_txn) return begin_transaction(t, m, false) == kSqlOk;
    if (t.autocommit && m.in_txn) return end_transaction(t, m, true) == kSqlOk;
    return true;
}

namespace {

// "COMMIT", "ROLLBACK WORK", "begin transaction;": the statement word, or "".
std::string control_word(std::string_view sql) {
    std::vector<std::string> words;
    std::string w;
    for (char c : sql) {
        if (text::is_alpha(c)) {
            w += text::upper_char(c);
        } else if (text::is_space(c) || c == ';') {
            if (!w.empty()) words.push_back(std::move(w));
            w.clear();
        } else {
            return "";
        }
    }
    if (!w.empty()) words.push_back(std::move(w));
    if (words.empty() || words.size() > 2) return "";
    if (words.size() == 2 && words[1] != "WORK" && words[1] != "TRANSACTION") return "";
    const std::string& first = words[0];
    return first == "COMMIT" || first == "ROLLBACK" || first == "BEGIN" ? first : "";
}

bool changes_schema(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && text::is_space(sql[i])) ++i;
    size_t j = i;
    while (j < sql.size() && text::is_alpha(sql[j])) ++j;
    const std::string word = text::upper(sql.substr(i, j - i));
    return word == "CREATE" || word == "ALTER" || word == "DROP";
}

// SQLite counts every allocation under one process-wide mutex unless told
// not to, and the layer reads none of those counts. The option only takes
// before SQLite initialises (the first connection of the process, here or in
// the ODBC driver, which shares the library); later it is refused harmlessly.
void tune_sqlite_once() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// Allocates the handles and connects; false with the reason in diag.
bool open_connection(Impl& m, std::string& cs, Diag& diag) {
    tune_sqlite_once();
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
    SQLSetConnectAttr(m.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    const SQLRETURN r = SQLDriverConnect(m.dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                         static_cast<SQLSMALLINT>(cs.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (ok(r)) return true;
    diag = read_diag(SQL_HANDLE_DBC, m.dbc, false);
    SQLFreeHandle(SQL_HANDLE_DBC, m.dbc);  // never connected: nothing to disconnect
    m.dbc = SQL_NULL_HDBC;
    return false;
}

// The dialect comes from the connected driver's own name only.
Dialect dialect_of(std::string_view dbms_name) {
    const std::string lower = text::lower(dbms_name);
    if (lower.find("sqlite") != std::string::npos) return Dialect::SQLite;
    if (lower.find("postgres") != std::string::npos) return Dialect::PostgreSQL;
    return Dialect::Unknown;
}

bool set_up_session(Impl& m, Diag& d) {
    SQLLEN rows = 0;
    // A writer waits for another's lock as long as on SQLite, then fails
    // with 55P03 instead of hanging the request.
    if (m.dialect == Dialect::PostgreSQL) return ok(exec_plain(m, "SET lock_timeout = 10000", d, rows));
    if (m.dialect != Dialect::SQLite) return true;
    // WAL lets readers go on while one connection writes. A second writer
    // waits through the driver's own busy handler (the connection string's
    // Timeout item); a PRAGMA busy_timeout would add its wait to the
    // driver's. A database that cannot use WAL (in memory, read-only) keeps
    // its journal.
    Diag ignored;
    exec_plain(m, "PRAGMA journal_mode=WAL", ignored, rows);
    return ok(exec_plain(m, "PRAGMA foreign_keys=ON", d, rows));
}

}  // namespace

Transaction::Transaction() : impl_(std::make_unique<Impl>()) {}

Transaction::~Transaction() {
    // A destructor has no caller to tell that the last commit failed.
    if (impl_->connected() && impl_->open_queries == 0) (void)disconnect();
    impl_->close();
}

long Transaction::connect() {
    Impl& m = *impl_;
    clear_status(*this);
    if (m.connected()) return fail(*this, "Already connected.");
    std::string cs = odbc_connect_string(*this);
    if (cs.empty()) return fail(*this, "No connection string: set DBParm to ConnectString='DSN=...' or 'DRIVER=...'.");
    Diag d;
    if (!open_connection(m, cs, d)) {
        m.close();
        return fail(*this, d.text.empty() ? "The connection failed." : d.text, d.native);
    }
    char name[256] = {0};
    SQLSMALLINT len = 0;
    SQLGetInfo(m.dbc, SQL_DBMS_NAME, name, sizeof name, &len);
    m.dbms_name.assign(name, static_cast<size_t>(std::clamp<SQLSMALLINT>(len, 0, sizeof name - 1)));
    m.dialect = dialect_of(m.dbms_name);
    m.wide = m.dialect == Dialect::PostgreSQL;
    if (!set_up_session(m, d)) {
        fail(*this, m, d);
        m.close();
    }
    return sqlcode;
}

long Transaction::disconnect() {
    Impl& m = *impl_;
    clear_status(*this);
    if (!m.connected()) return fail(*this, kNotConnected);
    if (m.open_queries > 0) return fail(*this, "A query is still handing over rows.");
    end_transaction(*this, m, true);
    const long code = sqlcode, dbcode = sqldbcode;
    const std::string text = sqlerrtext;
    m.close();
    sqlcode = code;
    sqldbcode = dbcode;
    sqlerrtext = text;
    return sqlcode;
}

std::intptr_t Transaction::dbhandle() const { return reinterpret_cast<std::intptr_t>(impl_->dbc); }

Dialect Transaction::dialect() const { return impl_->dialect; }

const std::string& Transaction::dbms_name() const { return impl_->dbms_name; }

long Transaction::commit() {
    clear_status(*this);
    if (!impl_->connected()) return fail(*this, kNotConnected);
    return end_transaction(*this, *impl_, true);
}

long Transaction::rollback() {
    clear_status(*this);
    if (!impl_->connected()) return fail(*this, kNotConnected);
    return end_transaction(*this, *impl_, false);
}

long Transaction::begin() {
    Impl& m = *impl_;
    clear_status(*this);
    if (!m.connected()) return fail(*this, kNotConnected);
    if (m.explicit_txn) return fail(*this, "A transaction is already in progress.");
    if (!m.in_txn && begin_transaction(*this, m, true) != kSqlOk) return sqlcode;
    m.explicit_txn = true;  // an implicit one already open becomes explicit
    return sqlcode;
}

bool Transaction::in_transaction() const { return impl_->in_txn; }

long Transaction::execute_immediate(std::string_view sql) {
    Impl& m = *impl_;
    clear_status(*this);
    if (auto call = parse_checkin_call(sql)) {
        if (!call->error.empty()) return fail(*this, call->error);
        if (!m.connected()) return fail(*this, kNotConnected);
        return run_checkin(*this, call->id, now_local());
    }
    const std::string word = control_word(sql);
    if (word == "COMMIT") return commit();
    if (word == "ROLLBACK") return rollback();
    if (word == "BEGIN") return begin();
    if (!m.connected()) return fail(*this, kNotConnected);
    const Rendered rendered = render_sql(sql, m.dialect);
    if (!rendered.error.empty()) return fail(*this, rendered.error);
    if (!rendered.offsets.empty())
        return fail(*this, "EXECUTE IMMEDIATE takes no parameters; run the statement with bound values instead.");
    if (!apply_autocommit(*this, m)) return sqlcode;
    // Prepared statements may describe tables about to change, and the
    // drivers do not always notice (SQLite's keeps the old column list;
    // psqlODBC leaks when a statement outlives its table): drop them first.
    if (changes_schema(sql) && m.open_queries == 0) m.cache.clear();
    Diag d;
    SQLLEN rows = 0;
    const SQLRETURN r = exec_plain(m, rendered.sql, d, rows);
    if (r == SQL_ERROR || r == SQL_INVALID_HANDLE) return fail(*this, m, d);
    if (r == SQL_NO_DATA) return sqlcode = kSqlNoRow;
    sqlnrows = rows > 0 ? static_cast<long>(rows) : 0;
    return sqlcode;
}

long Transaction::execute(std::string_view sql, std::span<const Param> params) {
    return run_statement(*this, *impl_, sql, params, {}, nullptr);
}

long Transaction::select_into(std::string_view sql, std::span<const Param> params, std::vector<Value>& out,
                              std::span<const Want> wants) {
    bool found = false;
    const RowFn first = [&](const std::vector<Value>& row) {
        out = row;
        found = true;
        return false;
    };
    if (run_statement(*this, *impl_, sql, params, wants, &first) < 0) return sqlcode;
    if (!found) sqlcode = kSqlNoRow;
    return sqlcode;
}

long Transaction::query(std::string_view sql, std::span<const Param> params, std::span<const Want> wants,
                        const std::function<bool(const std::vector<Value>&)>& on_row) {
    return run_statement(*this, *impl_, sql, params, wants, &on_row);
}

const std::vector<std::string>& Transaction::last_columns() const { return impl_->columns; }

std::string Transaction::render(std::string_view sql) const { return impl_->rendered.get(sql, impl_->dialect).sql; }

}  // namespace platform::db
