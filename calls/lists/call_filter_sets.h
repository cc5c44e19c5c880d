// The technician lists' search answered from the sets of calls
// (calls/sets/call_sets_panel.h, docs/call-sets.md) when they can answer it
// exactly: the total is the found set's size and the list's own statement
// reads only the calls of the window shown, picked in the lists' order.
// Otherwise the filter statement and its count (call_filter.h) answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calls/kb/kb_sets.h"
#include "calls/lists/call_filter.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"

namespace call_filter_sets {

struct Statement {
    std::string select;  // the list's statement
    std::string count;   // DataWindow.Retrieve.Count
    std::vector<platform::db::Param> params;  // their values, after the user and the offset
    // Set when the sets answer: the window's calls (DataStore::set_window_rows).
    kb_sets::WindowRows window;
    long total = -1;
    std::string carried_key;  // what the total carried by Next and Prior stands on
};

// The statement of the list whose statement is now list_select (its WHERE
// and ORDER BY replaced), the sets' when they answer (never without t).
Statement filter_statement(platform::db::Transaction* t, std::string_view list_select, const call_criteria& c,
                           bool open_calls);

// Next and Prior show the total their search's first page showed: before
// the retrieval (after reuse_paged_count), the total carried in the posted
// context for the same search replaces the sets' one, so the count
// statement and its values are those of the first page and its count is
// kept; after it, the total is sealed with the page.
void take_carried(const platform::dw::DataStore& ds, Statement& s);
void carry(platform::dw::DataStore& ds, const Statement& s);

// Tests: called as the panel's statement on CUSTOMERS is about to run (null:
// nothing).
inline void (*before_customers_statement)() = nullptr;

}  // namespace call_filter_sets
