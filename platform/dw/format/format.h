// platform/dw/format/: value formatting. format.h (this file) is the
// interface; format_number.cpp and format_date.cpp apply number and
// date/time formats, format.cpp the rest and the parsing of typed input.
//
// Display formats and edit masks, shared by string(x, format), computed
// fields, the item readers and the HTML generator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dw/definition/definition.h"
#include "platform/value.h"

namespace platform::dw {

// Applies a display format: number formats ("###,###", "0%", "00",
// "[general]"), date/time formats ("dd/mm/yyyy hh:mm", "mmmm d, yyyy",
// "[shortdate]", "h:mm am/pm"), text formats ("@@@"), quoted literals, and
// ";"-separated sections. Numbers use "positive;negative;zero;null"; other
// values the first section. Null shows the last of 2 or 4 sections when it
// holds only literals ("'*********';''"), else "". An empty format gives the
// default text; a format that does not suit the value gives it too. Numbers
// round half away from zero; "#" placeholders alone show nothing for zero.
std::string format_value(const Value& v, std::string_view format);

// Converts text typed or posted for a column of type t: numbers (thousands
// commas allowed; long and integer must be whole), dates and times through
// the shared conversions, char(n) as is (never cut). nullopt when the text
// does not fit the type; empty text converts to null, and so does blank text
// for the types that are not char.
[[nodiscard]] std::optional<Value> convert_text(std::string_view text, const TypeSpec& t);

// Reads text typed against a date/time edit mask or display format
// ("dd/mm/yyyy hh:mm", "mm/dd/yyyy"): day, month, year, hour, minute and
// second fields of 1 or 2 digits (yyyy 4, yy 2 with years below 50 in
// 20xx), month names for mmm/mmmm, am/pm, literals as written.
// Fields the mask lacks are zero (date 1900-01-01 for a pure time mask).
// nullopt when the text does not fit or the date or time is impossible.
[[nodiscard]] std::optional<DateTime> parse_with_mask(std::string_view text, std::string_view mask);

// x rounded half away from zero to `decimals` places (negative values round
// to tens, hundreds ...). Works on the shortest decimal text of x, so that
// 2.675 rounds to 2.68 as a reader expects.
double round_decimal(double x, int decimals);
// x cut toward zero after `decimals` places, on the same decimal text.
double truncate_decimal(double x, int decimals);

// Checks text against an edit mask; true when it fits. Date masks
// ("dd/mm/yyyy hh:mm") read as parse_with_mask does; number masks ("00",
// "###,###", "#,##0.00") limit the digits before and after the point; other
// masks are positional: "#" and "0" a digit, "a" a letter or digit, "x" "!"
// "^" any character, anything else itself. Empty text fits (it means null).
bool fits_mask(std::string_view text, std::string_view mask);

}  // namespace platform::dw
