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

// The tables, the state row and the triggers; a second run changes nothing.
// False with error set.
[[nodiscard]] bool create_call_changes(platform::db::Transaction& t, std::string* error = nullptr);

// A new epoch and an empty log, in the caller's transaction: every host
// builds its sets again from the calls (after a bulk load or a restore
// that ran without the triggers). False with error set.
[[nodiscard]] bool reset_call_changes(platform::db::Transaction& t, std::string* error = nullptr);

}  // namespace config
