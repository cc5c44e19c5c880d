// Escaping rules of generated pages: one function per place a value lands.
#include <cstdint>
#include <cstdio>

#include "platform/dw/html.h"
#include "platform/value.h"

namespace platform::dw {

// Five characters become entities: & < > " and the single quote. That covers element text and both
// kinds of quoted attribute. Every other byte is copied as it is, multi-byte UTF-8 included. The
// reserve allows about one escape in eight bytes before the string has to grow.
std::string html_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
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

namespace {

void append_u(std::string& out, std::uint32_t cp) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    out += buf;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_length(std::string_view s, size_t i, std::uint32_t& cp) {
    // Lead bytes 0xc2..0xdf start two-byte sequences and 0xf0..0xf4 start four-byte ones. Bytes
    // 0x80..0xc1 give 0 here: these are stray continuation bytes and the overlong two-byte leads.
    // Example: "é" is C3 A9. That gives n=2 and cp=(0x03<<6)|0x29=0xE9.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    cp = c & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3f);
    }
    // Rejects any code point that a shorter sequence could have written. It also rejects values
    // past U+10FFFF and the UTF-16 surrogate range.
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return n;
}

}  // namespace

std::string js_string(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '<': case '>': case '&': case '\'': append_u(out, c); break;
                default:
                    if (c < 0x20 || c == 0x7f) append_u(out, c);
                    else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const size_t n = utf8_length(s, i, cp);
        // An invalid byte becomes U+FFFD, and only that one byte is skipped. The scan then picks
        // up again at the next byte.
        if (n == 0) {
            append_u(out, 0xfffd);
            ++i;
        } else if (cp == 0x2028 || cp == 0x2029) {
            append_u(out, cp);
            i += n;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    out += '"';
    return out;
}

std::string url_encode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Only letters, digits, '-', '_', '.' and '~' pass through. Every other byte, UTF-8 bytes
        // included, becomes %XX in uppercase: a space becomes %20 and "é" becomes %C3%A9.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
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
        // '+' stands for a space, as in form encoding. A '%' that is not followed by two hex
        // digits is copied literally.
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
    // Only whole numbers from 0 to 0x7fffffff are accepted. Anything else, including text that
    // does not parse, gives "" and no colour.
    if (!n || *n < 0 || *n > 0x7fffffff || *n != static_cast<double>(static_cast<long>(*n)))
        return "";
    const long v = static_cast<long>(*n);
    if (v == 536870912) return "transparent";
    if (v > 0xffffff) return "";
    char buf[8];
    // The lowest byte is red, the next green and the highest blue. So 255 gives "#ff0000" and
    // 16711680 gives "#0000ff".
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<unsigned>(v & 0xff),
                  static_cast<unsigned>((v >> 8) & 0xff), static_cast<unsigned>((v >> 16) & 0xff));
    return buf;
}

}  // namespace platform::dw
