// A savepoint around statements whose failure the caller tolerates inside a
// transaction. A failed statement spoils its transaction (PostgreSQL refuses
// everything after it but a rollback; the layer holds SQLite to the same
// rule), so a caller that goes on after a failure takes one first:
//
//     db::Savepoint sp(t);
//     if (t.execute(...) < 0) { /* tolerated: sp's destructor takes it back */ }
//     else if (sp.commit() < 0) return ...;
//
// Outside a transaction it sends nothing: a failing statement there ends
// nothing. See docs/database.md ("Savepoints").
#pragma once

#include <string>

#include "platform/db/transaction.h"

namespace platform::db {

class Savepoint {
public:
    // SAVEPOINT when a transaction is open (autocommit off opens its
    // implicit one first); nothing otherwise. The status fields are left as
    // they were.
    explicit Savepoint(Transaction& t);
    // Rolls back to the savepoint unless commit() kept it; the status fields
    // (the tolerated statement's error) are left as they were.
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // Keeps the work since the savepoint (RELEASE). After a statement in it
    // failed it rolls back to the savepoint instead and answers -1, the
    // failed statement's status kept. A savepoint whose transaction has
    // ended meanwhile answers 0.
    [[nodiscard]] long commit();
    // Takes back the work since the savepoint; the transaction goes on.
    void rollback();
    // True while the savepoint is held.
    bool active() const { return active_; }

private:
    Transaction& t_;
    std::string name_;
    bool active_ = false;
};

}  // namespace platform::db
