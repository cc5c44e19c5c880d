// Helpers shared by the files that build the call page's client script.
// Not part of the public interface.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "calls/form/logged_calls_script.h"

namespace logged_calls_script::detail {

// A language.ini text (English default when missing or blank).
std::string lang(const logged_calls_script_context& ctx, std::string_view section, std::string_view key,
                 std::string_view def);
// text with every "%s" replaced by what.
std::string fill(std::string_view text, std::string_view what);
// True for a technician's script.
inline bool technician(const logged_calls_script_context& ctx) { return ctx.user_type == 1; }
// A refusal inside dwClient_OnSubmit: alert the (already quoted) message,
// try to focus the element, return 1.
std::string refusal(std::string_view quoted_message, std::string_view element, std::string_view indent);

// ---- the page's data block: each part beside the script member it feeds --------

// "invalid": the field-error texts by field (date_logged, due_date,
// date_closed, call_duration, total_duration).
void add_item_error_texts(const logged_calls_script_context& ctx, nlohmann::json& data);
// The lookup arrays: "categories" (every user type); "serials", "contracts",
// "contract_types" and "customers_to_warn" (technicians).
void add_lookups(const logged_calls_script_context& ctx, nlohmann::json& data);
// Technicians: "checks" (customer, mandatory fields and negative
// durations, in the submit's order), the date-rule texts and the shifted
// dates of the first and last additional call. Reads and hands back the
// mandatory levels and the call number as of_getonsubmitjavascript does.
void add_submit_data(logged_calls_script_context& ctx, nlohmann::json& data);

}  // namespace logged_calls_script::detail
