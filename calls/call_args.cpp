// Argument-string fields of the call list, search and details pages.
#include "calls/call_args.h"

#include <charconv>

#include "config/nv_string.h"

namespace call_args {

std::vector<std::string> split(std::string_view argstring) {
    std::vector<std::string> fields;
    const int n = nv_string::of_parsetoarray(argstring, "\n", fields);
    // The vector is cut to the returned count; a negative count becomes 0 rather than wrapping to
    // a huge size_t.
    fields.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return fields;
}

int32_t to_long(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    // Empty or all-blank text reads as 0.
    if (first == std::string_view::npos) return 0;
    // A non-blank exists here, so find_last_not_of cannot be npos; " 42 " becomes "42".
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // from_chars rejects a leading '+', so "+7" is read as "7".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters or a value outside int32 give 0: "12a" and "3000000000" both read 0.
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

platform::Date to_date(std::string_view text) {
    std::optional<platform::Date> d = platform::parse_date(text);
    // Any text parse_date rejects becomes kNoDate.
    return d ? *d : kNoDate;
}

int32_t offset_seconds(std::string_view minutes) {
    constexpr int32_t max_minutes = 24 * 60;
    const int32_t m = to_long(minutes);
    // "-300" gives -18000 seconds; "1500", beyond a day, or a non-number gives 0.
    return m < -max_minutes || m > max_minutes ? 0 : m * 60;
}

std::string field(const std::vector<std::string>& fields, size_t i) {
    // Past the end gives "".
    return i < fields.size() ? fields[i] : std::string();
}

}  // namespace call_args
