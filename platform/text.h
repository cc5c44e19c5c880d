// Small ASCII text helpers shared by every layer. Names, keywords and
// property paths are ASCII, and none of this depends on the process locale.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// Hash for maps keyed by std::string that are looked up by string_view
// without making a string (use with std::equal_to<>).
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// ASCII case: only A-Z and a-z change; every other byte (UTF-8 included)
// stays as it is, whatever the process locale.
inline char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower_char(c);
    return out;
}

inline std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper_char(c);
    return out;
}

inline bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_char(x) == lower_char(y); });
}

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The trim rule: without leading and trailing ASCII white space (blanks,
// TABs, line ends, vertical tabs, form feeds).
inline std::string_view trim_left(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    return s;
}
inline std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}
inline std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

// Without leading and trailing blanks and TABs only: values within one line
// of a settings or definition text, where a line end is no padding.
inline std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Without leading and trailing blanks only: the contract's string
// functions, which keep a TAB as data.
inline std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A letter, a digit or "_".
inline bool is_name_char(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }

// A name: a letter or "_", then letters, digits and "_".
inline bool is_identifier(std::string_view s) {
    return !s.empty() && !is_digit(s.front()) && std::all_of(s.begin(), s.end(), is_name_char);
}

// Empty or only blanks and TABs: a text that says nothing.
inline bool blank(std::string_view s) { return trim_blanks(s).empty(); }

// A whole number as a person or a browser writes it into a field: white
// space around it and a leading "+" or "-" allowed; nullopt for anything
// else and for a value beyond 32 bits.
inline std::optional<int32_t> to_long(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

// A record key as an address or an argument string carries it: decimal
// digits with no leading zero ("0" itself), a "-" before a negative one,
// nothing else (no blanks, "+", exponent or line end); nullopt for anything
// else and for a value beyond 32 bits. One key has one spelling, so a key
// compared, cached or logged as text is the number it reads as.
inline std::optional<int32_t> to_key(std::string_view s) {
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || s.size() > 1))) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace platform::text
