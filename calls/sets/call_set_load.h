// Filling an index of calls as sets from the database and keeping it
// current through the change log (config/schema/schema_call_sets.h,
// docs/call-sets.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calls/sets/call_set_index.h"
#include "platform/db/transaction.h"

namespace call_sets {

// Where an index stands in the change log: the install's epoch, what of
// the log was read, and the log's triggers as they stood (PostgreSQL: each
// one's catalog row and function, which a disable, an enable, a drop or a
// replacement changes; SQLite: the schema version).
//
// SQLite: at is the last CHANGE_NO read (the log's counter), newest the
// log's newest row then (CHANGE_NO and call), which stays, or gives way to
// a newer row of its call, unless the file was put back to an older copy.
// PostgreSQL: the snapshot the log was last read in: every transaction
// below its xmax (through) that was not in progress (running) had ended
// and its rows were read; at is its xmin, the oldest that may still
// commit. The next read takes the rows of transactions at or past through
// or in running, and no others.
struct Position {
    struct Row {
        int64_t change_no = 0;
        int64_t call_no = 0;
        bool operator==(const Row&) const = default;
    };
    int64_t epoch = 0;
    int64_t at = 0;
    int64_t through = 0;
    std::vector<int64_t> running;
    std::optional<Row> newest;
    std::string triggers;
    bool operator==(const Position&) const = default;
};

// Reads every call into index (empty) in one snapshot, with the position
// of that snapshot, slice calls a statement. Stops, answering false with
// error set (saying what mends it), past max_bytes (0: no bound; checked at
// every call), at a call it cannot hold, when the log's triggers are not
// those the schema makes or its state row is missing, or on a failure. Own
// transaction.
inline constexpr long kBuildSlice = 50000;
[[nodiscard]] bool build(platform::db::Transaction& t, Index& index, Position& at, size_t max_bytes,
                         std::string* error, long slice = kBuildSlice);

// The changes logged since a position: the calls' current rows (and the
// calls gone), read in one statement with the position to go on from.
struct Changes {
    // Another epoch, the log cut, gone back or put back to an older copy, its
    // triggers changed, its state row missing, too many changes.
    bool rebuild = false;
    // A call the sets cannot hold (why): the index cannot be kept.
    std::optional<std::string> unholdable;
    Position next;
    std::vector<CallRow> rows;
    std::vector<int64_t> gone;
};

// nullopt when the statement fails (error set). max_rows: more changes
// than that ask for a build instead.
std::optional<Changes> read_changes(platform::db::Transaction& t, const Position& from, size_t max_rows,
                                    std::string* error);

// Applies changes read (idempotent: each is the call's state when read).
// False (error set) when the index would pass max_bytes (0: no bound) or
// cannot hold a call: the index is then half changed and must be dropped.
[[nodiscard]] bool apply(Index& index, const Changes& changes, size_t max_bytes, std::string* error);

// What a repair of the log moves (its epoch, its triggers as they stand;
// "" when the state row is missing): a failed build waiting for its next
// try is tried at once when this reads otherwise than when it failed.
// nullopt when it cannot be read.
std::optional<std::string> log_mark(platform::db::Transaction& t);

// Removes log rows every host has read, or that are past the newest keep
// rows (a host that lags further builds again). Never waits on another's
// lock: rows a writer holds stay for a later prune, and with the log's
// state held elsewhere nothing is removed. Own transaction; false with
// error set.
[[nodiscard]] bool prune(platform::db::Transaction& t, long keep, std::string* error);

// The keyword as the database's tests upper-case it: ASCII letters on
// SQLite (its LIKE folds only those), the database's UPPER on PostgreSQL
// for anything else. nullopt when that cannot be read.
std::optional<std::string> upper(platform::db::Transaction& t, const std::string& ascii_upper);

}  // namespace call_sets
