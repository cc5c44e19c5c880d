/*
 * Cuts a named piece out of a script file's text. A piece runs from a line "// name" to a line "//
 * end name", and script_piece prefixes it with a line feed for the members that return script
 * text.
 */
#include "calls/common/script_section.h"

#include <string>

namespace calls {

std::string_view script_section(std::string_view file, std::string_view name) {
    const std::string open = "// " + std::string(name) + "\n";
    const std::string close = "// end " + std::string(name) + "\n";
    // The opening line starts the file or follows a line feed.
    size_t from = 0;
    // Matching "\n" plus the opening line elsewhere stops a line that merely ends in "// name"
    // from counting as the start.
    if (!file.starts_with(open)) {
        from = file.find("\n" + open);
        if (from == std::string_view::npos) return {};
        // Steps past the matched line feed so the piece starts at "//".
        ++from;
    }
    // The search starts at the opening line's own line feed, so a closing line straight after it
    // is found. Example: "// a\nx\n// end a\n" returns all 16 characters.
    const size_t end = file.find("\n" + close, from + open.size() - 1);
    if (end == std::string_view::npos) return {};
    return file.substr(from, end + 1 + close.size() - from);
}

std::string script_piece(std::string_view file, std::string_view name) {
    // A missing piece still yields a lone line feed, not an empty string.
    return "\n" + std::string(script_section(file, name));
}

}  // namespace calls
