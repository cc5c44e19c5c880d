/*
 * Converts a retrieval argument string into typed values. nv_parse_retrieval_args splits the
 * descriptor into type names and the argument string into value texts at line feeds, pairs them by
 * position, and hands each pair to an nv_retreival_arg. of_parse_value resolves the type name
 * through of_get_arg_type, then either converts the one text with of_convert_value or splits it at
 * TABs through of_parse_array_value. Dates that do not parse fall back to kNoDate, and times that
 * do not parse fall back to a default-constructed Time.
 */
#include "engine/nv_retreival_arg.h"

#include <utility>

namespace {

// The date used for any text parse_date rejects, including empty text.
constexpr platform::Date kNoDate{1900, 1, 1};

// Splits at sep; n separators give n + 1 pieces.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    // Adjacent separators keep empty pieces: "a\t\tb" gives "a", "", "b", and an empty s gives one
    // empty piece.
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

platform::Date to_date(std::string_view text) {
    if (auto d = platform::parse_date(text)) return *d;
    return kNoDate;
}

platform::Time to_time(std::string_view text) {
    if (auto t = platform::parse_time(text)) return *t;
    return platform::Time{};
}

// Date up to the first blank, time up to the next blank.
platform::DateTime to_datetime(std::string_view text) {
    // "x y z" gives date "x" and time "y", and "z" is dropped; with no blank, time_part stays
    // empty and to_time gives the default Time.
    size_t blank = text.find(' ');
    std::string_view date_part = text.substr(0, blank);
    std::string_view time_part;
    if (blank != std::string_view::npos) {
        time_part = text.substr(blank + 1);
        time_part = time_part.substr(0, time_part.find(' '));
    }
    return platform::DateTime{to_date(date_part), to_time(time_part)};
}

}  // namespace

int16_t nv_retreival_arg::of_get_arg_type(bool& ab_islist) const {
    static const std::pair<std::string_view, int16_t> kTypes[] = {
        {"number", type_number},     {"string", type_string}, {"date", type_date},
        {"datetime", type_datetime}, {"time", type_time},
    };
    std::string_view t = is_argtype;
    // The length must be over four, so "list" alone is no list type; "numberlist" is trimmed to
    // "number" with ab_islist true.
    ab_islist = t.size() > 4 && t.ends_with("list");
    if (ab_islist) t.remove_suffix(4);
    for (const auto& [name, code] : kTypes)
        if (t == name) return code;
    // Reset so that an unknown name such as "foolist" does not report a list.
    ab_islist = false;
    return type_invalid;
}

int16_t nv_retreival_arg::of_convert_value(std::string_view as_value, int16_t ai_type,
                                           platform::Value& a_value) {
    switch (ai_type) {
        case type_number: {
            auto n = platform::parse_number(as_value);
            // A number text that does not parse becomes 0.0.
            a_value = platform::Value(n ? *n : 0.0);
            return 1;
        }
        case type_string: a_value = platform::Value(as_value); return 1;
        case type_date: a_value = platform::Value(to_date(as_value)); return 1;
        case type_datetime: a_value = platform::Value(to_datetime(as_value)); return 1;
        case type_time: a_value = platform::Value(to_time(as_value)); return 1;
        default: return -1;
    }
}

int16_t nv_retreival_arg::of_parse_array_value(int16_t ai_type, nv_typed_value& a_value) const {
    std::vector<platform::Value> items;
    for (std::string_view item : split(is_passedvalue, '\t')) {
        platform::Value v;
        // Stops at the first item whose conversion is not 1, leaving a_value unchanged.
        if (int16_t rc = of_convert_value(item, ai_type, v); rc != 1) return rc;
        items.push_back(std::move(v));
    }
    a_value = nv_typed_value::of_list("", std::move(items));
    return 1;
}

int16_t nv_retreival_arg::of_parse_value(nv_typed_value& a_value) const {
    bool is_list = false;
    int16_t type = of_get_arg_type(is_list);
    if (type == type_invalid) return -1;
    // A TAB in the value makes a list even when the declared type is not a list type.
    if (is_list || is_passedvalue.find('\t') != std::string::npos) return of_parse_array_value(type, a_value);
    platform::Value v;
    if (int16_t rc = of_convert_value(is_passedvalue, type, v); rc != 1) return rc;
    a_value = nv_typed_value(std::move(v));
    return 1;
}

int16_t nv_parse_retrieval_args(std::string_view as_descriptor, std::string_view as_argstring,
                                std::vector<nv_typed_value>& a_values) {
    a_values.clear();
    std::vector<std::string_view> types;
    if (!as_descriptor.empty()) {
        for (std::string_view line : split(as_descriptor, '\n')) {
            size_t tab = line.find('\t');
            // A descriptor line without a TAB declares type "string".
            types.push_back(tab == std::string_view::npos ? std::string_view("string")
                                                          : line.substr(tab + 1));
        }
    }
    // There is always at least one value: an empty argument string gives one empty value.
    std::vector<std::string_view> values = split(as_argstring, '\n');
    for (size_t k = 0; k < values.size(); ++k) {
        nv_retreival_arg arg;
        arg.is_passedvalue = std::string(values[k]);
        // Positions beyond the descriptor keep the member's default "string".
        if (k < types.size()) arg.is_argtype = std::string(types[k]);
        nv_typed_value v{platform::Value()};
        // a_values keeps the values converted before the failure.
        if (int16_t rc = arg.of_parse_value(v); rc != 1) return rc;
        a_values.push_back(std::move(v));
    }
    return 1;
}
