// The process-wide store behind list_cache.h. Private to the database layer.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/list_cache.h"
#include "platform/value.h"

namespace platform::db {

// One kept answer: the rows as read (with the caller's wants), the column
// names, and the version of each table read at the time.
struct KeptAnswer {
    std::vector<std::pair<std::string, long long>> stamp;
    std::vector<std::vector<Value>> rows;
    std::vector<std::string> columns;
    size_t bytes = 0;  // answer_bytes() with its key, set by keep_answer
};

// The heap an answer kept under a key of key_size bytes takes, near enough
// to bound the store by.
size_t answer_bytes(const KeptAnswer& answer, size_t key_size);

// The answer kept under key when its stamp matches versions; else nullptr.
std::shared_ptr<const KeptAnswer> find_answer(const std::string& key, const TableVersions& versions);
// Keeps answer under key unless versions belong to an epoch already over or
// the answer alone is over the store's bound of bytes.
void keep_answer(std::string key, std::shared_ptr<KeptAnswer> answer, const TableVersions& versions);
// Counts a statement that may write (thread_writes()).
void note_write();

}  // namespace platform::db
