// Display formats (section choice and dispatch), text conversions for
// typed or posted input, and edit-mask checks.
//
// Sections: numbers read "positive;negative;zero;null"; other values use the
// first section. A null value shows the last section when there are two or
// four and that section is only literals ("'*********';''" shows nothing for
// null); otherwise null shows "". A number format without "0" placeholders
// shows nothing for zero ("###,###"), as spreadsheets do.
#include "platform/dw/format/format.h"
#include "platform/text.h"

#include <cmath>
#include <vector>

#include "platform/dw/format/format_internal.h"

namespace platform::dw {
namespace {

using text::is_digit;
using text::lower_char;

using text::trim;

// Only the input is lowered before the comparison, and it is trimmed first, so "[General]" and "
// [GENERAL] " match but no other spelling does.
bool lower_equals_general(std::string_view s) {
    s = trim(s);
    constexpr std::string_view kGeneral = "[general]";
    if (s.size() != kGeneral.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (lower_char(s[i]) != kGeneral[i]) return false;
    return true;
}

// Splits on ";" outside quotes.
std::vector<std::string_view> split_sections(std::string_view f) {
    // A quote of either kind hides ";" until the same quote closes, and a backslash skips the next
    // character, so "'a;b';c" gives "'a;b'" and "c". A trailing ";" leaves a final empty section,
    // so "'***';" has the two sections that null display needs. An empty format still gives one
    // empty section.
    std::vector<std::string_view> out;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\') {
            ++i;
        } else if (c == ';') {
            out.push_back(f.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(f.substr(std::min(start, f.size())));
    return out;
}

// Bytes of the UTF-8 character that starts with lead byte c.
size_t char_length(unsigned char c) { return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; }

// "@" takes the next character of the text; characters left over follow.
std::string format_text_section(const std::string& s, std::string_view section) {
    // pos tracks how much of the text has been used. Each "@" copies one whole UTF-8 character,
    // capped at the string's end. With text "12345" and section "@@-@@" the loop writes "12-34",
    // and the leftover "5" is appended, giving "12-345". An unclosed quote takes the rest of the
    // section as literal.
    std::string out;
    size_t pos = 0;
    for (size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '"' || c == '\'') {
            size_t end = section.find(c, i + 1);
            if (end == std::string_view::npos) end = section.size();
            out.append(section.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '\\' && i + 1 < section.size()) {
            out += section[++i];
        } else if (c == '@') {
            if (pos < s.size()) {
                size_t n = std::min(char_length(static_cast<unsigned char>(s[pos])), s.size() - pos);
                out.append(s, pos, n);
                pos += n;
            }
        } else {
            out += c;
        }
    }
    if (pos < s.size()) out.append(s, pos, std::string::npos);
    return out;
}

// A negative section is used only when it is present and not blank. with_sign is then false
// because that section spells the negative form itself, so -5 with "#,##0;(#,##0)" uses "(#,##0)"
// and no "-" is added. Zero picks a non-blank third section, so "#,##0;;'-'" shows "-" through
// literal_text. A section with neither placeholders nor a pure literal form falls back to
// format_number.
std::string format_number_value(double x, const std::vector<std::string_view>& sections) {
    std::string_view sec = sections[0];
    bool with_sign = true;
    if (x < 0 && sections.size() >= 2 && !trim(sections[1]).empty()) {
        sec = sections[1];
        with_sign = false;
    } else if (x == 0 && sections.size() >= 3 && !trim(sections[2]).empty()) {
        sec = sections[2];
    }
    std::string expanded = expand_brackets(sec);
    SectionTraits t = inspect_section(expanded);
    if (t.number) return format_number_section(x, expanded, with_sign);
    if (t.literal()) return literal_text(expanded);
    return format_number(x);
}

// Only the first section decides how the text is treated. A number-like section still passes on
// all sections, so the string "-3" can pick the negative or zero section. A date section tries a
// date-time parse before a time-only one. Text that fits neither comes back unchanged.
std::string format_text_value(const std::string& s, const std::vector<std::string_view>& sections) {
    std::string expanded = expand_brackets(sections[0]);
    SectionTraits t = inspect_section(expanded);
    if (t.general) return s;
    if (t.text) return format_text_section(s, expanded);
    if (t.literal()) return literal_text(expanded);
    if (t.number) {
        if (std::optional<double> n = parse_number(s)) return format_number_value(*n, sections);
    }
    if (t.date) {
        if (std::optional<DateTime> dt = parse_datetime(s)) return format_date_section(Value(*dt), expanded);
        if (std::optional<Time> tm = parse_time(s)) return format_date_section(Value(*tm), expanded);
    }
    return s;
}

// Digits with optional thousands commas in the right places: "1,234,567.5".
std::optional<double> parse_grouped_number(std::string_view s) {
    // Plain numbers go straight through parse_number. Otherwise the commas are checked while the
    // integer part is copied without them: the first group has 1 to 3 digits, each later group
    // exactly 3, and at least one comma must appear. "1,234,567.5" becomes "1234567.5"; "12,34"
    // fails on its last group and "1234,567" on its first.
    if (std::optional<double> n = parse_number(s)) return n;
    std::string plain;
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) plain += s[i++];
    size_t group = 0;
    bool seen_comma = false;
    for (; i < s.size() && s[i] != '.'; ++i) {
        if (s[i] == ',') {
            if (group == 0 || (seen_comma && group != 3) || (!seen_comma && group > 3)) return std::nullopt;
            seen_comma = true;
            group = 0;
        } else if (is_digit(s[i])) {
            plain += s[i];
            ++group;
        } else {
            return std::nullopt;
        }
    }
    if (!seen_comma || group != 3) return std::nullopt;
    plain.append(s.substr(i));
    return parse_number(plain);
}

// "#"/"0" digits, "." and "," as in a number format; a leading "-" allows
// a sign.
bool fits_number_mask(std::string_view text, std::string_view mask) {
    // Slots are counted from the mask and digits from the text. Commas in the text are skipped
    // here and their placement is checked by parse_grouped_number at the end. "#,##0.00" has 4
    // integer and 2 fraction slots, so "1,234.5" fits and "12345" does not. A "-" anywhere in the
    // mask allows one leading minus.
    int int_slots = 0, frac_slots = 0;
    bool after_point = false, signed_mask = false;
    for (char c : mask) {
        if (c == '.') after_point = true;
        else if (c == '-') signed_mask = true;
        else if (c == '#' || c == '0') ++(after_point ? frac_slots : int_slots);
    }
    std::string_view t = trim(text);
    if (!t.empty() && t.front() == '-') {
        if (!signed_mask) return false;
        t.remove_prefix(1);
    }
    int int_digits = 0, frac_digits = 0;
    bool point = false;
    for (char c : t) {
        if (c == '.' && !point) point = true;
        else if (c == ',' && !point) continue;
        else if (!is_digit(c)) return false;
        else ++(point ? frac_digits : int_digits);
    }
    // Text without a digit, such as "-" or ".", does not fit. A point is refused when the mask has
    // no fraction slots, even in "12.".
    if (int_digits + frac_digits == 0) return false;
    if (point && frac_slots == 0) return false;
    return int_digits <= int_slots && frac_digits <= frac_slots && parse_grouped_number(t).has_value();
}

// Each mask character consumes one UTF-8 character of the text, and the text must end exactly
// where the mask does. So "###-####" accepts "555-1234" but not "555-12345". Placeholder letters
// match in either case, and "a" also takes any multi-byte character.
bool fits_string_mask(std::string_view text, std::string_view mask) {
    size_t i = 0, k = 0;
    for (; k < mask.size(); ++k) {
        if (i >= text.size()) return false;
        char m = mask[k];
        size_t n = std::min(char_length(static_cast<unsigned char>(text[i])), text.size() - i);
        char c = text[i];
        bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        switch (lower_char(m)) {
            case '#': case '0': if (!is_digit(c)) return false; break;
            case 'a': if (!ascii_letter && !is_digit(c) && n == 1) return false; break;
            case 'x': case '!': case '^': break;
            default: if (c != m) return false; break;
        }
        i += n;
    }
    return i == text.size();
}

}  // namespace

// Quoted spans and escaped characters are skipped, so "0 'days'" is only a number section, while
// "0 days" is also a date section through d, y and s. The traits can combine. "[general]" counts
// only when it is the whole trimmed section.
SectionTraits inspect_section(std::string_view s) {
    SectionTraits t;
    if (lower_equals_general(s)) {
        t.general = true;
        return t;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i], lc = lower_char(c);
        if (c == '"' || c == '\'') {
            size_t end = s.find(c, i + 1);
            i = end == std::string_view::npos ? s.size() : end;
        } else if (c == '\\') {
            ++i;
        } else if (c == '0' || c == '#') {
            t.number = true;
        } else if (c == '@') {
            t.text = true;
        } else if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 's') {
            t.date = true;
        }
    }
    return t;
}

