// Stored passwords of USERS.USER_PASSWORD: an argon2id hash in libsodium's
// string form, which carries its own salt and cost parameters. Shared by the
// logon component, the change-password page and hdadmin.
//
// At most one hash per core runs at a time in each copy of this library;
// more wait for a free place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// Longest typed password accepted, in bytes: the web logon's limit, so that
// no password can be stored that the logon form would refuse. Longer text
// never hashes nor matches, so a posted form cannot make the server hash
// megabytes.
inline constexpr size_t kMaxPasswordLength = 128;

// The cost of a new hash: tressa.ini [Logon] HashMemoryMiB and HashPasses.
// The default is OWASP's argon2id minimum. Stored forms carry the cost they
// were made with, so a changed setting applies to new passwords and every
// stored one keeps verifying.
struct HashCost {
    unsigned memory_mib = 19;
    unsigned passes = 2;
};

// The cost the two setting texts name; a text that is not a whole number in
// range (memory 8..4096 MiB, passes 1..16) keeps that part's default.
HashCost parse_hash_cost(std::string_view memory_mib, std::string_view passes);

// The install's setting, from tressa.ini of the install folder.
HashCost hash_cost_setting();

// The stored form of as_password, at cost (default: the install's
// setting); nullopt for an empty or over-long password, or when the hash
// cannot be computed (out of memory).
std::optional<std::string> password_hash(std::string_view as_password);
std::optional<std::string> password_hash(std::string_view as_password, HashCost cost);

// True when as_password matches the stored form as_stored. An empty or
// over-long typed password, and an empty or malformed stored form, never
// match; a malformed stored form still costs a hash of the setting's cost.
// The comparison inside libsodium takes constant time.
bool password_verify(std::string_view as_password, std::string_view as_stored);

// The work of one verification at the setting's cost, against a stored
// form that matches no password (the decoy: made once per cost, never
// stored): a name without an account, or without a stored form, costs what
// a known one does, so answers do not tell which names exist.
void password_verify_nothing(std::string_view as_password);

// Makes the decoy of the setting's cost now, so that no logon pays for
// making it (the host calls it before it serves).
void prepare_password_decoy();

// The stored form of as_password anew at the setting's cost when
// as_stored (which as_password was found to match) was made at another
// cost, so that every account's check comes to cost what the decoy's
// does; nullopt when it needs none or cannot be made.
[[nodiscard]] std::optional<std::string> password_rehash(std::string_view as_password,
                                                        std::string_view as_stored);

// Verifications hashed so far by this copy of the library, and the most
// hashes it ever ran at once (for tests).
uint64_t password_verifications();
unsigned password_hashes_at_once();

}  // namespace config

namespace platform::db {
class Transaction;
}

namespace config {

// Stores the hash of as_password as USERS.USER_PASSWORD of the user
// as_username finds (by its key, as the logon finds it:
// config/schema/user_name_keys.h) and commits; stored_name receives the
// name as the account holds it. False with error set when the password is
// empty or too long, no user or two users have the name's key, or the
// database refuses (rolled back).
bool set_user_password(platform::db::Transaction& t, std::string_view as_username, std::string_view as_password,
                       std::string* error, std::string* stored_name = nullptr);

}  // namespace config
