// The generator's in-place writers against the plain definitions they stand
// for: escapes against simple one-character-at-a-time versions, value texts
// against Value::to_text and format_number, base64url against libsodium.
// Random inputs reach the short (stack buffer) and long paths alike.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/dw/html/html.h"
#include "platform/dw/html/html_internal.h"
#include "platform/dw/html/html_plan.h"
#include "platform/dw/html/html_text.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Time;
using platform::Value;
namespace dw = platform::dw;

// ---- reference definitions ------------------------------------------------------

std::string ref_html(std::string_view s) {
    // The expected HTML escape, built one character at a time: &, <, >, double quote and single
    // quote become entities, and every other byte is copied unchanged, non-ASCII bytes included.
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Writes a code point as a backslash-u escape with four lowercase hex digits; the eight-byte
// buffer holds those six characters plus the terminator for any value up to 0xffff, which covers
// every value passed in this file.
std::string u_escape(unsigned cp) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", cp);
    return buf;
}

// The expected js_string output: a double-quoted literal where quote, backslash, newline, carriage
// return and tab get short escapes, and the other controls, DEL and the characters <, >, & and '
// become backslash-u escapes.
std::string ref_js(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c == '"') out += "\\\"";
            else if (c == '\\') out += "\\\\";
            else if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&' || c == '\'') out += u_escape(c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A valid UTF-8 sequence is copied (U+2028/9 escaped); a bad byte is U+FFFD.
        size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        // Keeps the payload bits of the lead byte (five for two bytes, four for three, three for
        // four); each continuation byte then shifts in six more.
        unsigned cp = n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
        // A sequence cut off by the end of the text is bad from the start, so only its lead byte
        // is replaced and the scan goes on with the next byte.
        bool ok = n > 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const unsigned char b = static_cast<unsigned char>(s[i + k]);
            ok = (b & 0xc0) == 0x80;
            cp = (cp << 6) | (b & 0x3f);
        }
        // Also refuses overlong three- and four-byte forms, values past U+10FFFF and UTF-16
        // surrogates. Two-byte overlongs are already excluded by the lead-byte range.
        ok = ok && !(n == 3 && cp < 0x800) && !(n == 4 && cp < 0x10000) && cp <= 0x10ffff &&
             !(cp >= 0xd800 && cp <= 0xdfff);
        // A bad sequence costs one U+FFFD and advances a single byte, so its continuation bytes
        // are then judged on their own, and each also becomes U+FFFD.
        if (!ok) {
            out += u_escape(0xfffd);
            ++i;
        } else {
            // The line and paragraph separators are written as escapes even though they are valid;
            // every other valid sequence is copied byte for byte.
            out += cp == 0x2028 || cp == 0x2029 ? u_escape(cp) : std::string(s.substr(i, n));
            i += n;
        }
    }
    return out + "\"";
}

