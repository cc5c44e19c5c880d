// The search panel's kept counts: per criterion the calls hold (logged by,
// product, assigned to, call status), per value and per customer, the
// number of calls and of open calls (docs/schema.md).
#pragma once

#include <string>

#include "platform/db/transaction.h"

namespace config {

// The CRITERION numbers of CALL_CRITERION_COUNTS.
enum class call_criterion : int { logged_by = 1, product = 2, assigned_to = 3, call_status = 4 };

// The table and the triggers that keep it, in one transaction that holds
// off writers of the calls; its counts taken from the calls when the table
// is new or a trigger was missing. A second run changes nothing but the
// PostgreSQL function's body, brought up to date. False with error set on
// failure.
[[nodiscard]] bool install_criterion_counts(platform::db::Transaction& t, std::string* error = nullptr);

// The counts taken again from the calls (inside the caller's transaction).
[[nodiscard]] bool recount_criterion_counts(platform::db::Transaction& t, std::string* error = nullptr);

}  // namespace config
