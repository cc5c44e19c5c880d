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

// The proxies the operator trusts to name the client (--trusted-proxies):
// addresses and networks ("10.0.0.0/8", "fd00::/8"), IPv4 or IPv6.
class TrustedProxies {
public:
    // From "a,b/n,..." ("" trusts none); nullopt when an item is not an
    // address or network.
    static std::optional<TrustedProxies> parse(std::string_view list);
    bool trusts(std::string_view address) const;
    bool empty() const { return nets_.empty(); }

private:
    struct Net {
        unsigned char bytes[16];
        int family;
        int bits;
    };
    std::vector<Net> nets_;
};

// The client's address: the socket's peer, or, while that is a trusted
// proxy, the hop before it in Forwarded (the "for=" of each element; else
// X-Forwarded-For), read right to left: the right-most hop that is not a
// trusted proxy, or the left-most when all are. forwarded and
// x_forwarded_for are every line of their header joined with ",".
std::string client_address(std::string_view peer, std::string_view forwarded, std::string_view x_forwarded_for,
                           const TrustedProxies& trusted);

// Text safe for one log line: control characters as "?", at most 200 bytes.
std::string log_safe(std::string_view s);

}  // namespace host
