// What the host reads from a request: query and form pairs, cookies, the
// time-zone offset; and the cookie headers it writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// Decoded name/value pairs in their order; lookups ignore letter case and
// take the first match.
class Pairs {
public:
    // Parses "a=1&b=2" (URL-encoded, "+" as a blank).
    static Pairs parse(std::string_view text);
    std::optional<std::string> get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// The value of cookie name in a Cookie header, or nullopt.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name);

// True when a key names a user or connection id, which only the session may
// supply ("user_id", "UserID", "conn_id", "connection_id", "connectionid").
bool is_identity_key(std::string_view key);

// The browser's time-zone offset in minutes from the "timezoneoffset"
// cookie: "0" unless it is a whole number in -1440..1440.
std::string timezone_minutes(const std::optional<std::string>& cookie);

// s with a blank for each CR and LF, which would shift the fields of an
// argument string; a key with a line end is then no key ("2\n" is not 2).
std::string one_line(std::string_view s);

// A Set-Cookie value: HttpOnly, SameSite=Lax, Path=/, Secure when asked;
// max_age < 0 leaves it a browser-session cookie, 0 deletes it.
std::string set_cookie(std::string_view name, std::string_view value, long max_age, bool secure);

// s with every byte that is not part of a valid UTF-8 sequence replaced by
// U+FFFD, so that header text can be passed on as text.
std::string utf8_or_replaced(std::string_view s);

// An IP address as bytes: IPv4 in the first 4, IPv6 in all 16. An IPv4
// address carried in IPv6 (::ffff:a.b.c.d as an IPv6 socket or proxy
// writes it, NAT64's 64:ff9b::a.b.c.d, the old ::a.b.c.d) is IPv4.
struct IpAddress {
    unsigned char bytes[16] = {};
    int family = 0;  // AF_INET or AF_INET6
};

// text as an address ("192.0.2.1", "2001:db8::1", "::ffff:192.0.2.1"; a
// zone is dropped: "fe80::1%eth0" is fe80::1), or nullopt when it is none.
std::optional<IpAddress> parse_address(std::string_view text);

// The text an address is counted under: IPv4 as itself, IPv6 as its /64
// network ("2001:db8:0:1::/64"), since one client commonly holds a whole
// /64 and picks addresses within it at will.
std::string count_key(const IpAddress& address);

// The proxies the operator trusts to name the client (--trusted-proxies):
// addresses and networks ("10.0.0.0/8", "fd00::/8"), IPv4 or IPv6.
class TrustedProxies {
public:
    // From "a,b/n,..." ("" trusts none); nullopt when an item is not an
    // address or network.
    static std::optional<TrustedProxies> parse(std::string_view list);
    bool trusts(const IpAddress& address) const;
    bool empty() const { return nets_.empty(); }

private:
    struct Net {
        IpAddress address;
        int bits;
    };
    std::vector<Net> nets_;
};

// The one header the trusted proxies write the client into
// (--forwarded-header); the other is never read, since a proxy passes on
// whatever the browser sent in it.
enum class ForwardedHeader { x_forwarded_for, forwarded };

// The header named (letter case ignored), or nullopt.
std::optional<ForwardedHeader> forwarded_header_named(std::string_view name);
std::string_view header_name(ForwardedHeader header);

// The client's address as a count key (count_key): the socket's peer, or,
// while that is a trusted proxy, the hop before it in the header (the
// "for=" of each element of Forwarded; each item of X-Forwarded-For), read
// right to left: the right-most hop that is not a trusted proxy, or the
// left-most when all are. A hop that is no address (a proxy that names
// nobody, "unknown", an obfuscated name, garbage) ends the walk: the last
// trusted address is the client. value is every line of the header joined
// with ",". A peer that is no address is taken as it stands.
std::string client_address(std::string_view peer, ForwardedHeader header, std::string_view value,
                           const TrustedProxies& trusted);

// Text safe for one log line: control characters as "?", at most 200 bytes.
std::string log_safe(std::string_view s);

}  // namespace host
