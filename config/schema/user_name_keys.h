// USERS.USER_NAME_KEY: each user name's one spelling
// (platform::text::canonical_name_key), kept beside the name so that the
// logon, its counts and hdadmin find an account by "USER_NAME_KEY = :key"
// alike on both databases, whatever the column's collation would take.
//
// The key is computed here, in the program, never by a database function.
// Other programs and operators write USERS too, so a key is trusted only
// while it is known to be the name's: a trigger (both databases) clears it
// when a row is inserted or its name changes without it, the logon fills
// the missing ones before each lookup (users_missing_keys, then
// fill_user_name_keys), and a reader checks the name of every row it finds
// against the key it looked for (name_has_key). Two accounts whose names
// share one key are both found: the logon takes neither.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/transaction.h"

namespace config {

// The key's index and triggers, and every row's key computed again (run by
// create_schema after the column is added). False with error set.
[[nodiscard]] bool create_user_name_keys(platform::db::Transaction& t, std::string* error = nullptr);

// Whether some user has no key: one indexed read, the same whatever name a
// logon posts. Outside a transaction (t must hold none); nullopt when the
// database failed.
[[nodiscard]] std::optional<bool> users_missing_keys(platform::db::Transaction& t);

// Computes the keys that are missing (with all, every row's again, wrong
// ones mended), in a transaction of its own that locks those rows: a name
// changed meanwhile is read as it now stands. The rows written, or -1 when
// the database failed (rolled back; t's status tells why).
[[nodiscard]] long fill_user_name_keys(platform::db::Transaction& t, bool all = false);

// True when the stored name's key is key: a row found by a key somebody
// wrote wrong (by hand) is not the name's account.
[[nodiscard]] bool name_has_key(std::string_view stored_name, std::string_view key);

// Clears the key of user_id while it still holds key (a key found wrong),
// and commits; the next fill computes it again. False when the database
// failed.
[[nodiscard]] bool forget_user_name_key(platform::db::Transaction& t, long user_id, std::string_view key);

}  // namespace config
