// Retrieval argument strings: values separated by line feeds, matched by
// position to the arguments a DataWindow declares ("name<TAB>type" lines of
// Describe "datawindow.table.arguments") and converted to typed values.
// Conversions never fail for bad text: a number that is no number is 0, a
// date that is no date 1900-01-01, a time that is no time 00:00:00.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/value.h"

// A typed value as the engine's Retrieve receives it: one value (double,
// text, date, date-time or time) or a list of one of these.
using nv_typed_value = platform::db::Param;

// One argument position; made per call and dropped after it.
class nv_retreival_arg {
public:
    static constexpr int16_t type_number = 1;
    static constexpr int16_t type_string = 2;
    static constexpr int16_t type_date = 3;
    static constexpr int16_t type_datetime = 4;
    static constexpr int16_t type_time = 5;
    static constexpr int16_t type_invalid = 6;

    std::string is_passedvalue;         // the value's text from the argument string
    std::string is_argtype = "string";  // the declared type name

    // Converts is_passedvalue by is_argtype into a_value: 1, or -1 for an
    // unrecognised type name. A TAB in the value, or a list type, makes a list.
    [[nodiscard]] int16_t of_parse_value(nv_typed_value& a_value) const;
    // The code of is_argtype (exact case; type_invalid when unknown) and
    // whether it is a list type ("numberlist" ...).
    [[nodiscard]] int16_t of_get_arg_type(bool& ab_islist) const;
    // Splits is_passedvalue at TABs (empty items kept) and converts each item;
    // a_value becomes the list. 1, or the first failure.
    [[nodiscard]] int16_t of_parse_array_value(int16_t ai_type, nv_typed_value& a_value) const;
    // Converts one text by type code: 1, or -1 for an unknown code.
    // "datetime" takes the date up to the first blank and the time up to the
    // next blank; anything after a second blank is ignored.
    [[nodiscard]] static int16_t of_convert_value(std::string_view as_value, int16_t ai_type, platform::Value& a_value);
};

// Parses an argument string against a descriptor: one typed value per
// line-feed-separated value (a final line feed gives an empty last value),
// positions beyond the declared arguments as text. 1, or -1 at the first
// value that does not convert (values is then incomplete).
[[nodiscard]] int16_t nv_parse_retrieval_args(std::string_view as_descriptor, std::string_view as_argstring,
                                std::vector<nv_typed_value>& a_values);
