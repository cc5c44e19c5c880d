// The per-install secret and the sealing of contexts: the payload is
// encrypted (XChaCha20) and the result authenticated with HMAC-SHA512-256
// (crypto_auth), each under its own key derived from the secret. There is no
// built-in key: without a readable or creatable key file nothing is sealed
// and every posted context is refused.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dw/html/html.h"
#include "platform/dw/html/html_internal.h"

namespace platform::dw {

namespace {

constexpr std::string_view kPrefix = "hd1.";
constexpr size_t kKeyBytes = 32;

struct Secret {
    std::mutex mu;
    bool loaded = false;
    std::string error;
    unsigned char auth[crypto_auth_KEYBYTES];
    unsigned char enc[crypto_stream_xchacha20_KEYBYTES];
};

Secret& secret() {
    static Secret s;
    return s;
}

std::string key_path() {
    const char* env = std::getenv("HD_SECRET_FILE");
    return env && *env ? env : "helpdesk.key";
}

bool read_all(int fd, std::string& out) {
    char buf[256];
    for (int i = 0; i < 64; ++i) {  // a key file is tiny; never read without end
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// Writes a fresh key to a temporary file and links it into place, so that
// two processes starting at once end with one key and nobody reads half.
bool create_key_file(const std::string& path, std::string& error) {
    unsigned char key[kKeyBytes];
    randombytes_buf(key, sizeof key);
    char hex[kKeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    sodium_memzero(key, sizeof key);
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = "cannot create the key file " + path + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    std::string text = std::string(hex) + "\n";
    sodium_memzero(hex, sizeof hex);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    sodium_memzero(text.data(), text.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced) {
        ::unlink(tmp.c_str());
        error = "cannot write the key file " + path;
        return false;
    }
    const int linked = ::link(tmp.c_str(), path.c_str());
    const int link_errno = errno;
    ::unlink(tmp.c_str());
    if (linked != 0 && link_errno != EEXIST) {
        error = "cannot create the key file " + path + ": " + std::strerror(link_errno);
        return false;
    }
    return true;  // created, or another process was first: read theirs
}

bool read_key_file(const std::string& path, unsigned char (&key)[kKeyBytes], std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (!create_key_file(path, error)) return false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error = "cannot open the key file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    const bool ok = read_all(fd, text);
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    size_t len = 0;
    const bool parsed = ok && text.size() == kKeyBytes * 2 &&
                        sodium_hex2bin(key, kKeyBytes, text.data(), text.size(), nullptr, &len,
                                       nullptr) == 0 &&
                        len == kKeyBytes;
    sodium_memzero(text.data(), text.size());
    if (!parsed) error = "the key file " + path + " does not hold a key (64 hex digits)";
    return parsed;
}

// Loads the secret under the lock; true when keys are available.
bool ensure_loaded(Secret& s, std::string* error) {
    if (!s.loaded) {
        s.error.clear();
        if (sodium_init() < 0) {
            s.error = "the crypto library cannot start";
        } else {
            unsigned char master[kKeyBytes];
            if (read_key_file(key_path(), master, s.error)) {
                crypto_kdf_derive_from_key(s.auth, sizeof s.auth, 1, "hdcontxt", master);
                crypto_kdf_derive_from_key(s.enc, sizeof s.enc, 2, "hdcontxt", master);
            }
            sodium_memzero(master, sizeof master);
        }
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
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const size_t at = out.size();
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
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (i + 1 < n ? std::uint32_t{data[i + 1]} << 8 : 0);
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        if (i + 1 < n) *p++ = kAlphabet[(v >> 6) & 63];
    }
}

namespace {

bool from_base64(std::string_view text, std::string& out) {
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

bool load_context_secret(std::string* error) {
    Secret& s = secret();
    std::lock_guard lock(s.mu);
    return ensure_loaded(s, error);
}

void reset_context_secret() {
    Secret& s = secret();
    std::lock_guard lock(s.mu);
    s.loaded = false;
    s.error.clear();
    sodium_memzero(s.auth, sizeof s.auth);
    sodium_memzero(s.enc, sizeof s.enc);
}

// Text: "hd1." base64url(nonce || ciphertext) "." base64url(mac), where the
// MAC covers the prefix and the first part as sent.
std::string seal_context(const ContextState& state) {
    Secret& s = secret();
    std::lock_guard lock(s.mu);
    if (!ensure_loaded(s, nullptr)) return "";
    std::string plain = encode_payload(state);
    std::string body(crypto_stream_xchacha20_NONCEBYTES + plain.size(), '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    randombytes_buf(b, crypto_stream_xchacha20_NONCEBYTES);
    crypto_stream_xchacha20_xor(b + crypto_stream_xchacha20_NONCEBYTES,
                                reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                b, s.enc);
    std::string text;
    text.reserve(kPrefix.size() + (body.size() + crypto_auth_BYTES) * 4 / 3 + 8);
    text += kPrefix;
    append_base64url(text, b, body.size());
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(text.data()), text.size(), s.auth);
    text += '.';
    append_base64url(text, mac, sizeof mac);
    return text;
}

bool open_context(std::string_view text, ContextState& out, std::string& error) {
    if (text.size() > kMaxContextBytes) {
        error = "the context is too large";
        return false;
    }
    if (text.substr(0, kPrefix.size()) != kPrefix) {
        error = text.empty() ? "the context is missing" : "the context is not of this version";
        return false;
    }
    const size_t dot = text.rfind('.');
    if (dot < kPrefix.size()) {
        error = "the context has no signature";
        return false;
    }
    std::string mac, body;
    if (!from_base64(text.substr(dot + 1), mac) || mac.size() != crypto_auth_BYTES ||
        !from_base64(text.substr(kPrefix.size(), dot - kPrefix.size()), body)) {
        error = "the context is malformed";
        return false;
    }
    Secret& s = secret();
    std::lock_guard lock(s.mu);
    if (!ensure_loaded(s, &error)) return false;
    const std::string_view signed_part = text.substr(0, dot);
    if (crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac.data()),
                           reinterpret_cast<const unsigned char*>(signed_part.data()),
                           signed_part.size(), s.auth) != 0) {
        error = "the context signature does not match (altered, or made by another install)";
        return false;
    }
    if (body.size() < crypto_stream_xchacha20_NONCEBYTES) {
        error = "the context is truncated";
        return false;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(body.data());
    std::string plain(body.size() - crypto_stream_xchacha20_NONCEBYTES, '\0');
    crypto_stream_xchacha20_xor(reinterpret_cast<unsigned char*>(plain.data()),
                                b + crypto_stream_xchacha20_NONCEBYTES, plain.size(), b, s.enc);
    return decode_payload(plain, out, error);
}

}  // namespace platform::dw
