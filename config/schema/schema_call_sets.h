// The change log of LOGGED_CALLS that keeps every host's sets of calls
// current (docs/call-sets.md): a row per changed call written by triggers
// in the change's own transaction, and the install's epoch, which a
// TRUNCATE, a DELETE or an UPDATE of the log, a bulk load without the
// triggers or a repair changes so that every host builds its sets again.
#pragma once

#include <string>

#include "platform/db/transaction.h"

namespace config {

// CALL_CHANGES (CALL_NO, CHANGE_NO): the last change of each call. CHANGE_NO
// is, on SQLite, a counter in commit order (writers are serialised); on
// PostgreSQL the writing transaction's id (pg_current_xact_id()), whose
// order is not the commit order. CALL_SETS_STATE (one row, ID 1): EPOCH, and
// PRUNED_BELOW, the CHANGE_NO below which rows were removed (a delete of
// rows at or past it moves the epoch, as does an update of rows other than
// the log's own).
inline constexpr const char* kCallChanges = "CALL_CHANGES";
inline constexpr const char* kCallSetsState = "CALL_SETS_STATE";

// An expression giving the log's triggers as they stand, to be read with
// the log: a text that changes when one is disabled and enabled, dropped
// and made, or replaced, or another trigger is put on the log's tables
// (PostgreSQL: each one's catalog rows; SQLite: the schema version). With
// checked (a build), null unless they are exactly those the schema makes
// (each one's text; on PostgreSQL also its function's source, which names
// the log's schema, and search path, and that it fires always) and no
// other trigger sits on the log's tables.
std::string call_changes_triggers_sql(platform::db::Dialect d, bool checked);

// The tables, the state row and the triggers as the schema makes them
// (any other trigger on the log's tables is dropped), which on PostgreSQL
// fire whatever the session's replication role. A second run changes no
// row; it makes the triggers anew, which every host takes as a reason to
// build its sets again. False with error set.
[[nodiscard]] bool create_call_changes(platform::db::Transaction& t, std::string* error = nullptr);

// In the caller's transaction: the triggers made as the schema makes them,
// the state row made when it is missing, a new epoch and an empty log:
// every host builds its sets again from the calls (after a bulk load or a
// restore that ran without the triggers, or a change of the log's
// triggers). False with error set.
[[nodiscard]] bool reset_call_changes(platform::db::Transaction& t, std::string* error = nullptr);

}  // namespace config
