// Stored passwords of USERS.USER_PASSWORD: an argon2id hash in libsodium's
// string form, which carries its own salt and cost parameters. Shared by the
// logon component, the change-password page and hdadmin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace config {

// Longest typed password accepted; longer text never hashes nor matches, so
// a posted form cannot make the server hash megabytes.
inline constexpr size_t kMaxPasswordLength = 1024;

// The stored form of as_password; nullopt for an empty or over-long
// password, or when the hash cannot be computed (out of memory).
std::optional<std::string> password_hash(std::string_view as_password);

// True when as_password matches the stored form as_stored. An empty or
// over-long typed password, and an empty or malformed stored form, never
// match. The comparison inside libsodium takes constant time.
bool password_verify(std::string_view as_password, std::string_view as_stored);

}  // namespace config

namespace platform::db {
class Transaction;
}

namespace config {

// Stores the hash of as_password as USERS.USER_PASSWORD of the user named
// as_username (letter case ignored) and commits. False with error set when
// the password is empty or too long, no such user exists, or the database
// refuses (rolled back).
bool set_user_password(platform::db::Transaction& t, std::string_view as_username, std::string_view as_password,
                       std::string* error);

}  // namespace config
