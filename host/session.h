// Signed sessions and anti-forgery tokens. The browser holds everything in
// cookies that it cannot forge: a payload and its HMAC-SHA256 under a key
// derived from the install's secret, so any number of hosts that share the
// secret serve one database without sharing anything else.
//
//   hd_session = base64url(payload) "." base64url(HMAC(key, payload))
//   hd_pre     = base64url(nonce)   "." base64url(HMAC(key, "pre|" nonce))
//   hd_csrf    = base64url(pad || pad XOR HMAC(key, "csrf|" nonce)), a fresh
//                random 32-byte pad on every answer
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// What a logon leaves in the browser's session cookie.
struct Session {
    std::string nonce;  // 16 random bytes, fresh at every logon
    int32_t user_id = 0;
    int32_t conn_id = 0;
    int32_t cust_no = 0;  // 0 for technicians
    std::string token;    // the connection row's SESSION_TOKEN (nv_webuser.of_getsessiontoken)
    std::string cust_name;
    int64_t login_time = 0;  // seconds since the epoch
    int64_t issued = 0;
};

enum class SessionCheck { ok, malformed, forged, expired };

// A browser that logged on as name before (hd_device): its attempts of that
// name are counted on its own count, not the name's (docs/web-host.md).
struct Device {
    std::string id;    // 16 random bytes, base64url: fresh at every logon
    std::string name;  // device_name of the name
    int64_t issued = 0;
};

// The name a device cookie is issued for and compared with: the typed
// name's canonical form (platform/canonical_name.h), so that a cookie
// issued for one spelling of an account serves its other spellings too.
std::string device_name(std::string_view typed);

// 16 fresh random bytes.
std::string new_nonce();
// A fresh device id: 16 random bytes as base64url.
std::string new_device_id();

class SessionKeys {
public:
    // Derives the session key from the 32-byte install secret; the context
    // seals of the components use other derived keys of the same secret.
    explicit SessionKeys(const unsigned char (&secret)[32]);
    ~SessionKeys();
    SessionKeys(const SessionKeys&) = delete;
    SessionKeys& operator=(const SessionKeys&) = delete;

    // The cookie value of s.
    std::string seal(const Session& s) const;
    // Opens a cookie value; out is set only when the answer is ok. A cookie
    // older than max_age_seconds (or dated in the future) is expired.
    SessionCheck open(std::string_view cookie, int64_t now, int64_t max_age_seconds, Session& out) const;

    // A pre-session cookie value for a new nonce.
    std::string seal_pre(std::string_view nonce) const;
    // The nonce of a pre-session cookie, or nullopt when it is not ours.
    std::optional<std::string> open_pre(std::string_view cookie) const;

    // A device cookie value; the device, when a cookie is ours and no older
    // than max_age_seconds.
    std::string seal_device(const Device& d) const;
    std::optional<Device> open_device(std::string_view cookie, int64_t now, int64_t max_age_seconds) const;

    // The anti-forgery token bound to a nonce, masked with a fresh random
    // pad on every call: a compressed page never repeats the same secret
    // bytes from one answer to the next (BREACH).
    std::string token(std::string_view nonce) const;
    // The value the forms of a session are sealed for (docs/forms.md): bound
    // to its nonce, never shown to the browser, unlike the token.
    std::string form_binding(std::string_view nonce) const;
    // True when posted, unmasked, is the token of nonce (constant-time
    // comparison).
    bool check_token(std::string_view nonce, std::string_view posted) const;

private:
    void mac(std::string_view label, std::string_view data, unsigned char (&out)[32]) const;
    unsigned char key_[32];
};

// Reads the install's secret (HD_SECRET_FILE, default "helpdesk.key"),
// creating it as the components would when it does not exist yet. False
// with error set when there is no usable secret.
bool load_install_secret(unsigned char (&secret)[32], std::string* error);

}  // namespace host
