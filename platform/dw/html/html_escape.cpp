// Escaping rules of generated pages: one function per place a value lands.
// Each scans for the next character that needs an escape and copies the run
// before it in one piece; most item values need no escape at all.
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/dw/html/html.h"
#include "platform/dw/html/html_text.h"

namespace platform::dw {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

// Bytes that html_escape replaces.
constexpr std::array<bool, 256> kHtmlSpecial = [] {
    std::array<bool, 256> t{};
    for (char c : {'&', '<', '>', '"', '\''}) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

// Texts up to this length are escaped through a buffer on the stack and
// appended in one piece.
constexpr size_t kShort = 64;

// Bytes that js_string copies as they are without a look at what follows:
// ASCII but control characters and those that could end a string or a
// script element. Bytes from 0x80 start UTF-8 sequences, which are checked.
constexpr std::array<bool, 256> kJsPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7f; ++c) t[c] = true;
    for (char c : {'"', '\\', '<', '>', '&', '\''}) t[static_cast<unsigned char>(c)] = false;
    return t;
}();

// Bytes that url_encode keeps as they are.
constexpr std::array<bool, 256> kUrlPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (char c : {'-', '_', '.', '~'}) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

// A backslash, "u" and four hex digits.
void put_u(char*& to, std::uint32_t cp) {
    const char buf[6] = {'\\', 'u', kHex[(cp >> 12) & 15], kHex[(cp >> 8) & 15], kHex[(cp >> 4) & 15],
                         kHex[cp & 15]};
    std::memcpy(to, buf, sizeof buf);
    to += sizeof buf;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_length(std::string_view s, size_t i, std::uint32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    cp = c & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3f);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return n;
}

// One character of js_string at s[i] that is not copied as it is, written
// at `to` (6 bytes at most); answers the bytes of s it consumed.
size_t put_js_escape(char*& to, std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        const char* two = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r"
                        : c == '\t' ? "\\t" : nullptr;
        if (two) {
            std::memcpy(to, two, 2);
            to += 2;
        } else {
            put_u(to, c);
        }
        return 1;
    }
    std::uint32_t cp = 0;
    const size_t n = utf8_length(s, i, cp);
    if (n == 0) {
        put_u(to, 0xfffd);
        return 1;
    }
    if (cp == 0x2028 || cp == 0x2029) {
        put_u(to, cp);
    } else {
        std::memcpy(to, s.data() + i, n);
        to += n;
    }
    return n;
}

bool js_plain(unsigned char c) { return kJsPlain[c]; }

// The entity of a byte that html_escape replaces.
std::string_view html_entity(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        default: return "&#39;";
    }
}

}  // namespace

void append_html(std::string& out, std::string_view s) {
    size_t i = 0;
    while (i < s.size() && !kHtmlSpecial[static_cast<unsigned char>(s[i])]) ++i;
    if (i == s.size()) {
        out.append(s);
        return;
    }
    if (s.size() <= kShort) {
        char buf[kShort * 6];
        std::memcpy(buf, s.data(), i);
        char* at = buf + i;
        for (; i < s.size(); ++i) {
            if (!kHtmlSpecial[static_cast<unsigned char>(s[i])]) {
                *at++ = s[i];
                continue;
            }
            const std::string_view e = html_entity(s[i]);
            std::memcpy(at, e.data(), e.size());
            at += e.size();
        }
        out.append(buf, at);
        return;
    }
    size_t run = 0;
    for (; i < s.size(); ++i) {
        if (!kHtmlSpecial[static_cast<unsigned char>(s[i])]) continue;
        out.append(s.data() + run, i - run);
        out += html_entity(s[i]);
        run = i + 1;
    }
    out.append(s.data() + run, s.size() - run);
}

void append_js(std::string& out, std::string_view s) {
    size_t i = 0;
    while (i < s.size() && js_plain(static_cast<unsigned char>(s[i]))) ++i;
    if (s.size() <= kShort) {
        // Quotes and text in one piece.
        char buf[kShort * 6 + 2];
        buf[0] = '"';
        std::memcpy(buf + 1, s.data(), i);
        char* at = buf + 1 + i;
        while (i < s.size()) {
            if (js_plain(static_cast<unsigned char>(s[i]))) *at++ = s[i++];
            else i += put_js_escape(at, s, i);
        }
        *at++ = '"';
        out.append(buf, at);
        return;
    }
    out += '"';
    size_t run = 0;
    while (i < s.size()) {
        if (js_plain(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        out.append(s.data() + run, i - run);
        char buf[8];
        char* at = buf;
        i += put_js_escape(at, s, i);
        out.append(buf, at);
        run = i;
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void append_url(std::string& out, std::string_view s) {
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (kUrlPlain[c]) continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        const char esc[3] = {'%', kHexUpper[c >> 4], kHexUpper[c & 15]};
        out.append(esc, 3);
    }
    out.append(s.data() + run, s.size() - run);
}

void append_css_string(std::string& out, std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (u >= 0x80 || plain || c == ' ' || c == '-' || c == '_' || c == '.') {
            out += c;
            continue;
        }
        // The blank ends the escape, so a hex digit after it stays text.
        out += '\\';
        out += kHex[u >> 4];
        out += kHex[u & 15];
        out += ' ';
    }
}

std::string html_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    append_html(out, s);
    return out;
}

std::string js_string(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    append_js(out, s);
    return out;
}

std::string url_encode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    append_url(out, s);
    return out;
}

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string url_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 &&
                   hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string css_color(std::string_view number) {
    std::optional<double> n = parse_number(number);
    if (!n || *n < 0 || *n > 0x7fffffff || *n != static_cast<double>(static_cast<long>(*n)))
        return "";
    const long v = static_cast<long>(*n);
    if (v == 536870912) return "transparent";
    if (v > 0xffffff) return "";
    std::string out = "#000000";
    for (int k = 0; k < 3; ++k) {  // red is the low byte
        const unsigned byte = static_cast<unsigned>(v >> (8 * k)) & 0xff;
        out[1 + 2 * k] = kHex[byte >> 4];
        out[2 + 2 * k] = kHex[byte & 15];
    }
    return out;
}

}  // namespace platform::dw
