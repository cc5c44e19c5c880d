// The transaction object over unixODBC. Transactions are driven with SQL
// (BEGIN/COMMIT/ROLLBACK) while the driver stays in autocommit mode, so the
// layer always knows whether one is open and can choose BEGIN IMMEDIATE on
// SQLite; docs/database.md explains the rules.
#include "platform/db/transaction.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include "platform/db/checkin.h"
#include "platform/db/dialect.h"
#include "platform/db/list_cache_store.h"
#include "platform/db/statement_capture.h"
#include "platform/db/transaction_impl.h"
#include "platform/db/watchdog.h"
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
    in_txn = explicit_txn = spoiled = false;
    savepoints.clear();
    dead = false;
    sock = -1;
    applied_timeout = -1;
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

long fail(Transaction& t, Impl& m, const Diag& d) {
    std::string text = d.text;
    if (text.empty()) text = "The database reported an error (SQLSTATE " + d.state + ").";
    const bool lost = lost_link(m, d);
    if (lost) m.dead = true;
    if (m.in_txn) m.spoiled = true;
    // A server that did not answer in time would most likely keep the next
    // connect waiting too: the next request tries again, not this one.
    if (d.cut) m.silent = true;
    if (lost || timed_out(d)) ++m.unreachable;
    else if (lock_wait_ran_out(m.dialect, d)) ++m.busy;
    if (d.cut) text = "The database did not answer within the statement time limit; the connection was closed.";
    return fail(t, std::move(text), database_code(m.dialect, d));
}

// The driver's own "connection dead" state (psqlODBC keeps it after any
// failure that lost the link) counts too; drivers that do not know it
// answer no.
bool lost_link(const Impl& m, const Diag& d) {
    if (connection_lost(d)) return true;
    if (!m.connected()) return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!ok(SQLGetConnectAttr(m.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) return false;
    return dead == SQL_CD_TRUE;
}

// A statement without parameters on a handle of its own, its results
// discarded.
SQLRETURN exec_plain(Impl& m, std::string_view sql, Diag& diag, SQLLEN& rows) {
    rows = 0;
    ++m.sent;
    StatementWatch watch(m.sock, watch_limit(m));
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
        diag.cut = watch.fired();
        return r;
    }
    SQLRowCount(raw, &rows);
    SQLFreeStmt(raw, SQL_CLOSE);
    return r;
}

