// Running one statement: render, resolve markers, borrow a prepared handle
// from the cache, bind, execute, hand over the rows.
#include <optional>

#include "platform/db/dialect.h"
#include "platform/db/param_binding.h"
#include "platform/db/statement_capture.h"
#include "platform/db/transaction_impl.h"
#include "platform/db/watchdog.h"

namespace platform::db {
namespace {

using Impl = Transaction::Impl;

// A prepared statement lent out for one execution.
struct Lease {
    StatementCache::Entry* entry = nullptr;
    StmtHandle own;  // used when the cached one is busy
    SQLHSTMT h = SQL_NULL_HSTMT;

    Lease() = default;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { release(); }
    void release() {
        if (h != SQL_NULL_HSTMT) close_statement(h);
        if (entry) entry->busy = false;
        entry = nullptr;
        h = SQL_NULL_HSTMT;
        own.reset();
    }
};

bool acquire(Impl& m, const std::string& sql, Lease& lease, Diag& diag) {
    if (StatementCache::Entry* e = m.cache.find(sql); e && !e->busy) {
        e->busy = true;
        lease.entry = e;
        lease.h = e->handle.get();
        return true;
    }
    SQLHSTMT raw = SQL_NULL_HSTMT;
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, m.dbc, &raw))) {
        diag = read_diag(SQL_HANDLE_DBC, m.dbc, m.wide);
        return false;
    }
    StmtHandle h(raw);
    if (!ok(prepare(raw, sql, m.wide))) {
        diag = read_diag(SQL_HANDLE_STMT, raw, m.wide);
        return false;
    }
    lease.h = raw;
    if (m.cache.find(sql) == nullptr) {
        lease.entry = m.cache.add(sql, std::move(h));
        lease.entry->busy = true;
    } else {
        lease.own = std::move(h);
    }
    return true;
}

// A cached plan that the database no longer accepts after a schema change.
bool stale_plan(Dialect d, const Diag& diag) {
    if (d == Dialect::PostgreSQL) return diag.state == "0A000" && diag.text.find("cached plan") != std::string::npos;
    return diag.text.find("schema has changed") != std::string::npos;
}

struct QueryCount {
    int& n;
    explicit QueryCount(int& c) : n(c) { ++n; }
    ~QueryCount() { --n; }
};

long fetch_rows(Transaction& t, Impl& m, SQLHSTMT h, std::span<const Want> wants, const RowFn& on_row) {
    // A query run from a row callback reads with its own reader and row.
    RowReader nested_reader;
    std::vector<Value> nested_row;
    const bool outer = m.open_queries == 0;
    RowReader& reader = outer ? m.reader : nested_reader;
    std::vector<Value>& row = outer ? m.row : nested_row;
    QueryCount count(m.open_queries);

    if (!ok(reader.describe(h, m.wide, m.dialect, wants))) return fail(t, m, read_diag(SQL_HANDLE_STMT, h, m.wide));
    long n = 0;
    for (;;) {
        SQLRETURN r = SQLFetch(h);
        if (r == SQL_NO_DATA) break;
        if (!ok(r) || !ok(reader.read(h, row))) return fail(t, m, read_diag(SQL_HANDLE_STMT, h, m.wide));
        ++n;
        if (!on_row(row)) break;
    }
    // Statements run from the callback have set the fields meanwhile.
    clear_status(t);
    t.sqlnrows = n;
    m.columns = reader.names();
    return kSqlOk;
}

}  // namespace

long run_statement(Transaction& t, Impl& m, std::string_view sql, std::span<const Param> params,
                   std::span<const Want> wants, const RowFn* on_row) {
    clear_status(t);
    capture_statement(on_row ? CaptureKind::read : CaptureKind::execute, sql, params);
    if (!ensure_connected(t, m)) return t.sqlcode;
    const BoundSql bound = [&] {
        // The cached rendering is only valid until the next statement: bind now.
        const Rendered& rendered = m.rendered.get(sql, m.dialect);
        if (!rendered.error.empty()) return BoundSql{{}, {}, rendered.error};
        return bind_markers(rendered, params, m.dialect);
    }();
    if (!bound.error.empty()) return fail(t, bound.error);

    bool replanned = false, reconnected = false;
    for (;;) {
        const bool had_txn = m.in_txn;
        if (!apply_autocommit(t, m)) return t.sqlcode;
        ParamBuffers buffers;  // outlives the lease, which unbinds it
        Lease lease;
        Diag diag;
        std::optional<StatementWatch> watch(std::in_place, m.sock, watch_limit(m));
        SQLRETURN r = SQL_ERROR;
        if (acquire(m, bound.sql, lease, diag)) {
            r = buffers.bind(lease.h, bound.values, m.dialect);
            ++m.sent;
            if (ok(r)) r = SQLExecute(lease.h);
            if (r == SQL_ERROR || r == SQL_INVALID_HANDLE || r == SQL_NEED_DATA)
                diag = read_diag(SQL_HANDLE_STMT, lease.h, m.wide);
        }
        diag.cut = watch->fired();
        watch.reset();  // the rows are read from memory, the callbacks are the caller's time
        if (r == SQL_ERROR || r == SQL_INVALID_HANDLE || r == SQL_NEED_DATA) {
            // A statement that failed is prepared afresh next time: psqlODBC
            // leaks when a handle whose preparation failed runs again.
            const bool cached = lease.entry != nullptr;
            lease.release();
            if (cached) m.cache.remove(bound.sql);
            // Inside a transaction PostgreSQL has failed it with the statement.
            const bool txn_failed = m.dialect == Dialect::PostgreSQL && m.in_txn;
            if (!replanned && cached && !txn_failed && stale_plan(m.dialect, diag)) {
                replanned = true;
                continue;
            }
            // Outside a transaction nothing else is lost with the connection:
            // run the statement once more on a new one.
            if (!reconnected && !had_txn && m.open_queries == 0 && !diag.cut && lost_link(m, diag)) {
                reconnected = true;
                m.dead = true;
                if (ensure_connected(t, m)) continue;
                return t.sqlcode;
            }
            return fail(t, m, diag);
        }
        // Writes through execute(): the check-in's procedure call, a read
        // here, must not cost its COMMIT a lookup (transaction.cpp).
        if (!on_row && m.in_txn) m.wrote = true;
        if (r == SQL_NO_DATA) {
            t.sqlcode = on_row ? kSqlOk : kSqlNoRow;
            return t.sqlcode;
        }
        if (on_row) return fetch_rows(t, m, lease.h, wants, *on_row);
        SQLLEN rows = 0;
        SQLRowCount(lease.h, &rows);
        t.sqlnrows = rows > 0 ? static_cast<long>(rows) : 0;
        if (rows > 0 && !m.in_txn) {
            ++m.committed;
            lease.release();
            keep_wal_bounded(m);  // a write committed on its own
        }
        return kSqlOk;
    }
}

}  // namespace platform::db
