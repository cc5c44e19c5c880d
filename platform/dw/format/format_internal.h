// Pieces of the display-format code shared between its source files. Not
// part of the public interface.
#pragma once

#include <string>
#include <string_view>

#include "platform/value.h"

namespace platform::dw {

// The decimal digits of |x| * 10^shift, rounded half away from zero (or cut)
// after `decimals` places. int_digits has no leading zeros ("" for zero);
// frac_digits has exactly max(decimals, 0) digits.
struct DecimalDigits {
    std::string int_digits;
    std::string frac_digits;
};
DecimalDigits decimal_digits(double x, int decimals, bool round, int shift = 0);

// What a format section holds, judged from its unquoted characters:
// digit placeholders ("0", "#"), date letters (d m y h s), "@", or the
// "[general]" keyword. A section with none of them is a literal.
struct SectionTraits {
    bool number = false;
    bool date = false;
    bool text = false;
    bool general = false;
    bool literal() const { return !number && !date && !text && !general; }
};
SectionTraits inspect_section(std::string_view section);

// The text of a section that holds only literals (quotes removed).
std::string literal_text(std::string_view section);

// Formats a number with one section; with_sign puts "-" before negatives.
std::string format_number_section(double x, std::string_view section, bool with_sign);

// Formats a date, date-time or time value with one date/time section.
std::string format_date_section(const Value& v, std::string_view section);

// Expands "[shortdate]", "[date]", "[longdate]" and "[time]" in place and
// drops other bracketed words (colour names); quoted parts are kept as is.
std::string expand_brackets(std::string_view section);

}  // namespace platform::dw