namespace {

// COMMITs sent again after the first met another's lock.
constexpr int kCommitRetries = 2;

void forget_transaction(Impl& m) {
    m.in_txn = m.explicit_txn = m.spoiled = m.wrote = false;
    m.savepoints.clear();
}

// PostgreSQL: the server's id of the open write transaction, read before its
// COMMIT so that a COMMIT whose answer is lost can be looked up; "" unknown.
std::string current_xid(Impl& m) {
    std::vector<std::string> xid(1);
    ++m.sent;
    return read_texts(m, "SELECT CAST(txid_current() AS TEXT)", xid) ? xid[0] : "";
}

// Shuts the connection's socket (the tests' stand-in for a network that
// drops it); the driver then reports the link lost.
void cut_link(Impl& m) {
    if (m.sock >= 0) ::shutdown(m.sock, SHUT_RDWR);
}

// A COMMIT whose answer was lost with the connection may have been
// committed: the server is asked on a new connection, once the old server
// process has ended (so that the answer is final). True when it was.
bool committed_after_all(Transaction& t, Impl& m, const std::string& xid) {
    const long old_pid = m.backend_pid;
    m.dead = true;
    if (!ensure_connected(t, m)) return false;
    std::vector<Value> row;
    const Want want[] = {Want::String};
    if (old_pid > 0) {
        const Param pid[] = {Param("pid", Value(static_cast<double>(old_pid)))};
        (void)t.select_into("SELECT CAST(pg_terminate_backend(CAST(:pid AS INTEGER), 5000) AS TEXT)", pid, row,
                            want);  // already gone: nothing to end
    }
    row.clear();
    const Param id[] = {Param("xid", Value(xid))};
    return t.select_into("SELECT txid_status(CAST(:xid AS BIGINT))", id, row, want) == kSqlOk && !row.empty() &&
           row[0].kind() == platform::Kind::String && row[0].str() == "committed";
}

long end_transaction(Transaction& t, Impl& m, bool commit) {
    // Lost with the connection: the server has rolled it back.
    if (m.lost_txn || (m.dead && m.in_txn)) {
        m.lost_txn = false;
        forget_transaction(m);
        if (!commit) return kSqlOk;
        ++m.unreachable;
        return fail(t, "The connection to the database was lost; the transaction was not committed.");
    }
    if (!m.in_txn) return kSqlOk;
    // PostgreSQL answers COMMIT of a failed transaction by rolling it back,
    // without an error: the caller must hear that its work is gone.
    if (commit && m.spoiled) {
        (void)end_transaction(t, m, false);
        return fail(t, "An earlier statement of this transaction failed; the transaction was rolled back.");
    }
    const std::string xid = commit && m.dialect == Dialect::PostgreSQL && m.wrote ? current_xid(m) : "";
    const CommitFault fault = !xid.empty() && commit_fault_for_test ? commit_fault_for_test() : CommitFault::none;
    if (fault == CommitFault::lose_link) cut_link(m);
    Diag d;
    SQLLEN rows = 0;
    SQLRETURN r = exec_plain(m, commit ? "COMMIT" : "ROLLBACK", d, rows);
    if (fault == CommitFault::lose_answer && ok(r)) {
        cut_link(m);
        r = SQL_ERROR;
        d = Diag{"08S01", 0, "The connection was lost before the answer came.", false};
    }
    // A COMMIT that met another's lock leaves SQLite's transaction open and
    // nothing of it stored: it is committed again, waiting its turn, before
    // it is given up (a rollback then makes sure it stays unstored).
    for (int again = 0; commit && !ok(r) && m.dialect == Dialect::SQLite && lock_wait_ran_out(m.dialect, d) &&
                        again < kCommitRetries;
         ++again) {
        d = Diag{};
        r = exec_plain(m, "COMMIT", d, rows);
    }
    const bool wrote = m.wrote;
    forget_transaction(m);
    // Its answer lost with the connection, a COMMIT may still have been
    // done: it is looked up, never reported failed while it may be stored.
    if (!ok(r) && !xid.empty() && !d.cut && lost_link(m, d)) {
        if (committed_after_all(t, m, xid)) {
            clear_status(t);
            ++m.committed;
            return kSqlOk;
        }
        ++m.unreachable;
        return fail(t, "The connection to the database was lost; the transaction was not committed.");
    }
    if (ok(r)) {
        if (commit) ++m.committed;
        if (commit && wrote) keep_wal_bounded(m);
        return kSqlOk;
    }
    // A failed COMMIT leaves SQLite's transaction open, and with it the
    // database's write lock: give it up.
    if (commit && m.dialect == Dialect::SQLite) {
        Diag ignored;
        exec_plain(m, "ROLLBACK", ignored, rows);
    }
    // A rollback that found the connection gone has nothing left to undo.
    if (!commit && lost_link(m, d)) {
        m.dead = true;
        return kSqlOk;
    }
    return fail(t, m, d);
}

long begin_transaction(Transaction& t, Impl& m, bool immediate) {
    // BEGIN IMMEDIATE takes SQLite's write lock now (waiting up to the busy
    // timeout), so a save never fails half way for want of it.
    const char* sql = m.dialect == Dialect::SQLite && immediate ? "BEGIN IMMEDIATE" : "BEGIN";
    for (int attempt = 0;; ++attempt) {
        Diag d;
        SQLLEN rows = 0;
        if (ok(exec_plain(m, sql, d, rows))) break;
        // Nothing was open: a connection found lost here is opened again.
        if (attempt == 0 && !d.cut && lost_link(m, d)) {
            m.dead = true;
            if (ensure_connected(t, m)) continue;
            return t.sqlcode;
        }
        return fail(t, m, d);
    }
    m.in_txn = true;
    m.lost_txn = m.spoiled = m.wrote = false;
    m.savepoints.clear();
    return kSqlOk;
}

}  // namespace

