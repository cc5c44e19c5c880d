// SQLite's text index of the calls for the knowledge-base search
// (docs/schema.md, "Large call tables").
#pragma once

#include <string>

#include "platform/db/transaction.h"

namespace config {

// The FTS5 table that finds knowledge-base candidates on SQLite.
inline constexpr const char* kCallTextIndex = "LOGGED_CALLS_FTS";

// SQLite: the trigram index LOGGED_CALLS_FTS over LOGGED_CALLS' PROBLEM and
// SOLUTION (external content, no second copy of the texts), the triggers
// that keep it, and its contents built from the calls when the table is new
// or a trigger was missing. Where the driver's SQLite has no FTS5 or no
// trigram tokenizer (before 3.34) nothing is made and the search reads every
// call. Other databases: nothing. A second run changes nothing. False with
// error set on failure.
[[nodiscard]] bool create_call_text_index(platform::db::Transaction& t, std::string* error = nullptr);

}  // namespace config
