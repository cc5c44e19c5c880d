/*
 * Copies a transaction's connection fields into a value and writes them back, so that a worker can
 * connect later to the same database. The value can also produce a registry key and a log label.
 * Neither key() nor label() includes the password, and the key also leaves out the lock field.
 */
#include "platform/db/connection_copy.h"

#include <algorithm>

#include "platform/db/transaction.h"
#include "platform/text.h"

namespace platform::db {

ConnectionCopy::ConnectionCopy(const Transaction& t)
    : dbms(t.dbms), dbparm(t.dbparm), lock(t.lock), logid(t.logid), logpass(t.logpass), database(t.database),
      servername(t.servername) {}

void ConnectionCopy::assign_to(Transaction& t) const {
    t.dbms = dbms;
    t.dbparm = dbparm;
    t.lock = lock;
    t.logid = logid;
    t.logpass = logpass;
    t.database = database;
    t.servername = servername;
}

// The five fields are joined with a separator byte between them. Two copies that differ only in
// lock or password therefore share a key.
std::string ConnectionCopy::key() const {
    return dbms + '\x1f' + dbparm + '\x1f' + servername + '\x1f' + database + '\x1f' + logid;
}

std::string ConnectionCopy::label() const {
    std::string out;
    const std::string cs = connect_string_from_dbparm(dbparm);
    for (size_t at = 0; at < cs.size();) {
        const size_t end = std::min(cs.find(';', at), cs.size());
        const std::string item = cs.substr(at, end - at);
        const std::string key = text::lower(item.substr(0, item.find('=')));
        // Keywords are compared in lower case. For example, "Driver=x;Server=h;Port=5432;UID=u"
        // gives "Server=h;Port=5432".
        if (key == "server" || key == "port" || key == "database") out += (out.empty() ? "" : ";") + item;
        at = end + 1;
    }
    return out.empty() ? database : out;
}

}  // namespace platform::db