// "'*********'" gives "*********" and "''" gives the empty string. An unclosed quote runs to the
// end.
std::string literal_text(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos) end = s.size();
            out.append(s.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else {
            out += c;
        }
    }
    return out;
}

// Quoted spans are copied with their quotes, so later steps still treat them as literals; an
// unclosed quote is copied through the last character.
std::string expand_brackets(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos) end = s.size() - 1;
            out.append(s.substr(i, end - i + 1));
            i = end;
            continue;
        }
        // A "[" with no later "]" stays an ordinary character.
        size_t close = c == '[' ? s.find(']', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            out += c;
            continue;
        }
        std::string word;
        for (char w : s.substr(i + 1, close - i - 1)) word += lower_char(w);
        // Words are matched case-insensitively. "[General]" is rewritten as "[general]", and any
        // other word is dropped, so "[red]#,##0" becomes "#,##0".
        if (word == "shortdate" || word == "date") out += "dd/mm/yyyy";
        else if (word == "longdate") out += "dddd, mmmm d, yyyy";
        else if (word == "time") out += "hh:mm:ss";
        else if (word == "general") out += "[general]";
        i = close;
    }
    return out;
}

std::string format_value(const Value& v, std::string_view format) {
    if (trim(format).empty()) return v.to_text();
    std::vector<std::string_view> sections = split_sections(format);
    // Null shows text only with two or four sections whose last one is literal. "#,##0;'n/a'"
    // shows "n/a", while "#,##0;-#,##0;0" shows "".
    if (v.is_null()) {
        if (sections.size() != 2 && sections.size() != 4) return {};
        std::string last = expand_brackets(sections.back());
        return inspect_section(last).literal() ? literal_text(last) : std::string();
    }
    switch (v.kind()) {
        case Kind::Number: return format_number_value(v.num(), sections);
        case Kind::String: return format_text_value(v.str(), sections);
        // Dates, date-times, times and any other kinds read only the first section. A section with
        // no date letters that is not a pure literal gives the value's own text.
        default: {
            std::string expanded = expand_brackets(sections[0]);
            SectionTraits t = inspect_section(expanded);
            if (t.date) return format_date_section(v, expanded);
            if (t.literal()) return literal_text(expanded);
            return v.to_text();
        }
    }
}

