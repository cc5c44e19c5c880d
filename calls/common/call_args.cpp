// Argument-string fields of the call list, search and details pages.
#include "calls/common/call_args.h"


#include "config/nv_string.h"
#include "platform/text.h"

namespace call_args {

std::vector<std::string> split(std::string_view argstring) {
    std::vector<std::string> fields;
    const int n = nv_string::of_parsetoarray(argstring, "\n", fields);
    fields.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return fields;
}

int32_t to_long(std::string_view text) { return platform::text::to_long(text).value_or(0); }

int32_t to_key(std::string_view text) { return platform::text::to_key(text).value_or(0); }

platform::Date to_date(std::string_view text) {
    std::optional<platform::Date> d = platform::parse_date(text);
    return d ? *d : kNoDate;
}

int32_t offset_seconds(std::string_view minutes) {
    constexpr int32_t max_minutes = 24 * 60;
    const int32_t m = to_long(minutes);
    return m < -max_minutes || m > max_minutes ? 0 : m * 60;
}

std::string field(const std::vector<std::string>& fields, size_t i) {
    return i < fields.size() ? fields[i] : std::string();
}

}  // namespace call_args
