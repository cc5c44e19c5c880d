// Named pieces of a page's script file, for the automation members whose
// contract returns a piece of the page's script as text: they return it
// from the file the page runs, or a one-line call into that file, so the
// script by contract cannot drift from the page's (docs/page-scripts.md).
#pragma once

#include <string>
#include <string_view>

namespace calls {

// The lines of file from the line "// <name>" to the line "// end <name>",
// both included, the last with its line feed; empty when file has no such
// piece (the pages' script tests check that every piece a member names is
// there).
[[nodiscard]] std::string_view script_section(std::string_view file, std::string_view name);

// A member's piece: a line feed, then script_section(file, name).
[[nodiscard]] std::string script_piece(std::string_view file, std::string_view name);

}  // namespace calls
