// The connection fields a background worker copies from a page's
// transaction, so that it can open a connection of its own to the same
// database later.
#pragma once

#include <string>

namespace platform::db {

class Transaction;

struct ConnectionCopy {
    std::string dbms, dbparm, lock, logid, logpass, database, servername;

    explicit ConnectionCopy(const Transaction& t);
    // Sets t's connection fields to these (t not yet connected).
    void assign_to(Transaction& t) const;
    // One database and login: the key of a per-database registry.
    std::string key() const;
    // The database as a log line names it: its server, port and database
    // items, never a login or a password.
    std::string label() const;
};

}  // namespace platform::db
