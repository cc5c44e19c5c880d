// Argument-string fields of the knowledge-base and home pages.
#include "calls/kb_fields.h"

#include <charconv>

#include "config/nv_string.h"

namespace kb_fields {

// The field count comes from of_parsetoarray.
std::vector<std::string> split(const std::string& as_argstring) {
    std::vector<std::string> parts;
    const int n = nv_string::of_parsetoarray(as_argstring, "\n", parts);
    // A negative count gives an empty list, so callers see "no fields".
    parts.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return parts;
}

// For example, " +42\r" reads 42, while "12a", an empty or blank text, "+" or "3000000000" each
// read 0.
int32_t to_long(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return 0;
    text = text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    // The '+' is removed here because from_chars accepts a leading '-' but not a '+'.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be used up and fit into 32 bits.
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string field(const std::vector<std::string>& fields, size_t i) { return i < fields.size() ? fields[i] : ""; }

}  // namespace kb_fields
