// Whether a user may see a call: the rule of the call header view
// (d_view_weblogged_call_header_info), asked by retrieving that view, so
// that the confirmation view and the further-calls list keep to the very
// same rule: a technician sees every call; anyone else a published call or
// a call of his own customer by his USER_CALLS and WEB_CALLS settings.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/value.h"

namespace platform::db {
class Transaction;
}

// False also when the call does not exist or the read fails.
bool call_visible_to(platform::db::Transaction* trans, int32_t call_no, int32_t user_id, bool sql_server);

// What the customer lists' visibility rule compares with, read from the
// user's USERS row: his customer, WEB_CALLS, USER_CALLS and contact name, in
// the lists' argument order after the user and the time-zone offset. Bound
// as values rather than sub-selects, the planner sees the firm and which
// branch of the rule holds. All null for a user that does not exist (the
// lists are then empty, as before); nullopt when the read fails.
[[nodiscard]] std::optional<std::vector<platform::Value>> customer_rule_values(platform::db::Transaction* trans,
                                                                              int32_t user_id);