// The autocommit field takes effect before each statement: off opens an
// implicit transaction, back on commits the one left open.
bool apply_autocommit(Transaction& t, Impl& m) {
    if (m.spoiled && m.in_txn && (m.explicit_txn || !t.autocommit)) {
        fail(t, kSpoiled);
        return false;
    }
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

}  // namespace

Transaction::Transaction() : impl_(std::make_unique<Impl>()) {}

Transaction::~Transaction() {
    Impl& m = *impl_;
    // A destructor has no caller to tell that the last commit failed.
    if (m.connected() && !m.dead && m.open_queries == 0) (void)disconnect();
    m.close();
}

long Transaction::connect() {
    Impl& m = *impl_;
    clear_status(*this);
    settle_lost(m);
    if (m.connected()) return fail(*this, "Already connected.");
    m.lost = m.lost_txn = false;
    m.versions.reset();  // they were read from the database of an earlier request
    std::string cs = odbc_connect_string(*this);
    if (cs.empty()) return fail(*this, "No connection string: set DBParm to ConnectString='DSN=...' or 'DRIVER=...'.");
    Diag d;
    if (!open_and_set_up(*this, m, std::move(cs), d)) {
        ++m.unreachable;
        return fail(*this, d.text.empty() ? "The connection failed." : d.text,
                    m.dialect == Dialect::Unknown ? d.native : database_code(m.dialect, d));
    }
    return sqlcode;
}

// A connection known lost is closed without a word: what was pending on it
// is gone already, and the call that met the loss reported it.
long Transaction::disconnect() {
    Impl& m = *impl_;
    clear_status(*this);
    if (m.open_queries > 0) return fail(*this, "A query is still handing over rows.");
    if (m.dead || m.lost) {
        m.close();
        m.lost = m.lost_txn = false;
        return sqlcode;
    }
    if (!m.connected()) return fail(*this, kNotConnected);
    end_transaction(*this, m, true);
    const long code = sqlcode, dbcode = sqldbcode;
    const std::string text = sqlerrtext;
    m.close();
    sqlcode = code;
    sqldbcode = dbcode;
    sqlerrtext = text;
    return sqlcode;
}

std::intptr_t Transaction::dbhandle() const {
    return impl_->dead ? 0 : reinterpret_cast<std::intptr_t>(impl_->dbc);
}

unsigned long long Transaction::unreachable_count() const { return impl_->unreachable; }

unsigned long long Transaction::busy_count() const { return impl_->busy; }

unsigned long long Transaction::commit_count() const { return impl_->committed; }

Dialect Transaction::dialect() const { return impl_->dialect; }

const std::string& Transaction::dbms_name() const { return impl_->dbms_name; }

long Transaction::commit() {
    Impl& m = *impl_;
    clear_status(*this);
    if (m.lost_txn || m.dead) return end_transaction(*this, m, true);
    if (!m.connected()) return fail(*this, kNotConnected);
    return end_transaction(*this, m, true);
}

long Transaction::rollback() {
    Impl& m = *impl_;
    clear_status(*this);
    if (m.lost_txn || m.dead || m.lost) return end_transaction(*this, m, false);
    if (!m.connected()) return fail(*this, kNotConnected);
    return end_transaction(*this, m, false);
}

long Transaction::begin() {
    Impl& m = *impl_;
    clear_status(*this);
    note_write();
    if (!ensure_connected(*this, m)) return sqlcode;
    if (m.explicit_txn) return fail(*this, "A transaction is already in progress.");
    if (!m.in_txn && begin_transaction(*this, m, true) != kSqlOk) return sqlcode;
    m.explicit_txn = true;  // an implicit one already open becomes explicit
    return sqlcode;
}

