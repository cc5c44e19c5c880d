// The knowledge-base search answered from the sets of calls
// (calls/sets/, docs/call-sets.md), when they can answer it exactly: the
// total, and a condition that keeps the list's statement to the calls of
// the window shown, picked in memory in the list's order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calls/kb/kb_tests.h"
#include "platform/db/transaction.h"

namespace kb_sets {

// The values of the condition's markers that keep the statement to the
// rows first..last (1-based) of the list (DataStore::set_window_rows).
using WindowRows = std::function<std::vector<platform::db::Param>(long first, long last)>;

struct Answer {
    long total = 0;
    // The condition on logged_calls: the calls of :kb_window.
    std::string filter;
    WindowRows window;
};

struct Search {
    std::vector<std::string> keywords;  // distinct, upper case (ASCII), as typed
    std::vector<int> times;
    int32_t option = 1;
    bool any = true;
    std::optional<int32_t> product;
    bool customer = false;
};

// nullopt when the sets cannot answer (none held for the database yet, a
// keyword with a typed wildcard, no keyword): the statements answer.
std::optional<Answer> answer(platform::db::Transaction& t, const kb_tests::Texts& tests, const Search& s);

// A JSON array of call numbers.
std::string json_numbers(const std::vector<int64_t>& calls);

// column among the call numbers of the JSON array bound as :marker.
std::string among_window(const kb_tests::Texts& tests, const std::string& column, const std::string& marker);

}  // namespace kb_sets
