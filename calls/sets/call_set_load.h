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

// Where an index stands in the change log: the install's epoch and the
// CHANGE_NO from which changes are still to be read (SQLite: the last one
// read; PostgreSQL: the oldest transaction that may still commit, the
// xmin of the snapshot last read with), and the log's triggers as they
// stood (PostgreSQL: each one's catalog row and function, which a disable,
// an enable, a drop or a replacement changes; SQLite: the schema version).
struct Position {
    int64_t epoch = 0;
    int64_t at = 0;
    std::string triggers;
    bool operator==(const Position&) const = default;
};

// Reads every call into index (empty) in one snapshot, with the position
// of that snapshot, slice calls a statement. Stops, answering false with
// error set, past max_bytes (0: no bound; checked at every call), at a
// call it cannot hold, when a trigger of the log is missing or
// (PostgreSQL) does not fire always, or on a failure. Own transaction.
inline constexpr long kBuildSlice = 50000;
[[nodiscard]] bool build(platform::db::Transaction& t, Index& index, Position& at, size_t max_bytes,
                         std::string* error, long slice = kBuildSlice);

// The changes logged since a position: the calls' current rows (and the
// calls gone), read in one statement with the position to go on from.
struct Changes {
    bool rebuild = false;  // another epoch, the log cut or gone back, its triggers changed, too many changes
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
