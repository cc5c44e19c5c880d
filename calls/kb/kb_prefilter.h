// The knowledge-base search's candidate calls on SQLite: an FTS5 trigram
// query (config/schema/schema_kb_text.h) that every call the search's LIKE tests
// accept matches, so those tests run on the candidates only and the results
// stay those of a full scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

namespace kb_prefilter {

// The FTS5 query a call matching keyword must match, in the searched texts
// of option (1 both, 2 solution, 3 problem): each piece between the typed
// wildcards ("%" and "_") of three characters or more, as an FTS5 string
// ("..." with quotes doubled), all of them required. "" when no piece is
// long enough (the trigram index cannot narrow that keyword).
std::string keyword_query(std::string_view keyword, int32_t option);

// The query for the keywords: any (one keyword's query suffices; "" when a
// keyword has none, since its calls cannot be found this way) or all (the
// queries that exist, all required; "" when none does).
std::string search_query(const std::vector<std::string>& keywords, int32_t option, bool any);

// Whether the connection's database has the call text index (SQLite only;
// one statement). False on other databases and when it cannot be read.
bool available(platform::db::Transaction& t);

}  // namespace kb_prefilter
