/*
 * Parses what a request brings and shapes what the host sends or logs. It resolves the client
 * address behind configured proxies into a counting key, an IPv4 address or an IPv6 /64. It also
 * parses query strings and cookies, checks the time-zone cookie, and builds Set-Cookie values.
 * Finally, it forces text into valid UTF-8 or into a single printable log line. client_address
 * uses parse_address, TrustedProxies and hops_of, which uses bare_hop, and every address it
 * returns after parsing goes through count_key.
 */
#include "host/request.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "platform/automation/variant.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"

namespace host {

namespace {

using platform::text::iequals;
using platform::text::trim_blanks;

// A hop as proxies write it, without quotes, brackets and port:
// "\"[2001:db8::1]:4711\"" is 2001:db8::1, "192.0.2.1:80" is 192.0.2.1; an
// IPv6 address without brackets stands whole.
std::string_view bare_hop(std::string_view hop) {
    hop = trim_blanks(hop);
    if (hop.size() >= 2 && hop.front() == '"' && hop.back() == '"') hop = trim_blanks(hop.substr(1, hop.size() - 2));
    if (hop.starts_with('[')) {
        const size_t close = hop.find(']');
        // An opening bracket without a closing one gives an empty hop, which parse_address then
        // rejects.
        if (close == std::string_view::npos) return {};
        const std::string_view after = hop.substr(close + 1);
        // After the closing bracket only a ":port" part may follow; anything else rejects the hop.
        if (!after.empty() && !after.starts_with(':')) return {};
        return hop.substr(1, close - 1);
    }
    // Exactly one colon means host:port. Two or more means a bare IPv6 address, which is left
    // whole.
    const size_t colon = hop.find(':');
    if (colon != std::string_view::npos && hop.find(':', colon + 1) == std::string_view::npos)
        hop = hop.substr(0, colon);
    return hop;
}

// The hops of the header, left to right, as written.
std::vector<std::string_view> hops_of(ForwardedHeader header, std::string_view value) {
    // Hops keep their positions. A Forwarded element without a usable for= still adds an empty
    // hop, which later stops the walk in client_address.
    std::vector<std::string_view> hops;
    while (!value.empty()) {
        const size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (header == ForwardedHeader::x_forwarded_for) {
            hops.push_back(bare_hop(item));
            continue;
        }
        std::string_view hop;
        while (!item.empty()) {
            const size_t semi = item.find(';');
            const std::string_view pair = trim_blanks(item.substr(0, semi));
            item = semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1);
            // The size check skips an empty "for=". If an element has several for= pairs, the last
            // one wins.
            if (pair.size() > 4 && iequals(pair.substr(0, 4), "for=")) hop = bare_hop(pair.substr(4));
        }
        hops.push_back(hop);
    }
    return hops;
}

}  // namespace

// Returns IPv4 for dotted text and for IPv4 carried inside IPv6, otherwise IPv6. Any text that
// cannot be parsed gives nullopt.
std::optional<IpAddress> parse_address(std::string_view text) {
    // A zone (fe80::1%eth0) names the sender's interface, not another host.
    if (const size_t zone = text.find('%'); zone != std::string_view::npos) {
        const std::string_view name = text.substr(zone + 1);
        const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        });
        // A zone is accepted only on text holding a colon and only with a plain name. It is then
        // dropped, so fe80::1%eth0 parses as fe80::1.
        if (!plain || text.substr(0, zone).find(':') == std::string_view::npos) return std::nullopt;
        text = text.substr(0, zone);
    }
    // inet_pton needs a terminated string; no address is longer than this.
    char s[INET6_ADDRSTRLEN];
    if (text.empty() || text.size() >= sizeof s) return std::nullopt;
    std::memcpy(s, text.data(), text.size());
    s[text.size()] = '\0';
    IpAddress a;
    // IPv4 is tried first; only text that fails as IPv4 is tried as IPv6.
    if (::inet_pton(AF_INET, s, a.bytes) == 1) {
        a.family = AF_INET;
        return a;
    }
    if (::inet_pton(AF_INET6, s, a.bytes) != 1) return std::nullopt;
    a.family = AF_INET6;
    // IPv4 carried in IPv6: mapped (::ffff:a.b.c.d), NAT64's well-known
    // prefix (64:ff9b::/96), and the old compatible form (::a.b.c.d, but
    // not ::1 or ::, which are IPv6's own).
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static constexpr unsigned char kNat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    static constexpr unsigned char kZero[12] = {};
    if (std::memcmp(a.bytes, kMapped, sizeof kMapped) == 0 || std::memcmp(a.bytes, kNat64, sizeof kNat64) == 0 ||
        (std::memcmp(a.bytes, kZero, sizeof kZero) == 0 && a.bytes[12] != 0)) {
        // The embedded four bytes move to the front and the rest is zeroed, so the value compares
        // equal to the same address sent as plain IPv4.
        std::memmove(a.bytes, a.bytes + 12, 4);
        std::memset(a.bytes + 4, 0, 12);
        a.family = AF_INET;
    }
    return a;
}

// Every IPv6 address in one /64 shares a key. For example, 2001:db8::1 and 2001:db8::ff both give
// "2001:db8::/64".
std::string count_key(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.family == AF_INET) {
        ::inet_ntop(AF_INET, address.bytes, text, sizeof text);
        return text;
    }
    unsigned char network[16] = {};
    std::memcpy(network, address.bytes, 8);
    ::inet_ntop(AF_INET6, network, text, sizeof text);
    return std::string(text) + "/64";
}

