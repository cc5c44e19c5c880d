// What the further-call pages (nv_mnt_additional_call,
// nv_additional_call_details) and the call activity page (nv_call_activity)
// share: reading their argument strings, the facts of a call and of a
// further call, who may see and change them, and the clock of the dates
// the pages fill themselves. Every statement binds its values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace platform::db {
class Transaction;
}

namespace further_calls {

// The browser's offset field in minutes; anything that is no whole number
// within a day either way counts as 0.
[[nodiscard]] int32_t offset_minutes(std::string_view text);

// One support call as the pages test it. found false: no such call (or the
// read failed).
struct call_facts {
    bool found = false;
    bool closed = false;     // CALL_CLOSED = 1; NULL counts as open
    bool published = false;  // PUBLISH_TO_WEB = 1
    std::optional<platform::DateTime> date_logged;  // DATE_LOGGED as stored; null: none
};
[[nodiscard]] call_facts read_call(platform::db::Transaction* trans, int32_t call_no);

// One further call. found false: no such entry.
struct entry_facts {
    bool found = false;
    std::optional<int32_t> call_no;
};
[[nodiscard]] entry_facts read_entry(platform::db::Transaction* trans, int32_t additional_call_no);

// Whether a customer user sees the call on the call pages: a call of the
// user's own customer that the user's USER_CALLS and WEB_CALLS settings
// show (logged by the user, by contact name, web calls, or all of them).
// Published calls of other customers do not count: nothing of another
// customer's call is shown on these pages.
[[nodiscard]] bool customer_sees_call(platform::db::Transaction* trans, int32_t user_id, int32_t call_no);
// Whether a customer user sees the further call in the call's list: logged
// by the user (USER_CALLS = 1), a web entry (WEB_CALLS = 1, USER_CALLS = 0)
// or every entry (both 0).
[[nodiscard]] bool customer_sees_entry(platform::db::Transaction* trans, int32_t user_id,
                                       int32_t additional_call_no);
// The customer rights block of a call's state: 0 open, 80 closed and
// published, 40 closed. Position block + 1 lets the customer open the call.
[[nodiscard]] int16_t customer_rights_block(const call_facts& call);
// The one rule of the further-calls list and the further-call details for
// a user who is no technician: the call exists, customer_sees_call holds,
// and allowed(position) grants the position of the call's rights block
// (the page asks the user's rights string). Which entries he then sees is
// customer_sees_entry (the list's own WHERE says the same).
[[nodiscard]] bool customer_sees_further_calls(platform::db::Transaction* trans, int32_t user_id, int32_t call_no,
                                               const call_facts& call,
                                               const std::function<bool(int16_t)>& allowed);

// The date-time the pages store for "now" on a technician form: the
// browser's local time plus its offset, which is the time at Greenwich.
[[nodiscard]] platform::DateTime now_stored();

// The number a numeric item holds as a long; null, text or beyond 32 bits
// give nullopt.
[[nodiscard]] std::optional<int32_t> as_long(const std::optional<platform::Value>& v);

// The link of the call activity page for a new record on the call (and on
// the further call, when given), as the call pages offer it to
// technicians: a paragraph with one anchor, labelled [call activity] title.
[[nodiscard]] std::string activity_link(const std::string& as_ini, int32_t al_call_no,
                                        std::optional<int32_t> al_additional_call_no);

// Whether a relative address names a page of the host: "qv" and letters or
// digits, ".asp", then optionally "?" and a query of plain URL characters.
// Anything else (a scheme, "//", a path, quotes, markup) is refused.
[[nodiscard]] bool is_host_page_address(std::string_view address);

}  // namespace further_calls
