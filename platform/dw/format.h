// Display formats and edit masks, shared by string(x, format), computed
// fields, the item readers and the HTML generator.
#pragma once

#include <string>
#include <string_view>

#include "platform/dw/definition.h"
#include "platform/value.h"

namespace platform::dw {

// Applies a display format: number formats ("###,###", "0%", "00",
// "[general]"), date/time formats ("dd/mm/yyyy hh:mm", "mmmm d, yyyy",
// "[shortdate]"), quoted literals, and ";"-separated sections whose last one
// applies to null ("'*********';''"). An empty format gives the default text.
std::string format_value(const Value& v, std::string_view format);

// Converts text typed or posted for a column of type t: numbers, dates and
// times through the shared conversions, char(n) as is. nullopt when the text
// does not fit the type; empty text converts to null.
std::optional<Value> convert_text(std::string_view text, const TypeSpec& t);

// Checks text against an edit mask ("dd/mm/yyyy hh:mm", "00", "###,###");
// true when it fits.
bool fits_mask(std::string_view text, std::string_view mask);

}  // namespace platform::dw
