// Counts, indexes and triggers that keep the call lists, the home page and
// the knowledge base fast at a million calls (docs/schema.md, "Large call
// tables").
#pragma once

#include <string>

#include "platform/db/transaction.h"

namespace config {

// The list-order indexes of LOGGED_CALLS, the CUSTOMER_CALL_COUNTS table and
// the triggers that keep it, the counts taken from the calls when the table
// is new or a trigger was missing, the knowledge base's text indexes
// (PostgreSQL's trigram indexes are skipped when pg_trgm cannot be
// installed) and its kept term counts (schema_kb_terms.h). Run after the
// tables exist; a second run changes nothing. False with error set on
// failure.
[[nodiscard]] bool create_call_list_support(platform::db::Transaction& t, std::string* error = nullptr);

// CUSTOMER_CALL_COUNTS, CALL_CRITERION_COUNTS and the knowledge base's term
// counts taken again from the calls (for a bulk load that ran with the count
// triggers off).
// False with error set on failure.
[[nodiscard]] bool recount_call_counts(platform::db::Transaction& t, std::string* error = nullptr);

}  // namespace config
