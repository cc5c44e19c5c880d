// The knowledge base's kept counts as the search reads them
// (config/schema/schema_kb_terms.h): how many calls a keyword's word test
// finds, without reading a call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

namespace kb_counts {

// The kept term that counts what keyword's word test finds, when there is
// one: the keyword without the "%" it ends with (a word beginning with
// "AB%" begins with "AB"), or for a keyword of "%" alone the row of every
// text that is not null. None for other wildcards, or for a keyword too
// long for the database's upper case of it to be a kept term (an ASCII
// keyword keeps its length; other letters may grow up to threefold).
std::optional<std::string> kept_term(std::string_view keyword);

// Calls counted for the audience asked for and for staff.
struct Calls {
    long audience = 0;
    long staff = 0;
};

struct Counts {
    // The calls with a problem or solution text (the search without
    // criteria); for staff, every call a walk in list order passes.
    Calls text;
    // Per keyword, in the order given: the calls its word test finds in the
    // searched texts, or nullopt when the counts cannot answer for it.
    std::vector<std::optional<Calls>> keywords;
};

// One statement. option: 1 both texts, 2 solution, 3 problem; published:
// the customer's calls (published and closed). nullopt when the counts
// cannot be read (an install that predates them).
std::optional<Counts> read(platform::db::Transaction& t, const std::vector<std::string>& keywords, int32_t option,
                           bool published);

}  // namespace kb_counts
