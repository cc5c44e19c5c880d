// The sealing of contexts: the payload is encrypted (XChaCha20) and the
// result authenticated with HMAC-SHA512-256 (crypto_auth), each under its own
// key derived from the install's secret (platform/install_secret.h). Without
// a readable or creatable key file nothing is sealed and every posted
// context is refused.
#include <sodium.h>

#include <mutex>

#include "platform/dw/html/html.h"
#include "platform/dw/html/html_internal.h"
#include "platform/install_secret.h"

namespace platform::dw {

namespace {

constexpr std::string_view kPrefix = "hd1.";

// Process-wide key state, guarded by mu; after a failed load, error holds the reason and loaded
// stays true until reset_context_secret.
struct ContextKeys {
    std::mutex mu;
    bool loaded = false;
    std::string error;
    unsigned char auth[crypto_auth_KEYBYTES];
    unsigned char enc[crypto_stream_xchacha20_KEYBYTES];
};

// A function-local static, built on first use and shared by every thread.
ContextKeys& context_keys() {
    static ContextKeys s;
    return s;
}

// Derives the keys under the lock; true when they are available.
bool ensure_loaded(ContextKeys& s, std::string* error) {
    // Runs once per load: a failed read is cached too, so later calls fail at once without reading
    // the secret again.
    if (!s.loaded) {
        s.error.clear();
        unsigned char master[secret::kSecretBytes];
        if (secret::read_install_secret(master, s.error)) {
            // Two keys from one master secret under distinct ids, so the MAC and the cipher never
            // share a key.
            secret::derive_key(s.auth, sizeof s.auth, 1, "hdcontxt", master);
            secret::derive_key(s.enc, sizeof s.enc, 2, "hdcontxt", master);
        }
        // The master is wiped whether or not the read succeeded.
        sodium_memzero(master, sizeof master);
        s.loaded = true;
    }
    if (!s.error.empty() && error) *error = s.error;
    return s.error.empty();
}

}  // namespace

// The encoded bytes are ciphertext and a MAC, public by design, so a table
// lookup leaks nothing that sodium's constant-time encoder (several times
// slower) would protect.
void append_base64url(std::string& out, const unsigned char* data, size_t n) {
    // base64url without padding, the variant that from_base64 asks sodium to read.
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const size_t at = out.size();
    // Four characters per full group of three bytes, and one more than the leftover bytes
    // otherwise: 32 bytes give 40 + 3 = 43 characters, and 5 bytes give 4 + 3 = 7.
    out.resize(at + (n / 3) * 4 + (n % 3 ? n % 3 + 1 : 0));
    char* p = out.data() + at;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = kAlphabet[(v >> 6) & 63];
        *p++ = kAlphabet[v & 63];
    }
    if (i < n) {
        // A missing byte counts as zero; only the characters that carry input bits are written.
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (i + 1 < n ? std::uint32_t{data[i + 1]} << 8 : 0);
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        if (i + 1 < n) *p++ = kAlphabet[(v >> 6) & 63];
    }
}

namespace {

bool from_base64(std::string_view text, std::string& out) {
    // Room for three bytes per four characters plus slack, and len receives the decoded size;
    // padding or characters outside the alphabet make the call fail.
    out.assign(text.size() * 3 / 4 + 3, '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return false;
    out.resize(len);
    return true;
}

}  // namespace

// Lets a caller learn up front whether contexts can be sealed, and if not, why.
bool load_context_secret(std::string* error) {
    ContextKeys& s = context_keys();
    std::lock_guard lock(s.mu);
    return ensure_loaded(s, error);
}

// Forgets the keys and any cached failure, so the next use reads the secret again.
void reset_context_secret() {
    ContextKeys& s = context_keys();
    std::lock_guard lock(s.mu);
    s.loaded = false;
    s.error.clear();
    sodium_memzero(s.auth, sizeof s.auth);
    sodium_memzero(s.enc, sizeof s.enc);
}

// Text: "hd1." base64url(nonce || ciphertext) "." base64url(mac), where the
// MAC covers the prefix and the first part as sent.
std::string seal_context(const ContextState& state) {
    ContextKeys& s = context_keys();
    std::lock_guard lock(s.mu);
    // Without keys the context is the empty string, which open_context refuses as missing.
    if (!ensure_loaded(s, nullptr)) return "";
    std::string plain = encode_payload(state);
    std::string body(crypto_stream_xchacha20_NONCEBYTES + plain.size(), '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    // A fresh random nonce for each seal, sent ahead of the ciphertext.
    randombytes_buf(b, crypto_stream_xchacha20_NONCEBYTES);
    crypto_stream_xchacha20_xor(b + crypto_stream_xchacha20_NONCEBYTES,
                                reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                b, s.enc);
    std::string text;
    text.reserve(kPrefix.size() + (body.size() + crypto_auth_BYTES) * 4 / 3 + 8);
    text += kPrefix;
    append_base64url(text, b, body.size());
    unsigned char mac[crypto_auth_BYTES];
    // The MAC covers the text as sent, prefix included, so open_context can check it before
    // decoding anything.
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(text.data()), text.size(), s.auth);
    text += '.';
    append_base64url(text, mac, sizeof mac);
    return text;
}

bool open_context(std::string_view text, ContextState& out, std::string& error) {
    // The size limit is checked before any decoding or allocation.
    if (text.size() > kMaxContextBytes) {
        error = "the context is too large";
        return false;
    }
    if (text.substr(0, kPrefix.size()) != kPrefix) {
        error = text.empty() ? "the context is missing" : "the context is not of this version";
        return false;
    }
    // The prefix's own dot sits at position 3, so rfind always finds a dot; if the last one is
    // before position 4, no MAC part follows.
    const size_t dot = text.rfind('.');
    if (dot < kPrefix.size()) {
        error = "the context has no signature";
        return false;
    }
    std::string mac, body;
    // The MAC length must match exactly, and a base64 error in either part is reported as
    // malformed.
    if (!from_base64(text.substr(dot + 1), mac) || mac.size() != crypto_auth_BYTES ||
        !from_base64(text.substr(kPrefix.size(), dot - kPrefix.size()), body)) {
        error = "the context is malformed";
        return false;
    }
    ContextKeys& s = context_keys();
    std::lock_guard lock(s.mu);
    if (!ensure_loaded(s, &error)) return false;
    const std::string_view signed_part = text.substr(0, dot);
    // Nothing is decrypted or parsed until the MAC matches under this install's key.
    if (crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac.data()),
                           reinterpret_cast<const unsigned char*>(signed_part.data()),
                           signed_part.size(), s.auth) != 0) {
        error = "the context signature does not match (altered, or made by another install)";
        return false;
    }
    // The body must at least hold the nonce that opens it.
    if (body.size() < crypto_stream_xchacha20_NONCEBYTES) {
        error = "the context is truncated";
        return false;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(body.data());
    std::string plain(body.size() - crypto_stream_xchacha20_NONCEBYTES, '\0');
    // XChaCha20 is a stream cipher, so decryption is the same XOR, using the nonce taken from the
    // start of the body.
    crypto_stream_xchacha20_xor(reinterpret_cast<unsigned char*>(plain.data()),
                                b + crypto_stream_xchacha20_NONCEBYTES, plain.size(), b, s.enc);
    return decode_payload(plain, out, error);
}

}  // namespace platform::dw
