// The search panel's indexes on LOGGED_CALLS (docs/schema.md).
#pragma once

#include <string>
#include <vector>

#include "platform/db/transaction.h"

namespace config {

// CREATE INDEX IF NOT EXISTS statements, two per criterion the calls hold,
// for the dialect given (PostgreSQL: and one for the date range's count and
// the statistics of the status and CALL_CLOSED together): a second run
// changes nothing.
std::vector<std::string> call_search_indexes(platform::db::Dialect d);

}  // namespace config
