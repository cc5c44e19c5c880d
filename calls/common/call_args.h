// Reading the fields of a page's argument string as the call list, search
// and details pages do: numbers by the runtime's text-to-long conversion (0
// for a text that is no whole number), dates by its text-to-date conversion
// (1900-01-01 for a text that is no date).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace call_args {

// The date a text that is no date converts to.
inline constexpr platform::Date kNoDate{1900, 1, 1};

// The "\n"-separated fields (as of_parsetoarray splits them: a trailing
// empty field is not counted); a null or blank text has none.
std::vector<std::string> split(std::string_view argstring);

// platform::text::to_long, 0 for a text that is no whole number.
int32_t to_long(std::string_view text);
// A call number as a field holds it: a whole number as to_long reads one,
// of any size a call can have; one past the largest a call can have either
// way (2^53 - 1) reads as that largest. 0 for a text that is no whole number.
int64_t to_call_no(std::string_view text);
// platform::text::to_key, 0 for a text that is no key.
int32_t to_key(std::string_view text);
// A date in any form the engine reads, else 1900-01-01.
platform::Date to_date(std::string_view text);
// The browser's offset in minutes as seconds; beyond a day (no browser's)
// it counts as 0.
int32_t offset_seconds(std::string_view minutes);

// Field i (0-based) of fields, "" past the end: short lists are padded with
// empty fields, never read past their end.
std::string field(const std::vector<std::string>& fields, size_t i);

}  // namespace call_args
