// The install's secret: 32 random bytes in a key file that every process of
// one install reads (the web host, the component libraries, hdadmin). Each
// use derives its own key from it (the host's session cookies, the
// components' context seals), so one file serves them all and no derived key
// opens another's data. There is no built-in secret.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::secret {

inline constexpr std::size_t kSecretBytes = 32;

// The key file: the environment variable HD_SECRET_FILE, default
// "helpdesk.key" in the current folder.
std::string key_file_path();

// Reads the secret from the key file, creating the file with mode 0600 and
// fresh random bytes when it does not exist (two processes starting at once
// end with one key, and none reads half of it). False, with error set, when
// the crypto library cannot start or the file cannot be read or created or
// does not hold a key (64 hex digits).
[[nodiscard]] bool read_install_secret(unsigned char (&secret)[kSecretBytes], std::string& error);

// Fills out (16 to 64 bytes) with key number id of the use named by context
// (exactly 8 characters), derived from secret; the same inputs always give
// the same key. A length outside 16..64 aborts.
void derive_key(unsigned char* out, std::size_t n, std::uint64_t id, const char (&context)[9],
                const unsigned char (&secret)[kSecretBytes]);

}  // namespace platform::secret
