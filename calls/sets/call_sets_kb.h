// The knowledge-base search answered from the sets of calls
// (docs/call-sets.md): the calls found, their levels of relevance and the
// list's total by set operations, the calls of a window picked in the
// list's order. The rows themselves are still read by the search's own
// statement, for the calls picked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calls/sets/call_set_index.h"

namespace call_sets {

struct KbQuery {
    // Distinct keywords, upper case as the database's tests see them, none
    // with a blank or a wildcard, and how often each was typed.
    std::vector<std::string> keywords;
    std::vector<int> times;
    int option = 1;  // 1 both texts, 2 solution, 3 problem
    bool any = true;
    std::optional<int32_t> product;
    bool published = false;  // a customer's: published and closed calls only
};

struct KbLevel {
    int relevance = 0;
    Set calls;
};

// The calls found, most relevant level first. With one distinct keyword,
// or all of them, every call found is as relevant: one level.
struct KbFound {
    std::vector<KbLevel> levels;
    uint64_t total = 0;
};

KbFound kb_find(const Index& index, const KbQuery& q);

// The numbers of the calls at positions first..last (1-based) of the list:
// the levels in turn, each in the lists' order.
std::vector<int64_t> kb_window(const Index& index, const KbFound& found, long first, long last);

}  // namespace call_sets
