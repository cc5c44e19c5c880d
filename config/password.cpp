// argon2id through libsodium's string API (crypto_pwhash_str*).
#include "config/password.h"

#include <sodium.h>

#include "platform/db/transaction.h"

namespace config {

namespace {

bool sodium_ready() {
    // sodium_init is thread-safe and answers 1 once already initialised.
    return sodium_init() >= 0;
}

bool usable(std::string_view as_password) {
    return !as_password.empty() && as_password.size() <= kMaxPasswordLength;
}

}  // namespace

std::optional<std::string> password_hash(std::string_view as_password) {
    if (!usable(as_password) || !sodium_ready()) return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, as_password.data(), as_password.size(),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(out);
}

bool password_verify(std::string_view as_password, std::string_view as_stored) {
    if (!usable(as_password) || as_stored.empty() || !sodium_ready()) return false;
    // The library wants a terminated string that fits its buffer size.
    if (as_stored.size() >= crypto_pwhash_STRBYTES) return false;
    char stored[crypto_pwhash_STRBYTES] = {};
    as_stored.copy(stored, as_stored.size());
    if (std::string_view(stored).size() != as_stored.size()) return false;  // embedded NUL
    return crypto_pwhash_str_verify(stored, as_password.data(), as_password.size()) == 0;
}

}  // namespace config

namespace config {

bool set_user_password(platform::db::Transaction& t, std::string_view as_username, std::string_view as_password,
                       std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (as_password.empty()) return fail("the password is empty");
    if (as_password.size() > kMaxPasswordLength) return fail("the password is too long");
    std::optional<std::string> stored = password_hash(as_password);
    if (!stored) return fail("the password could not be hashed");
    const platform::db::Param values[] = {{"pw", platform::Value(*stored)},
                                          {"name", platform::Value(std::string(as_username))}};
    const long rc = t.execute("UPDATE USERS SET USER_PASSWORD = :pw WHERE USER_NAME = :name", values);
    // After a failed update the refusal is reported; its rollback's own
    // result adds nothing.
    if (rc == 100) {
        (void)t.rollback();
        return fail("no user is named \"" + std::string(as_username) + "\"");
    }
    if (rc != 0) {
        std::string why = "the database refused the password: " + t.sqlerrtext;
        (void)t.rollback();
        return fail(std::move(why));
    }
    if (t.commit() != 0) return fail("the database refused the password: " + t.sqlerrtext);
    return true;
}

}  // namespace config
