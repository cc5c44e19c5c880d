// Rows of rarely changing tables kept in the process, keyed by connection,
// statement and arguments, and stamped with the version of every table the
// statement reads. A request hands its Transaction the versions it read at
// its start (Transaction::set_table_versions); a SELECT that reads only
// versioned tables is then answered from here while its stamp matches. The
// versions themselves are the schema's business (triggers bump a row per
// table on every change): this layer only compares them. docs/cache.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::db {

// The versions of the cached tables as one request read them.
struct TableVersions {
    std::vector<std::pair<std::string, long long>> tables;  // upper-case names, sorted
    unsigned long long epoch = 0;   // list_cache_epoch() when read
    unsigned long long writes = 0;  // thread_writes() when read
    // (table, column), upper-case: columns whose changes move no version
    // (the schema's bookkeeping). A statement reading one is never kept.
    const std::vector<std::pair<std::string, std::string>>* unversioned = nullptr;

    // The version of table (any letter case); nullptr when it has none.
    const long long* find(std::string_view table) const;
};

// "NAME=n,NAME=n,...", as the session statement reads the version table.
// nullopt for any other text (an empty text is no tables, not an error).
[[nodiscard]] std::optional<TableVersions> parse_table_versions(std::string_view text);

// The tables a statement reads, upper-case, when it is a plain SELECT whose
// answer depends on nothing but those tables and its arguments; nullopt
// otherwise (writes, locks, clock or random functions, a table the scan
// cannot name).
[[nodiscard]] std::optional<std::vector<std::string>> tables_read(std::string_view sql);

// Whether a SELECT may read column: it names it (bare or qualified) or
// selects every column ("*", "t.*"). COUNT(*) reads no column.
[[nodiscard]] bool reads_column(std::string_view sql, std::string_view column);

// Drops every kept answer of the process. Versions read before the call can
// no longer store answers (their epoch is over): a trigger that was missing
// for a while may have let a change pass unversioned.
void clear_list_cache();
unsigned long long list_cache_epoch();
size_t list_cache_entries();
// The heap the kept answers take (answers, keys, rows), counted as they are
// kept.
size_t list_cache_bytes();
// The store's bound of bytes: an answer that would take it past the bound
// starts the store over, one over it alone is not kept. Returns the bound it
// replaces.
size_t set_list_cache_byte_bound(size_t bytes);

// How many statements that may write (execute, execute_immediate, begin)
// this thread has run. A request that has seen this move since it read its
// versions reads from the database: it may have written a cached table
// itself, through this connection or another. Another request's write does
// not count: it moves the versions, which the kept answers' stamps meet.
unsigned long long thread_writes();

}  // namespace platform::db
