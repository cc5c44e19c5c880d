// How hdadmin reads a new password: never from the command line, so that it
// stays out of process listings and shell histories.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace config {

// On a terminal: prompt (on standard error), the typing unseen, then typed
// again; nullopt with why set when the two differ or the terminal's echo
// cannot be turned off. Otherwise one line of standard input, without its
// line end, as scripts pipe it. An empty answer is the caller's to refuse.
std::optional<std::string> read_new_password(std::string_view prompt, std::string* why);

}  // namespace config
