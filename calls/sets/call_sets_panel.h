// The technician lists' search panel answered from the sets of calls
// (docs/call-sets.md, "For the search panel"): the calls a combination of
// criteria shows, by set operations, so that the list's total is a set's
// size and a page the calls at its positions in the lists' order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "calls/sets/call_set_index.h"

namespace call_sets {

struct PanelQuery {
    // Call numbers from..to, both included (a range upside down is empty).
    std::optional<std::pair<int64_t, int64_t>> call_range;
    // Dates from..to, both included, in microseconds since 1970 (what
    // order_key() was made of); only where dates_exact() holds.
    std::optional<std::pair<int64_t, int64_t>> date_range;
    // The customers that exist and match the customer's criteria; with
    // every_customer, every customer that exists (no customer criterion):
    // the lists join the customer, so a call naming none is never shown.
    std::vector<int32_t> customers;
    bool every_customer = true;
    // Columns the calls hold; 0 or less: any.
    int32_t logged_by = 0, product = 0, assigned_to = 0, status = 0;
    bool open_only = false;  // CALL_CLOSED = 0
};

// The calls the list shows for q.
Set panel_find(const Index& index, const PanelQuery& q);

// Whether a date range and the lists' order can be answered by the calls'
// order keys: every call's date is null or in the form the statements bind
// (SQLite compares date texts as texts, so "2024-02-01T10:00" sorts after
// "2024-02-01 23:00").
bool dates_exact(const Index& index);

}  // namespace call_sets
