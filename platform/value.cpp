// Text conversions of values. The parsers are hand-written cursors rather than
// sscanf or std::get_time so that they never depend on the process locale and
// reject trailing garbage.
#include "platform/value.h"
#include "platform/text.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {
namespace {

// CR and LF count as blanks between date and time, but vertical tab and form feed do not, unlike
// the trim applied first.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

using text::is_digit;
using text::trim;

// A forward-only reader over the text being parsed.
struct Cursor {
    std::string_view s;
    size_t i = 0;

    bool done() const { return i >= s.size(); }
    // Past the end, peek gives '\0', which matches no digit, letter or separator, so the readers
    // can stop without checking done first.
    char peek() const { return done() ? '\0' : s[i]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++i;
        return true;
    }
    // Reads between min and max digits; false when fewer than min are there.
    bool digits(int min, int max, int& out) {
        // Digits are read greedily up to max, so "2024" with max 2 stops after "20". With max at
        // most 4 the value cannot overflow, and out is set even when too few digits were read.
        int n = 0, v = 0;
        while (n < max && is_digit(peek())) {
            v = v * 10 + (s[i++] - '0');
            ++n;
        }
        out = v;
        return n >= min;
    }
    void skip_blanks() {
        while (is_blank(peek())) ++i;
    }
};

int days_in_month(int y, int m) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 and 2024 give 29, 1900 gives 28. m must be 1..12, which valid_date
    // checks before calling this.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[static_cast<size_t>(m - 1)];
}

constexpr std::array<std::string_view, 12> kMonths{
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

// A full English month name or its three-letter short form, any case.
bool read_month_name(Cursor& c, int& month) {
    size_t start = c.i;
    while (!c.done() && ((c.peek() >= 'a' && c.peek() <= 'z') || (c.peek() >= 'A' && c.peek() <= 'Z'))) ++c.i;
    std::string word;
    for (size_t k = start; k < c.i; ++k) word += text::lower_char(c.s[k]);
    if (word.size() < 3) return false;
    for (size_t m = 0; m < kMonths.size(); ++m) {
        // Only the full name or exactly three letters match: "Sept" is neither "september" nor
        // "sep" and fails.
        if (word == kMonths[m] || word == kMonths[m].substr(0, 3)) {
            month = static_cast<int>(m) + 1;
            return true;
        }
    }
    return false;
}

bool read_date(Cursor& c, Date& d) {
    if (is_digit(c.peek())) {
        int a = 0;
        size_t start = c.i;
        if (!c.digits(1, 4, a)) return false;
        // The number of leading digits picks the form: four means year first ("2024-03-05"), one
        // or two mean day first ("5/3/2024" is 5 March), and three fails the size check below.
        if (c.i - start == 4) {  // yyyy-mm-dd
            d.year = a;
            return c.eat('-') && c.digits(1, 2, d.month) && c.eat('-') && c.digits(1, 2, d.day);
        }
        // dd/mm/yyyy
        d.day = a;
        return c.i - start <= 2 && c.eat('/') && c.digits(1, 2, d.month) && c.eat('/') &&
               c.digits(4, 4, d.year);
    }
    // mmmm d, yyyy
    if (!read_month_name(c, d.month)) return false;
    c.skip_blanks();
    if (!c.digits(1, 2, d.day)) return false;
    // The comma is optional, so "March 5 2024" and "mar 5, 2024" both read as 5 March 2024.
    c.eat(',');
    c.skip_blanks();
    return c.digits(4, 4, d.year);
}

// hh:mm[:ss[.ffffff]]; fraction digits beyond microseconds are dropped.
bool read_time(Cursor& c, Time& t) {
    // Clearing first lets microsecond build up from zero and leaves the seconds and fraction at
    // zero when the text stops early, as in "10:30".
    t = Time{};
    if (!c.digits(1, 2, t.hour) || !c.eat(':') || !c.digits(2, 2, t.minute)) return false;
    if (!c.eat(':')) return true;
    if (!c.digits(2, 2, t.second)) return false;
    if (!c.eat('.')) return true;
    int n = 0;
    while (is_digit(c.peek())) {
        // Digits past the sixth are consumed but ignored, so ".1234567" gives 123456. Below, a
        // short fraction is scaled: ".5" has n = 1 and becomes 500000.
        if (n < 6) t.microsecond = t.microsecond * 10 + (c.s[c.i] - '0');
        ++n;
        ++c.i;
    }
    if (n == 0) return false;
    for (int k = n; k < 6; ++k) t.microsecond *= 10;
    return true;
}

// The date, then optionally a 'T' or blanks and a time. has_time tells which.
bool read_datetime(std::string_view text, DateTime& dt, bool& has_time) {
    Cursor c{trim(text)};
    if (!read_date(c, dt.date) || !valid_date(dt.date)) return false;
    has_time = false;
    if (c.done()) return true;
    // 'T' must be upper case, and blanks after it are not skipped, so "2024-03-05t10:00" and
    // "2024-03-05T 10:00" both fail.
    if (!c.eat('T')) {
        if (!is_blank(c.peek())) return false;
        c.skip_blanks();
    }
    if (!read_time(c, dt.time) || !valid_time(dt.time)) return false;
    has_time = true;
    // Text left after the time, such as "2024-03-05 10:00 x", makes the whole parse fail.
    return c.done();
}

}  // namespace

