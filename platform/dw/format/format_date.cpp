// Date and time display formats ("dd/mm/yyyy hh:mm", "mmmm d, yyyy",
// "h:mm am/pm") and reading text typed against such a mask.
#include <array>
#include <vector>

#include "platform/dw/format/format.h"
#include "platform/dw/format/format_internal.h"
#include "platform/text.h"

namespace platform::dw {
namespace {

// Index 0 is January. The same table serves output and the parsing of full and three-letter names.
constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kDayNames{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

using text::is_digit;
using text::lower_char;

// No letter yields Minute directly; tokenize_date relabels short month runs as minutes.
enum class DTok { Literal, Day, Month, Minute, Year, Hour, Second, Fraction, AmPm };

struct DateToken {
    DTok kind;
    int width = 0;     // letters in the run ("dd" = 2)
    std::string text;  // Literal characters; AmPm: the written form
};

// Only the text side is lowered, so word must be given in lower case. A start past the end never
// matches.
bool starts_with_nocase(std::string_view s, size_t i, std::string_view word) {
    if (i > s.size() || s.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (lower_char(s[i + k]) != word[k]) return false;
    return true;
}

// Splits a section into fields and literals. "m"/"mm" is minutes right
// after an hour field or right before a second field, else the month.
std::vector<DateToken> tokenize_date(std::string_view s) {
    std::vector<DateToken> out;
    auto literal = [&](std::string_view text) {
        if (!out.empty() && out.back().kind == DTok::Literal) out.back().text += text;
        else out.push_back({DTok::Literal, 0, std::string(text)});
    };
    for (size_t i = 0; i < s.size();) {
        char c = s[i], lc = lower_char(c);
        if (c == '"' || c == '\'') {
            size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos) end = s.size();
            literal(s.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\' && i + 1 < s.size()) {
            literal(s.substr(i + 1, 1));
            i += 2;
        } else if (starts_with_nocase(s, i, "am/pm") || starts_with_nocase(s, i, "a/p")) {
            size_t n = starts_with_nocase(s, i, "am/pm") ? 5 : 3;
            out.push_back({DTok::AmPm, 0, std::string(s.substr(i, n))});
            i += n;
        } else if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 's' || lc == 'f') {
            size_t j = i;
            while (j < s.size() && lower_char(s[j]) == lc) ++j;
            DTok k = lc == 'd' ? DTok::Day : lc == 'm' ? DTok::Month : lc == 'y' ? DTok::Year
                   : lc == 'h' ? DTok::Hour : lc == 's' ? DTok::Second : DTok::Fraction;
            out.push_back({k, static_cast<int>(j - i), {}});
            i = j;
        } else {
            literal(s.substr(i, 1));
            ++i;
        }
    }
    // prev_field is the nearest earlier field, with literals skipped. So "hh:mm" and "mm:ss" give
    // minutes, while "mm/dd/yyyy" keeps the month. Runs of three or more m always stay month
    // names.
    const DateToken* prev_field = nullptr;
    for (size_t i = 0; i < out.size(); ++i) {
        DateToken& t = out[i];
        if (t.kind == DTok::Literal) continue;
        if (t.kind == DTok::Month && t.width <= 2) {
            const DateToken* next_field = nullptr;
            for (size_t j = i + 1; j < out.size() && !next_field; ++j)
                if (out[j].kind != DTok::Literal) next_field = &out[j];
            if ((prev_field && prev_field->kind == DTok::Hour) ||
                (next_field && next_field->kind == DTok::Second))
                t.kind = DTok::Minute;
        }
        prev_field = &t;
    }
    return out;
}

// Pads with zeros up to width but never cuts: 5 with width 2 is "05", and a five-digit year stays
// whole.
void append_number(std::string& out, int v, int width) {
    std::string digits = std::to_string(v);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}

// 0 = Sunday.
int weekday(const Date& d) {
    // January and February count as months of the previous year, so a leap day falls at the year's
    // end. The table adds a per-month offset, and % 12 keeps the month index in range.
    static constexpr int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = d.year - (d.month < 3 ? 1 : 0);
    return (y + y / 4 - y / 100 + y / 400 + t[(d.month - 1) % 12] + d.day) % 7;
}

// Only a leading capital "A", as in "AM/PM" or "A/P", makes the output upper case.
bool is_upper_ampm(const std::string& text) { return !text.empty() && text[0] == 'A'; }

// Reads 1..max digits (exactly `exact` when set) from text at i.
bool read_digits(std::string_view text, size_t& i, int min, int max, int& out) {
    // Reads greedily up to max digits and fails when fewer than min were read. With "dd", the text
    // "123" gives 12 and leaves "3" for the next token.
    int n = 0;
    out = 0;
    while (n < max && i < text.size() && is_digit(text[i])) {
        out = out * 10 + (text[i++] - '0');
        ++n;
    }
    return n >= min;
}

bool read_name(std::string_view text, size_t& i, const std::string_view* names, size_t count, int& index) {
    // Names are tried in table order, each in full before its three-letter form. So "March"
    // consumes five characters and "Mar" three. The stored index is 0-based.
    for (size_t k = 0; k < count; ++k) {
        std::string full = std::string(names[k]);
        for (char& c : full) c = lower_char(c);
        for (std::string_view form : {std::string_view(full), std::string_view(full).substr(0, 3)}) {
            if (starts_with_nocase(text, i, form)) {
                i += form.size();
                index = static_cast<int>(k);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::string format_date_section(const Value& v, std::string_view section) {
    // Fields the value lacks keep DateTime's defaults.
    DateTime dt;
    if (v.kind() == Kind::Date) dt.date = v.date();
    else if (v.kind() == Kind::DateTime) dt = v.datetime();
    else if (v.kind() == Kind::Time) dt.time = v.time();
    std::vector<DateToken> toks = tokenize_date(section);
    // The section is scanned first because the am/pm marker usually follows the hour it changes.
    bool twelve_hour = false;
    for (const auto& t : toks) twelve_hour = twelve_hour || t.kind == DTok::AmPm;

    std::string out;
    const Date& d = dt.date;
    const Time& tm = dt.time;
    for (const DateToken& t : toks) {
        switch (t.kind) {
            case DTok::Literal: out += t.text; break;
            case DTok::Day:
                // "d" prints no padding, "dd" two digits, "ddd" the short day name and longer runs
                // the full name. The month field works the same way.
                if (t.width <= 2) append_number(out, d.day, t.width);
                else {
                    std::string_view name = kDayNames[static_cast<size_t>(weekday(d))];
                    out += t.width == 3 ? name.substr(0, 3) : name;
                }
                break;
            case DTok::Month:
                if (t.width <= 2) append_number(out, d.month, t.width);
                else {
                    std::string_view name = kMonthNames[static_cast<size_t>(d.month - 1) % 12];
                    out += t.width == 3 ? name.substr(0, 3) : name;
                }
                break;
            case DTok::Year:
                // "y" and "yy" print the year mod 100 in two digits; longer runs pad the year to
                // four.
                if (t.width <= 2) append_number(out, d.year % 100, 2);
                else append_number(out, d.year, 4);
                break;
            case DTok::Hour: {
                int h = tm.hour;
                // In twelve-hour mode hour 0 shows as 12 and 13 shows as 1.
                if (twelve_hour) h = h % 12 == 0 ? 12 : h % 12;
                append_number(out, h, std::min(t.width, 2));
                break;
            }
            case DTok::Minute: append_number(out, tm.minute, t.width); break;
            case DTok::Second: append_number(out, tm.second, std::min(t.width, 2)); break;
            case DTok::Fraction: {
                std::string f;
                // Microseconds are padded to six digits and cut to the run width, so "ff" shows
                // 123456 as "12".
                append_number(f, tm.microsecond, 6);
                out += f.substr(0, static_cast<size_t>(std::min(t.width, 6)));
                break;
            }
            case DTok::AmPm: {
                bool pm = tm.hour >= 12;
                // The three-character form "a/p" writes a single letter.
                std::string word = t.text.size() == 3 ? (pm ? "p" : "a") : (pm ? "pm" : "am");
                if (is_upper_ampm(t.text)) word = text::upper(word);
                out += word;
                break;
            }
        }
    }
    return out;
}

std::optional<DateTime> parse_with_mask(std::string_view text, std::string_view mask) {
    // Expanding first lets bracket words such as "[shortdate]" act as masks. Fields the mask lacks
    // keep the starting values set next.
    std::vector<DateToken> toks = tokenize_date(expand_brackets(mask));
    DateTime dt{{1900, 1, 1}, {}};
    int ampm = -1;  // -1 none, 0 am, 1 pm
    size_t i = 0;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    while (i < text.size() && text[i] == ' ') ++i;
    for (const DateToken& t : toks) {
        bool ok = true;
        int v = 0;
        switch (t.kind) {
            case DTok::Literal: {
                std::string_view lit = t.text;
                // Literals must match exactly, including case.
                ok = text.substr(i, lit.size()) == lit;
                i += lit.size();
                break;
            }
            case DTok::Day:
                if (t.width <= 2) ok = read_digits(text, i, 1, 2, dt.date.day);
                else ok = read_name(text, i, kDayNames.data(), kDayNames.size(), v);
                break;
            case DTok::Month:
                if (t.width <= 2) ok = read_digits(text, i, 1, 2, dt.date.month);
                else if ((ok = read_name(text, i, kMonthNames.data(), kMonthNames.size(), v))) dt.date.month = v + 1;
                break;
            case DTok::Year:
                if (t.width <= 2) {
                    ok = read_digits(text, i, 2, 2, v);
                    // "49" gives 2049 and "50" gives 1950.
                    dt.date.year = v < 50 ? 2000 + v : 1900 + v;
                } else {
                    ok = read_digits(text, i, 4, 4, dt.date.year);
                }
                break;
            case DTok::Hour: ok = read_digits(text, i, 1, 2, dt.time.hour); break;
            case DTok::Minute: ok = read_digits(text, i, 1, 2, dt.time.minute); break;
            case DTok::Second: ok = read_digits(text, i, 1, 2, dt.time.second); break;
            case DTok::Fraction: {
                size_t start = i;
                ok = read_digits(text, i, 1, 6, v);
                // The fraction is scaled to six digits, so "12" reads as 120000 microseconds.
                for (size_t n = i - start; ok && n < 6; ++n) v *= 10;
                dt.time.microsecond = v;
                break;
            }
            case DTok::AmPm:
                // Two-letter forms are tried before single letters, whichever form the mask wrote.
                if (starts_with_nocase(text, i, "am") || starts_with_nocase(text, i, "pm")) {
                    ampm = lower_char(text[i]) == 'p' ? 1 : 0;
                    i += 2;
                } else if (starts_with_nocase(text, i, "a") || starts_with_nocase(text, i, "p")) {
                    ampm = lower_char(text[i]) == 'p' ? 1 : 0;
                    i += 1;
                } else {
                    ok = false;
                }
                break;
        }
        if (!ok || i > text.size()) return std::nullopt;
    }
    // Text left after the last token means the text does not fit.
    if (i != text.size()) return std::nullopt;
    if (ampm >= 0) {
        // With am/pm the hour must be 1 to 12: 12 am becomes 0, 12 pm stays 12 and 1 pm becomes
        // 13.
        if (dt.time.hour < 1 || dt.time.hour > 12) return std::nullopt;
        dt.time.hour = dt.time.hour % 12 + (ampm == 1 ? 12 : 0);
    }
    // Ranges are checked only after every field is read, since the day depends on the month and
    // year.
    if (!valid_date(dt.date) || !valid_time(dt.time)) return std::nullopt;
    return dt;
}

}  // namespace platform::dw
