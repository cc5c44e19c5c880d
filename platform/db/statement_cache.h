// The prepared statements of one connection, least recently used dropped
// first. Private to the database layer.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/db/odbc_util.h"

namespace platform::db {

class StatementCache {
public:
    struct Entry {
        std::string sql;
        StmtHandle handle;
        bool busy = false;  // its cursor is open (a statement run from a row callback)
    };

    explicit StatementCache(size_t capacity = 32) : capacity_(capacity) {}

    // The entry prepared for sql, now the most recently used; null when none.
    Entry* find(std::string_view sql);
    // Keeps h prepared for sql, dropping the least recently used idle entry
    // when full. Returns the new entry.
    Entry* add(std::string sql, StmtHandle h);
    void remove(std::string_view sql);
    // Frees every handle; must run before the connection closes.
    void clear();
    size_t size() const { return entries_.size(); }

private:
    size_t capacity_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace platform::db
