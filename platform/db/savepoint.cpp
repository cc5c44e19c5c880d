// Savepoints: SAVEPOINT, RELEASE and ROLLBACK TO sent as the layer's own
// plain statements, so the caller's status fields and prepared statements
// are not touched.
#include "platform/db/savepoint.h"

#include <string>

#include "platform/db/transaction_impl.h"

namespace platform::db {
namespace {

using Impl = Transaction::Impl;

// The status fields of the tolerated statement, kept across the
// savepoint's own statements.
struct KeptStatus {
    Transaction& t;
    long code, dbcode, nrows;
    std::string text;
    explicit KeptStatus(Transaction& tr)
        : t(tr), code(tr.sqlcode), dbcode(tr.sqldbcode), nrows(tr.sqlnrows), text(tr.sqlerrtext) {}
    ~KeptStatus() {
        t.sqlcode = code;
        t.sqldbcode = dbcode;
        t.sqlnrows = nrows;
        t.sqlerrtext = std::move(text);
    }
    KeptStatus(const KeptStatus&) = delete;
    KeptStatus& operator=(const KeptStatus&) = delete;
};

std::string name_of(int depth) { return "HD_SAVEPOINT_" + std::to_string(depth); }

bool run(Impl& m, const std::string& sql, Diag& d) {
    SQLLEN rows = 0;
    return ok(exec_plain(m, sql, d, rows));
}

}  // namespace

Savepoint::Savepoint(Transaction& t) : t_(t) {
    Impl& m = *t.impl_;
    if (!m.connected() || m.dead || m.lost_txn) return;
    const KeptStatus kept(t);
    // Autocommit off: the next statement would open the transaction after
    // the savepoint's place; open it now.
    if (!t.autocommit && !m.explicit_txn && (!m.in_txn || m.read_txn) && !apply_autocommit(t, m)) return;
    if (!m.in_txn || m.read_txn || m.spoiled) return;
    Diag d;
    if (!run(m, "SAVEPOINT " + name_of(m.savepoints + 1), d)) {
        // PostgreSQL has failed the transaction with it.
        m.spoiled = true;
        if (lost_link(m, d)) m.dead = true;
        return;
    }
    depth_ = ++m.savepoints;
    serial_ = m.txn_serial;
    active_ = true;
}

Savepoint::~Savepoint() {
    const KeptStatus kept(t_);
    rollback();
}

long Savepoint::commit() {
    if (!active_) return kSqlOk;
    Impl& m = *t_.impl_;
    if (m.txn_serial != serial_ || !m.in_txn || m.dead) {
        active_ = false;  // the transaction ended meanwhile: nothing is held
        return kSqlOk;
    }
    if (m.spoiled) {
        const KeptStatus kept(t_);
        rollback();
        return kSqlError;
    }
    Diag d;
    if (!run(m, "RELEASE SAVEPOINT " + name_of(depth_), d)) {
        active_ = false;
        m.savepoints = depth_ - 1;
        m.spoiled = true;
        return fail(t_, m, d);
    }
    active_ = false;
    m.savepoints = depth_ - 1;
    return kSqlOk;
}

void Savepoint::rollback() {
    if (!active_) return;
    active_ = false;
    Impl& m = *t_.impl_;
    if (m.txn_serial != serial_ || !m.in_txn || m.dead || !m.connected()) return;
    Diag d;
    // The savepoint itself stays until the transaction ends; the next one
    // at this depth takes its name again.
    if (!run(m, "ROLLBACK TO SAVEPOINT " + name_of(depth_), d)) {
        m.spoiled = true;
        if (lost_link(m, d)) m.dead = true;
        return;
    }
    m.savepoints = depth_ - 1;
    m.spoiled = false;
}

}  // namespace platform::db