// The expected url_encode: letters, digits and '-', '_', '.', '~' are copied, and every other
// byte, space and '+' included, becomes '%' followed by two uppercase hex digits.
std::string ref_url(std::string_view s) {
    std::string out;
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Texts mixing plain runs, every special character, UTF-8 (valid, U+2028,
// cut short, overlong) and controls, of lengths around the short-text limit.
std::string random_text(std::mt19937& rng) {
    static const std::vector<std::string> parts = {
        "a", "plain text ", "&", "<", ">", "\"", "'", "\\", "\n", "\t", "\r", "\x01", "\x7f",
        "caf\xc3\xa9", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xf0\x9f\x98\x80", "\xff", "\xc3", "\xe0\x80\xaf",
        "\xed\xa0\x80", "%", "+", " ", "~-_."};
    // Each text joins 0 to 60 randomly picked parts, so the empty text occurs and lengths reach
    // several hundred bytes.
    std::uniform_int_distribution<size_t> pick(0, parts.size() - 1);
    std::uniform_int_distribution<int> count(0, 60);
    std::string s;
    for (int n = count(rng); n > 0; --n) s += parts[pick(rng)];
    return s;
}

// ---- cases --------------------------------------------------------------------

TEST(HtmlText, EscapesMatchTheirDefinitions) {
    // A fixed seed draws the same 4000 texts on every run, so a failure can be reproduced; the
    // failing text is streamed into the message.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 4000; ++i) {
        const std::string s = random_text(rng);
        ASSERT_EQ(dw::html_escape(s), ref_html(s)) << s;
        ASSERT_EQ(dw::js_string(s), ref_js(s)) << s;
        ASSERT_EQ(dw::url_encode(s), ref_url(s)) << s;
        std::string appended = "x";  // appends keep what was there
        dw::append_html(appended, s);
        ASSERT_EQ(appended, "x" + ref_html(s));
    }
}

TEST(HtmlText, NumbersAsFormatNumberWritesThem) {
    // These fixed cases cover signed zero, exact integers around 1e15 and 1e16, small values near
    // 1e-6 and 1e-7, decimals such as 0.1 and 2.675 with no exact binary form, both infinities,
    // NaN, the smallest denormal, the largest double, and 2^52 + 1.
    const double fixed[] = {0.0, -0.0, 1, -1, 0.5, 1000.5, 12345678901234.0, 999999999999999.0,
                            1e15, 1e15 + 2, 1e16, 1e300, 1e-6, 9.99e-7, 1e-7, 0.1, 2.675, -1234.5678,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::nan(""), std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(), 4503599627370497.0};
    for (double d : fixed) {
        std::string out;
        dw::append_number(out, d);
        EXPECT_EQ(out, platform::format_number(d)) << d;
    }
    // Random values are a mantissa in [-10, 10) scaled by 10^-9 to 10^17. Every third one is
    // rounded to an integer and every fifth to two decimals, so integral and short decimal values
    // come up often.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-9, 17);
    for (int i = 0; i < 20000; ++i) {
        double d = mantissa(rng) * std::pow(10.0, exponent(rng));
        if (i % 3 == 0) d = std::round(d);
        if (i % 5 == 0) d = std::round(d * 100) / 100;
        std::string out;
        dw::append_number(out, d);
        ASSERT_EQ(out, platform::format_number(d)) << d;
    }
}

TEST(HtmlText, ValueTextsAsToTextWritesThem) {
    // Besides every value kind, dates and times outside their calendar ranges (year 0, past 9999
    // or negative, month 100, hour 100, minute -1) check that the writers match to_text even for
    // fields no calendar accepts.
    const Value values[] = {
        Value(), Value("a<b>&'\""), Value(""), Value(42), Value(-0.25),
        Value(Date{2006, 8, 23}), Value(Date{1, 1, 1}), Value(Date{9999, 12, 31}),
        Value(Date{0, 0, 0}), Value(Date{10000, 1, 1}), Value(Date{-5, 1, 1}), Value(Date{2000, 100, 7}),
        Value(Time{0, 0, 0, 0}), Value(Time{23, 59, 59, 999999}), Value(Time{100, -1, 7, 0}),
        Value(DateTime{{2006, 1, 2}, {3, 4, 5, 6}}), Value(DateTime{{12345, 1, 2}, {3, 4, 5, 6}}),
    };
    for (const Value& v : values) {
        std::string plain, escaped, js;
        dw::append_value_text(plain, v, false);
        dw::append_value_text(escaped, v, true);
        dw::append_js_value(js, v);
        EXPECT_EQ(plain, v.to_text());
        EXPECT_EQ(escaped, dw::html_escape(v.to_text()));
        // The JavaScript form is null for a null value, the format_number text for a number, and
        // js_string of the text for anything else.
        const std::string want_js = v.is_null() ? "null"
                                    : v.kind() == platform::Kind::Number ? platform::format_number(v.num())
                                                                         : dw::js_string(v.to_text());
        EXPECT_EQ(js, want_js) << v.to_text();
    }
    // An infinite number has no JavaScript literal, so it must be written as null.
    std::string js;
    dw::append_js_value(js, Value(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(js, "null");
}

TEST(HtmlText, Base64urlAsSodiumWritesIt) {
    std::mt19937 rng(3);
    // Lengths 0 to 79 give every remainder modulo 3, and so every unpadded tail length, on both
    // short and long inputs.
    for (size_t n = 0; n < 80; ++n) {
        std::vector<unsigned char> data(n);
        for (auto& b : data) b = static_cast<unsigned char>(rng());
        std::string want(sodium_base64_encoded_len(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
        sodium_bin2base64(want.data(), want.size(), data.data(), n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
        // sodium_base64_encoded_len counts the terminating NUL, so the string is cut back to the
        // text sodium_bin2base64 wrote.
        want.resize(std::strlen(want.c_str()));
        // The prefix checks that append_base64url adds to what is there instead of replacing it.
        std::string got = "hd1.";
        dw::append_base64url(got, data.data(), n);
        EXPECT_EQ(got, "hd1." + want) << n;
    }
}

// Each listed name must map to a key no other name took; together with the static_assert tying the
// list length to kKeyCount, this reaches every key exactly once.
TEST(HtmlText, PropertyNamesAndFlags) {
    const char* names[] = {"x", "y", "width", "height", "x1", "y1", "x2", "y2", "tabsequence",
                           "font.weight", "pen.width", "font.height", "visible", "protect", "border",
                           "font.italic", "font.underline", "html.valueishtml", "color", "background.color",
                           "pen.color", "brush.color", "font.face", "alignment", "edit.style", "format",
                           "editmask.mask", "checkbox.on", "checkbox.off", "checkbox.text", "edit.nilisnull",
                           "html.link", "html.linkargs", "html.linktarget", "html.appendedhtml", "text",
                           "filename", "action", "expression", "dddw.displaycolumn", "dddw.datacolumn", "dddw.clientlist"};
    static_assert(std::size(names) == dw::kKeyCount);
    std::vector<bool> seen(dw::kKeyCount);
    for (const char* n : names) {
        const dw::Key k = dw::key_of(n);
        ASSERT_NE(k, dw::Key::Count) << n;
        EXPECT_FALSE(seen[static_cast<size_t>(k)]) << n;
        seen[static_cast<size_t>(k)] = true;
    }
    // Near misses (empty, wrong case, a prefix, a longer name, a trailing space, an unrelated
    // dotted name) must all give the Count sentinel.
    for (const char* other : {"", "X", "tag", "edit", "dddw.name", "html", "widths", "font.heightx",
                              "visible ", "a.very.long.property.name.indeed"})
        EXPECT_EQ(dw::key_of(other), dw::Key::Count) << other;

    struct Flag {
        const char* text;
        int want;  // -1: no flag (the default holds)
    };
    // The expected flags: whitespace around the text is ignored, yes/no/true/false match in any
    // case, and numbers count as true unless zero (0.0 is false, -2 true); empty, blank, unknown
    // words and trailing junk give no value.
    const Flag flags[] = {{"1", 1}, {"0", 0}, {" yes\t", 1}, {"TRUE", 1}, {"No", 0}, {"false", 0},
                          {"0.0", 0}, {"-2", 1}, {"", -1}, {"  ", -1}, {"maybe", -1}, {"1x", -1}};
    for (const Flag& f : flags) {
        const std::optional<bool> got = dw::read_flag(f.text);
        EXPECT_EQ(got ? static_cast<int>(*got) : -1, f.want) << "'" << f.text << "'";
    }
}

}  // namespace
