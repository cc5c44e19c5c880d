// Storage settings that keep a save of a call cheap at a million calls
// (docs/schema.md, "Large call tables").
#pragma once

#include <string>

#include "platform/db/transaction.h"

namespace config {

// PostgreSQL: room left on every page of LOGGED_CALLS, so that an update
// that changes no indexed column is written on its own page without a new
// entry in any index; and a short pending list for the trigram indexes of
// the call texts, so that the write that finds it full folds in a few
// dozen entries, not thousands. Settings already in place are left alone
// (nothing is locked); nothing on SQLite. Run after create_call_list_support.
// False with error set on failure.
[[nodiscard]] bool tune_call_writes(platform::db::Transaction& t, std::string* error = nullptr);

}  // namespace config
