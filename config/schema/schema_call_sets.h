// The change log of LOGGED_CALLS that keeps every host's sets of calls
// current (docs/call-sets.md): a row per changed call written by triggers
// in the change's own transaction, and the install's epoch, which a
// TRUNCATE, a bulk load without the triggers or a repair changes so that
// every host builds its sets again.
#pragma once

#include <string>

#include "platform/db/transaction.h"

namespace config {

// CALL_CHANGES (CALL_NO, CHANGE_NO): the last change of each call. CHANGE_NO
// is, on SQLite, a counter in commit order (writers are serialised); on
// PostgreSQL the writing transaction's id (pg_current_xact_id()), whose
// order is not the commit order. CALL_SETS_STATE (one row, ID 1): EPOCH, and
// PRUNED_BELOW, the CHANGE_NO below which rows were removed.
inline constexpr const char* kCallChanges = "CALL_CHANGES";
inline constexpr const char* kCallSetsState = "CALL_SETS_STATE";

// An expression giving the log's triggers as they stand, as one text, to be
// read with the log: null when one is missing or (PostgreSQL) does not
// fire always. PostgreSQL: each trigger's catalog row and function (a
// disable or enable, a drop and create, a replacement gives another text).
// SQLite, where a trigger is only dropped or made: the schema version, and
// with counted the triggers counted too (a build; a read compares the
// version alone).
std::string call_changes_triggers_sql(platform::db::Dialect d, bool counted);

// The tables, the state row and the triggers, which on PostgreSQL fire
// whatever the session's replication role. A second run changes no row; on
// PostgreSQL it makes the triggers anew, which every host takes as a reason
// to build its sets again. False with error set.
[[nodiscard]] bool create_call_changes(platform::db::Transaction& t, std::string* error = nullptr);

// A new epoch and an empty log, in the caller's transaction, and on
// PostgreSQL the triggers set firing always again: every host builds its
// sets again from the calls (after a bulk load or a restore that ran
// without the triggers). False with error set.
[[nodiscard]] bool reset_call_changes(platform::db::Transaction& t, std::string* error = nullptr);

}  // namespace config
