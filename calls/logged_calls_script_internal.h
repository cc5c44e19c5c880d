// Helpers shared by the files that build the call page's client script.
// Not part of the public interface.
#pragma once

#include <string>
#include <string_view>

#include "calls/logged_calls_script.h"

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

}  // namespace logged_calls_script::detail