std::optional<Value> convert_text(std::string_view text, const TypeSpec& t) {
    if (text.empty()) return std::optional<Value>(std::in_place);
    // Char columns keep the text untrimmed, so blank text stays text.
    if (t.type == ColumnType::Char) return std::optional<Value>(std::in_place, text);
    std::string_view s = trim(text);
    if (s.empty()) return std::optional<Value>(std::in_place);
    switch (t.type) {
        case ColumnType::Long:
        case ColumnType::Integer:
        case ColumnType::Number:
        case ColumnType::Decimal: {
            // Long and integer also need a whole value, so "12.5" fails for them, while "1,000"
            // gives 1000 for every numeric type.
            std::optional<double> n = parse_grouped_number(s);
            if (!n) return std::nullopt;
            bool whole = t.type == ColumnType::Long || t.type == ColumnType::Integer;
            if (whole && std::trunc(*n) != *n) return std::nullopt;
            // -0 compares equal to 0, so "-0" is stored as positive zero.
            return std::optional<Value>(std::in_place, *n == 0 ? 0.0 : *n);
        }
        case ColumnType::Date:
            if (auto d = parse_date(s)) return std::optional<Value>(std::in_place, *d);
            return std::nullopt;
        case ColumnType::DateTime:
            if (auto d = parse_datetime(s)) return std::optional<Value>(std::in_place, *d);
            return std::nullopt;
        case ColumnType::Time:
            if (auto tm = parse_time(s)) return std::optional<Value>(std::in_place, *tm);
            return std::nullopt;
        default: return std::optional<Value>(std::in_place, text);
    }
}

bool fits_mask(std::string_view text, std::string_view mask) {
    if (text.empty() || trim(mask).empty()) return true;
    SectionTraits t = inspect_section(expand_brackets(mask));
    // Bracket words are expanded before date letters are looked for, so "[shortdate]" reads as
    // "dd/mm/yyyy".
    if (t.date) return parse_with_mask(text, mask).has_value();
    // A number mask holds only placeholders, separators and a leading sign;
    // "###-####" is a positional text mask.
    bool numeric = t.number;
    // The raw mask is scanned. Any letter or space, or a "-" after the first character, sends the
    // mask to the positional check, so "-#,##0.00" stays numeric.
    for (size_t i = 0; i < mask.size(); ++i) {
        char c = mask[i];
        if (c != '#' && c != '0' && c != ',' && c != '.' && c != '%' && !(c == '-' && i == 0)) numeric = false;
    }
    if (numeric) return fits_number_mask(text, mask);
    return fits_string_mask(text, mask);
}

}  // namespace platform::dw
