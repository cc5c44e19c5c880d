// Argument-string fields of the call list, search and details pages.
#include "calls/common/call_args.h"

#include <algorithm>
#include <charconv>

#include "calls/sets/call_set_ids.h"
#include "config/nv_string.h"
#include "platform/text.h"

namespace call_args {

std::vector<std::string> split(std::string_view argstring) {
    std::vector<std::string> fields;
    const int n = nv_string::of_parsetoarray(argstring, "\n", fields);
    // Cut to the returned count; a negative count becomes 0 instead of wrapping in size_t.
    fields.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return fields;
}

// A text platform::text::to_long rejects reads as 0.
int32_t to_long(std::string_view text) { return platform::text::to_long(text).value_or(0); }

int64_t to_call_no(std::string_view text) {
    std::string_view s = platform::text::trim(text);
    // from_chars rejects a leading '+', so it is dropped; "+-5" is then refused (0) rather than
    // read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return 0;
    }
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Empty text, a lone "-" or trailing characters such as "12a" give 0; an overflowing run of
    // digits still reaches its end, so it passes this test.
    if (s.empty() || end != s.data() + s.size()) return 0;
    const bool negative = s.front() == '-';
    // A number too large for int64 becomes the largest call number with its sign, so
    // "99999999999999999999" reads as kLargestCallNo.
    if (ec == std::errc::result_out_of_range) value = negative ? -call_sets::kLargestCallNo : call_sets::kLargestCallNo;
    else if (ec != std::errc()) return 0;
    // In-range values beyond kLargestCallNo are clamped to it too.
    return std::clamp(value, -call_sets::kLargestCallNo, call_sets::kLargestCallNo);
}

// A text platform::text::to_key rejects reads as 0.
int32_t to_key(std::string_view text) { return platform::text::to_key(text).value_or(0); }

platform::Date to_date(std::string_view text) {
    std::optional<platform::Date> d = platform::parse_date(text);
    return d ? *d : kNoDate;
}

int32_t offset_seconds(std::string_view minutes) {
    constexpr int32_t max_minutes = 24 * 60;
    const int32_t m = to_long(minutes);
    // Limit of ±1440 minutes; "60" gives 3600 seconds, "1500" or a non-number gives 0.
    return m < -max_minutes || m > max_minutes ? 0 : m * 60;
}

std::string field(const std::vector<std::string>& fields, size_t i) {
    // Short lists read "" instead of going out of range.
    return i < fields.size() ? fields[i] : std::string();
}

}  // namespace call_args
