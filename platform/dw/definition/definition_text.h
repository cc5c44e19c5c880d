// Internal to the definition reader and writer: the name rules they share
// and the typed reading of stored values. Not part of the engine's interface.
#pragma once

#include <toml++/toml.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/dw/definition/definition.h"
#include "platform/text.h"

namespace platform::dw::deftext {

using text::lower;

// Column, object, band and argument names: a letter or "_", then letters,
// digits and "_".
inline bool is_name(std::string_view s) { return text::is_identifier(s); }

// One segment of a dotted property name ("edit", "1" of "header.1"); also
// exactly the TOML bare-key alphabet.
inline bool is_property_segment(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

inline bool is_property_name(std::string_view s) {
    while (true) {
        size_t dot = s.find('.');
        if (!is_property_segment(s.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        s.remove_prefix(dot + 1);
    }
}

// A stored-row value read as type t: text through the shared conversions
// ("" is null), TOML numbers, booleans, dates and times where they fit.
// nullopt when the value does not fit the type.
[[nodiscard]] std::optional<Value> stored_value(const toml::node& n, const TypeSpec& t);

// True when an initial value text fits type t ("today" on date columns,
// normalised to lower case).
[[nodiscard]] bool initial_fits(std::string& text, const TypeSpec& t);

}  // namespace platform::dw::deftext