// Parses a comma list of "address[/bits]". Any bad item, including an empty one between commas,
// rejects the whole list. An empty list trusts no one.
std::optional<TrustedProxies> TrustedProxies::parse(std::string_view list) {
    TrustedProxies t;
    while (!trim_blanks(list).empty()) {
        const size_t comma = list.find(',');
        const std::string_view item = trim_blanks(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const size_t slash = item.find('/');
        const std::string_view text = item.substr(0, slash);
        const std::optional<IpAddress> a = parse_address(text);
        if (!a) return std::nullopt;
        // An IPv4 network written as mapped IPv6 counts its bits from the
        // IPv4 part, as the addresses it is compared with are IPv4.
        const bool mapped = a->family == AF_INET && text.find(':') != std::string_view::npos;
        // Without a "/bits" part an item covers one address: 32 bits for IPv4 and 128 for IPv6.
        const int most = mapped ? 128 : a->family == AF_INET ? 32 : 128;
        Net n{*a, most};
        if (slash != std::string_view::npos) {
            const std::string_view bits = item.substr(slash + 1);
            const auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), n.bits);
            if (ec != std::errc() || end != bits.data() + bits.size() || n.bits < 0 || n.bits > most ||
                (mapped && n.bits < 96))
                return std::nullopt;
        }
        if (mapped) n.bits -= 96;
        t.nets_.push_back(n);
    }
    return t;
}

// Example: 20 bits gives whole 2 and part 4. Two bytes must match, then the top four bits of the
// third byte under the mask 0xf0.
bool TrustedProxies::trusts(const IpAddress& address) const {
    for (const Net& n : nets_) {
        if (n.address.family != address.family) continue;
        const int whole = n.bits / 8, part = n.bits % 8;
        if (std::memcmp(address.bytes, n.address.bytes, static_cast<size_t>(whole)) != 0) continue;
        const unsigned mask = (0xffu << (8 - part)) & 0xffu;
        // When part is 0 the next byte is never read, so a full-length net never indexes past the
        // 16 address bytes.
        if (part == 0 || ((address.bytes[whole] ^ n.address.bytes[whole]) & mask) == 0) return true;
    }
    return false;
}

std::optional<ForwardedHeader> forwarded_header_named(std::string_view name) {
    if (iequals(name, "X-Forwarded-For")) return ForwardedHeader::x_forwarded_for;
    if (iequals(name, "Forwarded")) return ForwardedHeader::forwarded;
    return std::nullopt;
}

std::string_view header_name(ForwardedHeader header) {
    return header == ForwardedHeader::forwarded ? "Forwarded" : "X-Forwarded-For";
}

// A peer that cannot be parsed is returned as it came, not as a count key.
std::string client_address(std::string_view peer, ForwardedHeader header, std::string_view value,
                           const TrustedProxies& trusted) {
    std::optional<IpAddress> client = parse_address(peer);
    if (!client) return std::string(peer);
    // Only a trusted peer's header is read. Hops are walked from the right: each one becomes the
    // client, and the walk stops at the first untrusted hop. If every hop is trusted, the leftmost
    // one is the client.
    if (trusted.trusts(*client)) {
        const std::vector<std::string_view> hops = hops_of(header, value);
        for (size_t i = hops.size(); i > 0; --i) {
            const std::optional<IpAddress> hop = parse_address(hops[i - 1]);
            if (!hop) break;  // no address: the proxy that passed it on is the client
            client = hop;
            if (!trusted.trusts(*client)) break;
        }
    }
    return count_key(*client);
}

// Splits on '&' and skips empty items. A name without '=' gets an empty value. Both parts are
// URL-decoded, and duplicates are kept in order.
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

// Returns the first match, ignoring letter case, so a repeated key yields its first value.
std::optional<std::string> Pairs::get(std::string_view name) const {
    for (const auto& [k, v] : items_)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

// Names are compared exactly, and the first match wins. One pair of surrounding quotes is removed
// from the value.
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
    // Matching ignores letter case and surrounding blanks, so " User_ID " counts.
    const std::string k = platform::text::lower(trim_blanks(key));
    return k == "user_id" || k == "userid" || k == "conn_id" || k == "connection_id" || k == "connectionid";
}

std::string timezone_minutes(const std::optional<std::string>& cookie) {
    if (!cookie) return "0";
    const std::string_view s = trim_blanks(*cookie);
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A missing, non-numeric or partly numeric value, or one outside ±1440, gives "0". "+60" also
    // gives "0", since from_chars takes no plus sign.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < -1440 || v > 1440) return "0";
    return std::to_string(v);
}

std::string one_line(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Each CR or LF becomes one space, so the length never changes.
    for (char c : s) out += c == '\r' || c == '\n' ? ' ' : c;
    return out;
}

std::string set_cookie(std::string_view name, std::string_view value, long max_age, bool secure) {
    std::string c = std::string(name) + "=" + std::string(value) + "; Path=/; HttpOnly; SameSite=Lax";
    // A negative max_age leaves Max-Age out, which makes a session cookie. The value is written
    // without any encoding.
    if (max_age >= 0) c += "; Max-Age=" + std::to_string(max_age);
    if (secure) c += "; Secure";
    return c;
}

// Input that is already valid is returned unchanged. Otherwise each byte that does not start a
// valid sequence becomes U+FFFD. For example, "a\xC3(" gives "a", U+FFFD, "(".
std::string utf8_or_replaced(std::string_view s) {
    if (platform::automation::valid_utf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte decides the sequence length. A continuation byte or 0xF8 and above gives
        // 0, which is replaced.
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
    // Keeps at most the first 200 bytes. Control bytes and DEL become '?', while bytes of 0x80 and
    // above pass unchanged.
    for (char c : s.substr(0, 200)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

}  // namespace host