std::string Value::to_text() const {
    switch (kind()) {
        case Kind::Null: return {};
        case Kind::String: return str();
        case Kind::Number: return format_number(num());
        case Kind::Date: return format_date_iso(date());
        // Time-bearing kinds lose their microseconds here, because format_time_iso prints whole
        // seconds only.
        case Kind::DateTime: return format_datetime_iso(datetime());
        case Kind::Time: return format_time_iso(time());
    }
    return {};
}

// Days since 1970-01-01 in the proleptic Gregorian calendar. Years are counted from March so the
// leap day ends the year: 1970-01-01 gives y = 1969, doy = 306, doe = 135080, and 4 * 146097 +
// 135080 - 719468 = 0.
long long days_from_civil(const Date& d) {
    const long long y = d.year - (d.month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * ((d.month + 9) % 12) + 2) / 5 + d.day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil: 0 gives 1970-01-01, and -1 gives 1969-12-31 through the negative
// era branch.
Date civil_from_days(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return Date{static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

bool valid_date(const Date& d) {
    // Years 1..9999 fit the four-digit year that format_date_iso writes and read_date requires.
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= days_in_month(d.year, d.month);
}

bool valid_time(const Time& t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59 && t.microsecond >= 0 && t.microsecond <= 999999;
}

// A date-time text is accepted as a date too (its time is dropped), because
// drivers report date columns both ways.
std::optional<Date> parse_date(std::string_view text) {
    DateTime dt;
    bool has_time = false;
    if (!read_datetime(text, dt, has_time)) return std::nullopt;
    return dt.date;
}

std::optional<DateTime> parse_datetime(std::string_view text) {
    DateTime dt;
    bool has_time = false;
    if (!read_datetime(text, dt, has_time)) return std::nullopt;
    return dt;
}

// A bare time, or the time part of a full date-time text.
std::optional<Time> parse_time(std::string_view text) {
    // A bare time is tried first. When that fails or leaves text over, the full date-time form is
    // tried, and it counts only when it carried a time.
    Cursor c{trim(text)};
    Time t;
    if (read_time(c, t) && c.done()) {
        if (!valid_time(t)) return std::nullopt;
        return t;
    }
    DateTime dt;
    bool has_time = false;
    if (read_datetime(text, dt, has_time) && has_time) return dt.time;
    return std::nullopt;
}

// Plain decimal notation with an optional exponent; no hex, inf or nan.
std::optional<double> parse_number(std::string_view text) {
    std::string_view s = trim(text);
    size_t i = 0;
    bool negative = false;
    // The sign is taken off here so from_chars, which does not accept a leading "+", sees only the
    // digits.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t body = i;
    size_t mantissa_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i == exp_start) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    std::string_view num = s.substr(body);
    // from_chars does not take "5." or ".5" everywhere; give it a full form.
    std::string buf;
    // ".5" becomes "0.5" while "5." is passed as it is; the scan above already required at least
    // one mantissa digit.
    if (num.front() == '.') buf = "0";
    buf.append(num);
    double v = 0;
    auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a number we can hold.
        bool tiny = buf.find_first_of("123456789") == std::string::npos ||
                    buf.find("e-") != std::string::npos || buf.find("E-") != std::string::npos;
        if (!tiny) return std::nullopt;
        v = 0;
    } else if (r.ec != std::errc{} || r.ptr != buf.data() + buf.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

std::string format_date_iso(const Date& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::string format_time_iso(const Time& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string format_datetime_iso(const DateTime& dt) {
    return format_date_iso(dt.date) + " " + format_time_iso(dt.time);
}

std::string format_number(double d) {
    // NaN compares unequal to zero, so it reaches the isfinite test below.
    if (d == 0) return "0";  // also turns -0 into "0"
    if (!std::isfinite(d)) return std::isnan(d) ? "nan" : (d < 0 ? "-inf" : "inf");
    char buf[64];
    double a = std::fabs(d);
    // Between 1e-6 and 1e15, to_chars with fixed and no precision gives the shortest digits that
    // read back the same, so 0.1 prints "0.1".
    if (a < 1e15 && a >= 1e-6) {
        // Fixed notation, shortest digits that read back the same.
        auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        if (r.ec == std::errc{}) return std::string(buf, r.ptr);
    }
    // 1e15 itself prints as "1000000000000000". Other values fall to the shortest general form,
    // where 1e20 prints as "1e+20".
    if (a <= 1e15 && d == std::trunc(d)) {
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

DateTime now_local() { return local_datetime(static_cast<long long>(std::time(nullptr))); }

DateTime local_datetime(long long seconds) {
    const auto at = static_cast<std::time_t>(seconds);
    // Fields come from the process's local time zone, and microsecond is always 0.
    std::tm tm{};
    localtime_r(&at, &tm);
    DateTime dt;
    dt.date = Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    dt.time = Time{tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
    return dt;
}

Date today_local() { return now_local().date; }

}  // namespace platform
