/*
 * Keeps prepared statements in a list ordered by last use, with a map from SQL text to list
 * position. The map's keys are views into each entry's own sql string, which stays put while its
 * node lives.
 */
#include "platform/db/statement_cache.h"

namespace platform::db {

StatementCache::Entry* StatementCache::find(std::string_view sql) {
    auto it = index_.find(sql);
    if (it == index_.end()) return nullptr;
    // splice moves the node without invalidating its iterator or the key view into it.
    entries_.splice(entries_.begin(), entries_, it->second);
    return &entries_.front();
}

StatementCache::Entry* StatementCache::add(std::string sql, StmtHandle h) {
    if (entries_.size() >= capacity_) {
        for (auto it = entries_.end(); it != entries_.begin();) {
            --it;
            // Busy entries are passed over; when every entry is busy nothing is dropped and the
            // cache grows past capacity.
            if (it->busy) continue;
            // The index goes first, as its key views the string erased with the entry.
            index_.erase(it->sql);
            entries_.erase(it);
            break;
        }
    }
    entries_.push_front(Entry{std::move(sql), std::move(h), false});
    // The key is taken after push_front so it views the string inside the list node.
    index_[entries_.front().sql] = entries_.begin();
    return &entries_.front();
}

void StatementCache::remove(std::string_view sql) {
    auto it = index_.find(sql);
    if (it == index_.end()) return;
    auto entry = it->second;
    index_.erase(it);
    entries_.erase(entry);
}

void StatementCache::clear() {
    index_.clear();
    entries_.clear();
}

}  // namespace platform::db
