// Number display formats ("#,##0.00", "0%", "00") and decimal rounding.
// Rounding works on the shortest decimal text of a double, so what is
// rounded is the number the user sees (2.675 -> 2.68), not its binary twin.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/dw/format/format.h"
#include "platform/dw/format/format_internal.h"

namespace platform::dw {
namespace {

enum class NTok { Literal, Digit, Point, Comma, Percent };

struct NumToken {
    NTok kind;
    std::string text;  // Literal: the characters; Digit: "0" or "#"
};

// A quote runs to its match, or to the section's end when none follows; only the first "." is a
// Point, so any later one is a literal.
std::vector<NumToken> tokenize_number(std::string_view s) {
    std::vector<NumToken> out;
    bool seen_point = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos) end = s.size();
            out.push_back({NTok::Literal, std::string(s.substr(i + 1, end - i - 1))});
            i = end;
        } else if (c == '\\' && i + 1 < s.size()) {
            out.push_back({NTok::Literal, std::string(1, s[++i])});
        } else if (c == '0' || c == '#') {
            out.push_back({NTok::Digit, std::string(1, c)});
        } else if (c == '.' && !seen_point) {
            seen_point = true;
            out.push_back({NTok::Point, "."});
        } else if (c == ',') {
            out.push_back({NTok::Comma, ","});
        } else if (c == '%') {
            out.push_back({NTok::Percent, "%"});
        } else {
            out.push_back({NTok::Literal, std::string(1, c)});
        }
    }
    return out;
}

// Emits a non-placeholder token as text.
void emit_plain(const NumToken& t, std::string& out) { out += t.text; }

}  // namespace

// Splits |x| times 10^shift into integer and fraction digits, rounded half up or cut off; a zero
// integer part comes back empty. Negative decimals round left of the point: 600 with -3 gives
// "1000".
DecimalDigits decimal_digits(double x, int decimals, bool round, int shift) {
    DecimalDigits r;
    size_t frac_len = static_cast<size_t>(std::max(decimals, 0));
    x = std::fabs(x);
    if (x == 0 || !std::isfinite(x)) {
        r.frac_digits.assign(frac_len, '0');
        return r;
    }
    char buf[64];
    // Without a precision this is the shortest text that reads back as x, so 2.675 gives
    // "2.675e+00".
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    size_t e = sci.find('e');
    std::string m = "0";  // a guard digit that absorbs a carry out of the top
    for (char c : sci.substr(0, e))
        if (c != '.') m += c;
    int exp = 0;
    // from_chars takes no leading "+", so it is stepped over; a "-" is parsed with the number.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
    // The guard plus exp + 1 integer digits: for 2.675, m is "02675" and splits as "02" and "675".
    long long point = exp + 2LL + shift;  // digits of m before the decimal point
    // 0.001234 has point -1: two zeros go in front, giving "0001234" with point 1.
    if (point < 1) {
        m.insert(0, static_cast<size_t>(1 - point), '0');
        point = 1;
    }
    // At or below zero the cut falls before the guard, which is '0', so nothing can round up and
    // the result is zero.
    long long keep = point + decimals;
    if (keep <= 0) {
        r.frac_digits.assign(frac_len, '0');
        return r;
    }
    // The first dropped digit decides, and a carry turns 9s into 0s: 9.995 to 2 decimals makes
    // "0999" into "1000", giving "10" and "00".
    if (static_cast<size_t>(keep) < m.size()) {
        bool up = round && m[static_cast<size_t>(keep)] >= '5';
        m.resize(static_cast<size_t>(keep));
        for (size_t k = m.size(); up && k-- > 0;) {
            if (m[k] == '9') {
                m[k] = '0';
            } else {
                ++m[k];
                up = false;
            }
        }
    }
    // Pads missing fraction digits: 2.5 to 2 decimals turns "025" into "0250".
    m.resize(static_cast<size_t>(point) + frac_len, '0');
    r.int_digits = m.substr(0, static_cast<size_t>(point));
    r.frac_digits = m.substr(static_cast<size_t>(point));
    size_t nz = r.int_digits.find_first_not_of('0');
    r.int_digits.erase(0, nz == std::string::npos ? r.int_digits.size() : nz);
    return r;
}

namespace {

// An empty integer part is written "0"; text that fails to parse gives back x.
double digits_value(double x, const DecimalDigits& d) {
    std::string text = x < 0 ? "-" : "";
    text += d.int_digits.empty() ? "0" : d.int_digits;
    if (!d.frac_digits.empty()) text += "." + d.frac_digits;
    return parse_number(text).value_or(x);
}

}  // namespace

// Non-finite values pass through, as decimal_digits would make them zero.
double round_decimal(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    return digits_value(x, decimal_digits(x, decimals, true));
}

