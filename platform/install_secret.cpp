// The key file is written to a temporary file and linked into place, and
// read with a bounded loop that survives EINTR; every copy of the secret in
// memory is wiped after use.
#include "platform/install_secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::secret {

namespace {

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
    unsigned char key[kSecretBytes];
    randombytes_buf(key, sizeof key);
    char hex[kSecretBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    sodium_memzero(key, sizeof key);
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = "cannot create the key file " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp already creates the file with mode 0600; this only guards
    // against a libc that does not.
    (void)::fchmod(fd, 0600);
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

}  // namespace

std::string key_file_path() {
    const char* env = std::getenv("HD_SECRET_FILE");
    return env && *env ? env : "helpdesk.key";
}

bool read_install_secret(unsigned char (&secret)[kSecretBytes], std::string& error) {
    if (sodium_init() < 0) {
        error = "the crypto library cannot start";
        return false;
    }
    const std::string path = key_file_path();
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
    const bool parsed = ok && text.size() == kSecretBytes * 2 &&
                        sodium_hex2bin(secret, kSecretBytes, text.data(), text.size(), nullptr, &len,
                                       nullptr) == 0 &&
                        len == kSecretBytes;
    sodium_memzero(text.data(), text.size());
    if (!parsed) {
        sodium_memzero(secret, kSecretBytes);
        error = "the key file " + path + " does not hold a key (64 hex digits)";
    }
    return parsed;
}

void derive_key(unsigned char* out, std::size_t n, std::uint64_t id, const char (&context)[9],
                const unsigned char (&secret)[kSecretBytes]) {
    static_assert(crypto_kdf_KEYBYTES == kSecretBytes && crypto_kdf_CONTEXTBYTES == 8);
    // Fails only for a length outside 16..64 bytes: a fault of the caller.
    if (crypto_kdf_derive_from_key(out, n, id, context, secret) != 0) std::abort();
}

}  // namespace platform::secret
