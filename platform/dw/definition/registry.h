// Definitions known to one library, by name. Each deliverable compiles its
// definition texts in and registers them at load time; lookups parse a text
// on first use and keep the parsed form. A text's variants ([[variant]],
// docs/definition-format.md) are found under their own names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/definition/definition.h"
#include "platform/dw/definition/registration.h"

namespace platform::dw {

// register_definition_text: platform/dw/definition/registration.h.

// The parsed definition of that name, or nullptr when none is registered or
// its text does not parse (error says why). A text without a `name` key
// takes the registered name; a variant is found by its name once the text
// that declares it is registered. Thread-safe; the pointer lives as long
// as the program.
[[nodiscard]] const Definition* find_definition(std::string_view name, std::string* error = nullptr);

// Every registered name, as registered, and every variant's name, in
// case-insensitive order.
std::vector<std::string> registered_definition_names();

}  // namespace platform::dw