// Cuts instead of rounding: -2.679 to 2 decimals gives -2.67.
double truncate_decimal(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    return digits_value(x, decimal_digits(x, decimals, false));
}

// Digits fill the integer placeholders from the right; the leftmost one takes
// every digit left over, and "0" placeholders pad with zeros.
std::string format_number_section(double x, std::string_view section, bool with_sign) {
    // Placeholders span the first to the last Digit or Point token; literals before and after that
    // span frame the number.
    std::vector<NumToken> toks = tokenize_number(section);
    size_t first = toks.size(), last = 0, point = toks.size();
    bool percent = false;
    for (size_t i = 0; i < toks.size(); ++i) {
        NTok k = toks[i].kind;
        if (k == NTok::Percent) percent = true;
        if (k == NTok::Point && point == toks.size()) point = i;
        if (k == NTok::Digit || k == NTok::Point) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first == toks.size()) {  // no placeholders at all
        std::string out;
        for (const auto& t : toks) emit_plain(t, out);
        return out;
    }
    // The integer part ends at the point, or after the last placeholder when there is no point.
    size_t int_end = std::min(point, last + 1);
    int max_dec = 0, min_dec = 0;
    bool grouping = false;
    // Fraction placeholders count into max_dec, and the last "0" among them sets min_dec: "0.0#"
    // has 2 and 1.
    for (size_t i = first; i <= last; ++i) {
        if (i < int_end && toks[i].kind == NTok::Comma) grouping = true;
        if (i > point && toks[i].kind == NTok::Digit) {
            ++max_dec;
            if (toks[i].text == "0") min_dec = max_dec;
        }
    }
    // A percent multiplies by 100 through shift.
    DecimalDigits d = decimal_digits(x, max_dec, true, percent ? 2 : 0);
    // Trailing zeros past min_dec go: with "0.0#", 1.5 shows "1.5" and 1 shows "1.0".
    std::string frac = d.frac_digits;
    while (static_cast<int>(frac.size()) > min_dec && frac.back() == '0') frac.pop_back();
    // A value that rounds to zero gets no sign: -0.001 in "0.00" shows "0.00".
    bool negative = x < 0 && (!d.int_digits.empty() || d.frac_digits.find_first_not_of('0') != std::string::npos);

    std::string out = with_sign && negative ? "-" : "";
    for (size_t i = 0; i < first; ++i) emit_plain(toks[i], out);

    // Integer part, built backwards.
    size_t leftmost = int_end;
    // Stays int_end when the integer part has no placeholder, as in ".00".
    for (size_t i = first; i < int_end; ++i)
        if (toks[i].kind == NTok::Digit) {
            leftmost = i;
            break;
        }
    const std::string& digits = d.int_digits;
    size_t remaining = digits.size();
    int emitted = 0;
    std::string rev;
    // Commas go in before every fourth, seventh, ... digit from the right, zero pads included.
    auto put = [&](char c) {
        if (grouping && emitted > 0 && emitted % 3 == 0) rev += ',';
        rev += c;
        ++emitted;
    };
    // Right to left, each placeholder takes one digit and the leftmost takes the rest; a "0" left
    // without one pads. "#,##0" with 1234567 gives "1,234,567". Literals are reversed here so the
    // final reversal restores them.
    for (size_t i = int_end; i-- > first;) {
        const NumToken& t = toks[i];
        if (t.kind == NTok::Digit) {
            bool placed = false;
            do {
                if (remaining > 0) {
                    put(digits[--remaining]);
                    placed = true;
                }
            } while (i == leftmost && remaining > 0);
            if (!placed && t.text == "0") put('0');
        } else if (t.kind != NTok::Comma) {
            rev.append(t.text.rbegin(), t.text.rend());
        }
    }
    // ".00" with 12.5 shows "12.50".
    if (leftmost == int_end)  // no integer placeholders: the digits still show
        while (remaining > 0) put(digits[--remaining]);
    out.append(rev.rbegin(), rev.rend());

    // Fraction part.
    int placed = 0;
    // The point shows only when digits remain after trimming, so "0.##" with 3 shows "3";
    // placeholders past those digits show nothing.
    for (size_t i = point; i <= last && point < toks.size(); ++i) {
        const NumToken& t = toks[i];
        if (t.kind == NTok::Point) {
            if (!frac.empty()) out += '.';
        } else if (t.kind == NTok::Digit) {
            if (placed < static_cast<int>(frac.size())) out += frac[static_cast<size_t>(placed)];
            ++placed;
        } else if (t.kind != NTok::Comma) {
            emit_plain(t, out);
        }
    }
    // Trailing tokens such as "%" follow the number.
    for (size_t i = last + 1; i < toks.size(); ++i) emit_plain(toks[i], out);
    return out;
}

}  // namespace platform::dw
