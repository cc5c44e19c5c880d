// SQLite's database file under a test's connections: its path, and a copy
// of one file into another through SQLite's backup (the way to restore a
// database in use), for tests that put a file back under a running host.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/db/transaction.h"

namespace hdtest {

// The main database file t has open; empty when it cannot be read.
inline std::string sqlite_file(platform::db::Transaction& t) {
    std::vector<platform::Value> listed;
    const platform::db::Want three[] = {platform::db::Want::Number, platform::db::Want::String,
                                        platform::db::Want::String};
    if (t.select_into("PRAGMA database_list", {}, listed, three) != 0 || listed.size() < 3) return {};
    return listed[2].to_text();
}

// The whole of one file into another, through SQLite's own locks.
inline bool sqlite_backup(const std::string& from, const std::string& to) {
    sqlite3 *source = nullptr, *dest = nullptr;
    bool ok = sqlite3_open(from.c_str(), &source) == SQLITE_OK && sqlite3_open(to.c_str(), &dest) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
    }
    sqlite3_close(source);
    sqlite3_close(dest);
    return ok;
}

}  // namespace hdtest
