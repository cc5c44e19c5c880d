// The call lists' filter statement: the technician lists' SELECT rewritten
// from the twelve search criteria. Every value is a bound parameter (dates
// typed, so that both databases compare them as dates); no value enters the
// SQL text, which depends only on which criteria apply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calls/common/call_args.h"
#include "platform/db/transaction.h"
#include "platform/value.h"

// The criteria in the order of the list pages' 15-field argument string.
// A person, customer, group, product or status criterion applies only when
// it is above 0 (the search panel's "(All)" is -1).
struct call_criteria {
    int16_t range_option = 0;  // 1 all, 2 date range, 3 call-number range
    platform::Date date_from = call_args::kNoDate;
    platform::Date date_to = call_args::kNoDate;
    int64_t call_from = 0, call_to = 0;  // any number a call can have
    int32_t logged_by = 0, account_manager = 0, customer = 0, customer_group = 0, product = 0, assigned_to = 0,
            call_status = 0;
};

// The criteria of fields[0..11] (a shorter list reads as empty fields). A
// call range's upper end left blank is open: the largest call number.
call_criteria call_criteria_from(const std::vector<std::string>& fields);

struct call_filter {
    std::string where;                         // " WHERE ..." or ""
    std::vector<platform::db::Param> params;   // the values of its markers
};

// The WHERE part: the conditions in their order (date range or call range
// first, then customer, customer group, logged by, account manager,
// product, assigned to, call status), the first bare and every later one
// as " AND (...)". The date range runs from midnight of date_from to
// midnight of the day after date_to, both included. open_calls adds the
// open-call condition (alone when there is no other).
call_filter make_call_filter(const call_criteria& c, bool open_calls);

// The statement's text before the first "WHERE " (letter case as written),
// or all of it.
std::string_view call_select_part(std::string_view statement);

// The count of a technician list for its paged retrieval, with the same
// markers as make_call_filter(c, open_calls). With no criterion, or only the
// customer's (customer, customer group, account manager), it is read from
// the per-customer counts the triggers keep; with one criterion the calls
// hold (logged by, product, assigned to, call status) and no range, besides
// any of the customer's, from the per-value and customer counts: a few
// thousand rows at most, never the calls. Otherwise it counts the rows of
// the list's statement without the outer joins, which join on keys and so
// never change how many rows there are (the conditions read only
// logged_calls and customers): read from the indexes of the search criteria
// (docs/schema.md), never the calls.
std::string call_count_select(const call_criteria& c, bool open_calls);

// The count of a customer's list (the definition's statement without its
// ORDER BY, with the same markers: the user's customer and settings bound as
// values): a user who sees all his firm's calls (WEB_CALLS and USER_CALLS
// both 0) reads the firm's kept count; any other counts the rows of the
// statement as before.
std::string customer_count_select(std::string_view list_select, bool open_calls);

inline constexpr std::string_view kCallOrderClause =
    " ORDER BY logged_calls.date_logged DESC,logged_calls.call_no DESC";