bool Transaction::in_transaction() const { return impl_->in_txn; }

long Transaction::execute_immediate(std::string_view sql) {
    Impl& m = *impl_;
    clear_status(*this);
    capture_statement(CaptureKind::immediate, sql);
    // Writes nothing itself: the kept answers stay valid.
    if (auto sp = parse_savepoint_command(sql)) return run_savepoint_command(*this, m, *sp);
    note_write();
    if (auto call = parse_checkin_call(sql)) {
        if (!call->error.empty()) return fail(*this, call->error);
        if (!ensure_connected(*this, m)) return sqlcode;
        return run_checkin(*this, call->id, now_local());
    }
    const std::string word = control_word(sql);
    if (word == "COMMIT") return commit();
    if (word == "ROLLBACK") return rollback();
    if (word == "BEGIN") return begin();
    if (!ensure_connected(*this, m)) return sqlcode;
    const Rendered rendered = render_sql(sql, m.dialect);
    if (!rendered.error.empty()) return fail(*this, rendered.error);
    if (!rendered.offsets.empty())
        return fail(*this, "EXECUTE IMMEDIATE takes no parameters; run the statement with bound values instead.");
    for (int attempt = 0;; ++attempt) {
        const bool had_txn = m.in_txn;
        if (!apply_autocommit(*this, m)) return sqlcode;
        // Prepared statements may describe tables about to change, and the
        // drivers do not always notice (SQLite's keeps the old column list;
        // psqlODBC leaks when a statement outlives its table): drop them first.
        if (changes_schema(sql) && m.open_queries == 0) m.cache.clear();
        Diag d;
        SQLLEN rows = 0;
        const SQLRETURN r = exec_plain(m, rendered.sql, d, rows);
        if (r == SQL_ERROR || r == SQL_INVALID_HANDLE) {
            // Outside a transaction nothing else is lost with the connection.
            if (attempt == 0 && !had_txn && m.open_queries == 0 && !d.cut && lost_link(m, d)) {
                m.dead = true;
                if (ensure_connected(*this, m)) continue;
                return sqlcode;
            }
            return fail(*this, m, d);
        }
        if (m.in_txn) m.wrote = true;
        if (r == SQL_NO_DATA) return sqlcode = kSqlNoRow;
        sqlnrows = rows > 0 ? static_cast<long>(rows) : 0;
        if (rows > 0 && !m.in_txn) {
            ++m.committed;
            keep_wal_bounded(m);  // a write committed on its own
        }
        return sqlcode;
    }
}

long Transaction::execute(std::string_view sql, std::span<const Param> params) {
    note_write();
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
    if (run_read(*this, *impl_, sql, params, wants, first, true) < 0) return sqlcode;
    if (!found) sqlcode = kSqlNoRow;
    return sqlcode;
}

long Transaction::query(std::string_view sql, std::span<const Param> params, std::span<const Want> wants,
                        const std::function<bool(const std::vector<Value>&)>& on_row) {
    return run_read(*this, *impl_, sql, params, wants, on_row, false);
}

void Transaction::set_table_versions(std::shared_ptr<const TableVersions> versions) {
    impl_->versions = std::move(versions);
}

bool Transaction::has_table_versions() const { return impl_->versions != nullptr; }

std::shared_ptr<const TableVersions> Transaction::table_versions() const { return impl_->versions; }

unsigned long long Transaction::statements_sent() const { return impl_->sent; }

unsigned long long Transaction::kept_answers_served() const { return impl_->served; }

const std::vector<std::string>& Transaction::last_columns() const { return impl_->columns; }

std::string Transaction::render(std::string_view sql) const { return impl_->rendered.get(sql, impl_->dialect).sql; }

}  // namespace platform::db
