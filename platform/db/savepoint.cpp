// Savepoints: the commands execute_immediate takes (the layer keeps the
// names open in the transaction and the spoiled mark) and db::Savepoint,
// which sends them.
#include "platform/db/savepoint.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/db/transaction_impl.h"
#include "platform/text.h"

namespace platform::db {
namespace {

using Impl = Transaction::Impl;

std::vector<std::string> upper_words(std::string_view sql) {
    while (!sql.empty() && (text::is_space(sql.back()) || sql.back() == ';')) sql.remove_suffix(1);
    std::vector<std::string> words;
    std::string w;
    for (char c : sql) {
        if (text::is_space(c)) {
            if (!w.empty()) words.push_back(std::move(w));
            w.clear();
        } else {
            w += text::upper_char(c);
        }
    }
    if (!w.empty()) words.push_back(std::move(w));
    return words;
}

bool run(Impl& m, const std::string& sql, Diag& d) {
    SQLLEN rows = 0;
    return ok(exec_plain(m, sql, d, rows));
}

// Rolls back to an open savepoint; the ones made after it are gone. The
// savepoint itself stays, as in the database.
long rollback_to(Transaction& t, Impl& m, std::vector<std::string>::iterator at) {
    Diag d;
    if (!run(m, "ROLLBACK TO SAVEPOINT " + *at, d)) return fail(t, m, d);
    m.savepoints.erase(at + 1, m.savepoints.end());
    m.spoiled = false;
    return t.sqlcode;
}

}  // namespace

std::optional<SavepointCommand> parse_savepoint_command(std::string_view sql) {
    const std::vector<std::string> w = upper_words(sql);
    // The words before the name: "SAVEPOINT", "RELEASE [SAVEPOINT]",
    // "ROLLBACK [WORK|TRANSACTION] TO [SAVEPOINT]".
    SavepointCommand c;
    size_t i = 1;
    if (w.size() >= 2 && w[0] == "SAVEPOINT") {
        c.kind = SavepointCommand::Make;
    } else if (w.size() >= 2 && w[0] == "RELEASE") {
        c.kind = SavepointCommand::Release;
        if (w[i] == "SAVEPOINT") ++i;
    } else if (w.size() >= 3 && w[0] == "ROLLBACK") {
        if (w[i] == "WORK" || w[i] == "TRANSACTION") ++i;
        if (w[i] != "TO") return std::nullopt;
        c.kind = SavepointCommand::RollbackTo;
        if (++i < w.size() && w[i] == "SAVEPOINT") ++i;
    } else {
        return std::nullopt;
    }
    if (i + 1 != w.size() || !text::is_identifier(w[i])) {
        c.error = "A savepoint is named by one word of letters, digits and _.";
        return c;
    }
    c.name = w[i];
    return c;
}

long run_savepoint_command(Transaction& t, Impl& m, const SavepointCommand& c) {
    if (!c.error.empty()) return fail(t, c.error);
    if (!ensure_connected(t, m)) return t.sqlcode;
    const auto open = std::find(m.savepoints.begin(), m.savepoints.end(), c.name);
    switch (c.kind) {
        case SavepointCommand::Make: {
            // Autocommit off: the next statement would open the transaction
            // after the savepoint's place; open it now.
            if (!t.autocommit && !m.explicit_txn && !m.in_txn && !apply_autocommit(t, m))
                return t.sqlcode;
            // Nothing open: a failure ends nothing, nothing to keep.
            if (!m.in_txn) return t.sqlcode = kSqlNoRow;
            if (m.spoiled) return fail(t, kSpoiled);
            Diag d;
            if (!run(m, "SAVEPOINT " + c.name, d)) return fail(t, m, d);
            m.savepoints.push_back(c.name);
            return t.sqlcode;
        }
        case SavepointCommand::Release: {
            if (open == m.savepoints.end()) return t.sqlcode;  // ended with its transaction
            if (m.spoiled) {
                if (rollback_to(t, m, open) < 0) return t.sqlcode;
                return fail(t, "A statement after savepoint " + c.name + " failed; its work was rolled back.");
            }
            Diag d;
            if (!run(m, "RELEASE SAVEPOINT " + c.name, d)) return fail(t, m, d);
            m.savepoints.erase(open, m.savepoints.end());
            return t.sqlcode;
        }
        case SavepointCommand::RollbackTo:
            if (open == m.savepoints.end()) return t.sqlcode;
            return rollback_to(t, m, open);
    }
    return t.sqlcode;
}

namespace {

// The status fields of the tolerated statement, kept across the
// savepoint's own commands.
struct KeptStatus {
    Transaction& t;
    long code, dbcode, nrows;
    std::string text;
    explicit KeptStatus(Transaction& tr)
        : t(tr), code(tr.sqlcode), dbcode(tr.sqldbcode), nrows(tr.sqlnrows), text(tr.sqlerrtext) {}
    void restore() {
        t.sqlcode = code;
        t.sqldbcode = dbcode;
        t.sqlnrows = nrows;
        t.sqlerrtext = text;
    }
};

// Unique in the process, so that a savepoint never answers for another of
// the same name.
std::string next_name() {
    static std::atomic<unsigned long long> counter{0};
    return "HD_SAVEPOINT_" + std::to_string(++counter);
}

}  // namespace

Savepoint::Savepoint(Transaction& t) : t_(t) {
    if (t.autocommit && !t.in_transaction()) return;
    KeptStatus kept(t);
    name_ = next_name();
    active_ = t.execute_immediate("SAVEPOINT " + name_) == kSqlOk;
    kept.restore();
}

Savepoint::~Savepoint() { rollback(); }

long Savepoint::commit() {
    if (!active_) return kSqlOk;
    active_ = false;
    KeptStatus kept(t_);
    if (t_.execute_immediate("RELEASE SAVEPOINT " + name_) == kSqlOk) {
        kept.restore();
        return kSqlOk;
    }
    // Rolled back after a tolerated failure: that failure is the news.
    if (kept.code < 0) kept.restore();
    return kSqlError;
}

void Savepoint::rollback() {
    if (!active_) return;
    active_ = false;
    KeptStatus kept(t_);
    (void)t_.execute_immediate("ROLLBACK TO SAVEPOINT " + name_);
    kept.restore();
}

}  // namespace platform::db
