#include "host/request.h"

#include <charconv>

#include "platform/automation/variant.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace host {

namespace {

using platform::text::iequals;
using platform::text::trim_blanks;

}  // namespace

Pairs Pairs::parse(std::string_view text) {
    Pairs p;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view item = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string_view name = item.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
        p.items_.emplace_back(platform::dw::url_decode(name), platform::dw::url_decode(value));
    }
    return p;
}

std::optional<std::string> Pairs::get(std::string_view name) const {
    for (const auto& [k, v] : items_)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const size_t semi = header.find(';');
        const std::string_view item = trim_blanks(header.substr(0, semi));
        header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos && trim_blanks(item.substr(0, eq)) == name) {
            std::string_view v = trim_blanks(item.substr(eq + 1));
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    }
    return std::nullopt;
}

bool is_identity_key(std::string_view key) {
    const std::string k = platform::text::lower(trim_blanks(key));
    return k == "user_id" || k == "userid" || k == "conn_id" || k == "connection_id" || k == "connectionid";
}

std::string timezone_minutes(const std::optional<std::string>& cookie) {
    if (!cookie) return "0";
    const std::string_view s = trim_blanks(*cookie);
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < -1440 || v > 1440) return "0";
    return std::to_string(v);
}

std::string one_line(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) out += c == '\r' || c == '\n' ? ' ' : c;
    return out;
}

std::string set_cookie(std::string_view name, std::string_view value, long max_age, bool secure) {
    std::string c = std::string(name) + "=" + std::string(value) + "; Path=/; HttpOnly; SameSite=Lax";
    if (max_age >= 0) c += "; Max-Age=" + std::to_string(max_age);
    if (secure) c += "; Secure";
    return c;
}

std::string utf8_or_replaced(std::string_view s) {
    if (platform::automation::valid_utf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len > 0 && i + len <= s.size() && platform::automation::valid_utf8(s.substr(i, len))) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string log_safe(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 200)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

}  // namespace host
