/*
 * Seals sessions, pre-sessions and device records into cookie values of the form
 * base64url(payload) "." base64url(HMAC-SHA256), and opens such values again. Every open checks
 * the same things in the same order: the size, exactly one dot, that both halves decode, and the
 * MAC; only then does it parse fields and check ages. The MAC labels ("", "pre|", "device|",
 * "csrf|", "form|") keep the kinds apart, so a value sealed as one kind does not verify as
 * another. Anti-forgery tokens are masked with a fresh random pad on every call.
 */
#include "host/session.h"

#include <sodium.h>

#include <charconv>
#include <cstdlib>
#include <vector>

#include "platform/canonical_name.h"
#include "platform/install_secret.h"

namespace host {

namespace {

// s2 added the session token; an s1 cookie (no token) is malformed, so its
// holder logs on again.
constexpr std::string_view kPayloadTag = "s2";
// A longer token makes the whole session cookie malformed.
constexpr size_t kMaxToken = 64;
// Session and pre-session nonces must decode to exactly this many bytes, or the cookie is refused.
constexpr size_t kNonceBytes = 16;
constexpr size_t kMaxCookie = 4096;  // browsers keep no more

// Unpadded URL-safe base64: 16 bytes give 22 characters, 32 give 43 and 64 give 86.
std::string b64(const void* data, size_t n) {
    std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), n,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The buffer of size*3/4+3 bytes holds any decoding of text. A decode that stops before the end of
// text fails, so trailing characters are refused rather than ignored.
std::optional<std::string> unb64(std::string_view text) {
    std::string out(text.size() * 3 / 4 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

template <class T>
bool parse_int(std::string_view s, T& out) {
    // The whole string must be a number that fits T; "2147483648" fails for the int32 fields, and
    // a leading '-' is accepted.
    if (s.empty() || s.front() == '+') return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Splits at the first max_parts-1 newlines only, so the rest stays whole: with 3, "a\nb\nc\nd"
// gives "a", "b", "c\nd". Input with fewer newlines gives fewer parts, which callers check by
// count.
std::vector<std::string_view> split_lines(std::string_view s, size_t max_parts) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < max_parts) {
        const size_t nl = s.find('\n');
        if (nl == std::string_view::npos) break;
        parts.push_back(s.substr(0, nl));
        s.remove_prefix(nl + 1);
    }
    parts.push_back(s);  // the last part (the customer name) may hold anything
    return parts;
}

// A session token as the logon component issues them: printable ASCII.
bool plain_token(std::string_view t) {
    if (t.size() > kMaxToken) return false;
    for (unsigned char c : t)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

// True when posted is exactly mac, compared in constant time.
bool same_mac(const unsigned char (&mac)[32], std::string_view posted) {
    // The size is checked first because crypto_verify_32 reads exactly 32 bytes.
    return posted.size() == 32 && crypto_verify_32(mac, reinterpret_cast<const unsigned char*>(posted.data())) == 0;
}

// Splits "a.b" at its only dot.
bool split_signed(std::string_view cookie, std::string_view& body, std::string_view& sig) {
    // Base64url never contains a dot, so the single dot is the only boundary between payload and
    // MAC.
    const size_t dot = cookie.find('.');
    if (dot == std::string_view::npos || cookie.find('.', dot + 1) != std::string_view::npos) return false;
    body = cookie.substr(0, dot);
    sig = cookie.substr(dot + 1);
    return !body.empty() && !sig.empty();
}

}  // namespace

std::string new_device_id() {
    const std::string n = new_nonce();
    return b64(n.data(), n.size());
}

std::string new_nonce() {
    std::string n(kNonceBytes, '\0');
    randombytes_buf(n.data(), n.size());
    return n;
}

SessionKeys::SessionKeys(const unsigned char (&secret)[32]) {
    static_assert(crypto_kdf_KEYBYTES == 32 && crypto_auth_hmacsha256_KEYBYTES == 32);
    // Only the derived key is kept, never the secret; the destructor wipes it.
    platform::secret::derive_key(key_, sizeof key_, 1, "hdsessn1", secret);
}

SessionKeys::~SessionKeys() { sodium_memzero(key_, sizeof key_); }

// The label and data are hashed back to back with no separator between them.
void SessionKeys::mac(std::string_view label, std::string_view data, unsigned char (&out)[32]) const {
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, key_, sizeof key_);
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(label.data()), label.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    crypto_auth_hmacsha256_final(&st, out);
}

// The layout is tag, nonce, user, connection, customer number, logon time, issue time, token and
// name, one per line. The name goes last because open keeps the rest of the payload whole,
// newlines included.
std::string SessionKeys::seal(const Session& s) const {
    std::string payload(kPayloadTag);
    payload += '\n' + b64(s.nonce.data(), s.nonce.size());
    for (int64_t v : {int64_t{s.user_id}, int64_t{s.conn_id}, int64_t{s.cust_no}, s.login_time, s.issued})
        payload += '\n' + std::to_string(v);
    payload += '\n' + s.token;
    payload += '\n' + s.cust_name;
    unsigned char m[32];
    mac("", payload, m);
    return b64(payload.data(), payload.size()) + "." + b64(m, sizeof m);
}

SessionCheck SessionKeys::open(std::string_view cookie, int64_t now, int64_t max_age_seconds, Session& out) const {
    std::string_view body, sig;
    // The size is checked before any decoding work is spent.
    if (cookie.size() > kMaxCookie || !split_signed(cookie, body, sig)) return SessionCheck::malformed;
    const std::optional<std::string> payload = unb64(body);
    const std::optional<std::string> posted_mac = unb64(sig);
    if (!payload || !posted_mac) return SessionCheck::malformed;
    unsigned char m[32];
    mac("", *payload, m);
    // The MAC is verified before any field is parsed. A bad MAC is reported as forged rather than
    // malformed.
    if (!same_mac(m, *posted_mac)) return SessionCheck::forged;
    const std::vector<std::string_view> f = split_lines(*payload, 9);
    Session s;
    // With fewer than 9 parts the nonce is absent, so the check below stops at !nonce before it
    // indexes f[2] and beyond. f[0] always exists.
    std::optional<std::string> nonce = f.size() == 9 ? unb64(f[1]) : std::nullopt;
    if (f[0] != kPayloadTag || !nonce || nonce->size() != kNonceBytes || !parse_int(f[2], s.user_id) ||
        !parse_int(f[3], s.conn_id) || !parse_int(f[4], s.cust_no) || !parse_int(f[5], s.login_time) ||
        !parse_int(f[6], s.issued) || !plain_token(f[7]))
        return SessionCheck::malformed;
    constexpr int64_t kClockSlack = 300;
    // Up to 300 s in the future is allowed for clock skew between hosts. With a max age of 43200,
    // a cookie issued 43201 s ago is expired.
    if (s.issued > now + kClockSlack || now - s.issued > max_age_seconds) return SessionCheck::expired;
    s.nonce = std::move(*nonce);
    s.token = std::string(f[7]);
    s.cust_name = std::string(f[8]);
    out = std::move(s);
    return SessionCheck::ok;
}

// The body is the raw nonce itself; open_pre accepts it only when it is 16 bytes long.
std::string SessionKeys::seal_pre(std::string_view nonce) const {
    unsigned char m[32];
    mac("pre|", nonce, m);
    return b64(nonce.data(), nonce.size()) + "." + b64(m, sizeof m);
}

std::optional<std::string> SessionKeys::open_pre(std::string_view cookie) const {
    std::string_view body, sig;
    if (cookie.size() > kMaxCookie || !split_signed(cookie, body, sig)) return std::nullopt;
    std::optional<std::string> nonce = unb64(body);
    const std::optional<std::string> posted_mac = unb64(sig);
    if (!nonce || !posted_mac || nonce->size() != kNonceBytes) return std::nullopt;
    unsigned char m[32];
    mac("pre|", *nonce, m);
    if (!same_mac(m, *posted_mac)) return std::nullopt;
    return nonce;
}

std::string device_name(std::string_view typed) { return platform::text::canonical_name_key(typed); }

std::string SessionKeys::seal_device(const Device& d) const {
    const std::string payload = d.id + "\n" + std::to_string(d.issued) + "\n" + d.name;
    unsigned char m[32];
    mac("device|", payload, m);
    return b64(payload.data(), payload.size()) + "." + b64(m, sizeof m);
}

std::optional<Device> SessionKeys::open_device(std::string_view cookie, int64_t now, int64_t max_age_seconds) const {
    std::string_view body, sig;
    if (cookie.size() > kMaxCookie || !split_signed(cookie, body, sig)) return std::nullopt;
    const std::optional<std::string> payload = unb64(body);
    const std::optional<std::string> posted_mac = unb64(sig);
    if (!payload || !posted_mac) return std::nullopt;
    unsigned char m[32];
    mac("device|", *payload, m);
    if (!same_mac(m, *posted_mac)) return std::nullopt;
    const std::vector<std::string_view> f = split_lines(*payload, 3);
    Device d;
    // The id must be non-empty, and the same 300 s future slack applies. The name is returned as
    // sealed and is not compared with anything here.
    if (f.size() != 3 || f[0].empty() || !parse_int(f[1], d.issued) || now - d.issued > max_age_seconds ||
        d.issued > now + 300)
        return std::nullopt;
    d.id = std::string(f[0]);
    d.name = std::string(f[2]);
    return d;
}

// 64 bytes: a 32-byte random pad, then the pad XOR the MAC. The result encodes to 86 characters.
std::string SessionKeys::token(std::string_view nonce) const {
    unsigned char m[32];
    mac("csrf|", nonce, m);
    unsigned char masked[64];
    randombytes_buf(masked, 32);
    for (size_t i = 0; i < 32; ++i) masked[32 + i] = m[i] ^ masked[i];
    return b64(masked, sizeof masked);
}

// Unlike token, this is unmasked, so every call with one nonce gives the same value.
std::string SessionKeys::form_binding(std::string_view nonce) const {
    unsigned char m[32];
    mac("form|", nonce, m);
    return b64(m, sizeof m);
}

bool SessionKeys::check_token(std::string_view nonce, std::string_view posted) const {
    // An empty nonce never matches. Anything over 128 characters is refused before decoding, since
    // a real token is 86.
    if (nonce.empty() || posted.size() > 128) return false;
    const std::optional<std::string> bytes = unb64(posted);
    if (!bytes || bytes->size() != 64) return false;
    std::string unmasked(32, '\0');
    // XOR with the first 32 bytes removes the pad and leaves the MAC to compare.
    for (size_t i = 0; i < 32; ++i) unmasked[i] = static_cast<char>((*bytes)[32 + i] ^ (*bytes)[i]);
    unsigned char m[32];
    mac("csrf|", nonce, m);
    return same_mac(m, unmasked);
}

bool load_install_secret(unsigned char (&secret)[32], std::string* error) {
    std::string why;
    if (platform::secret::read_install_secret(secret, why)) return true;
    // error is written only when a pointer is given.
    if (error) *error = why;
    return false;
}

}  // namespace host
