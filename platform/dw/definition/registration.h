// The one entry the generated registration code needs, apart from the
// registry, so that the generated files compile without the definition model.
#pragma once

#include <string_view>

namespace platform::dw {

// Registers definition text under name (case-insensitive). Called by the
// generated registration code before main/library use; the text must outlive
// the program (it is a string literal). A second registration of a name
// replaces the text; definitions handed out before stay valid.
void register_definition_text(std::string_view name, std::string_view text);

}  // namespace platform::dw
