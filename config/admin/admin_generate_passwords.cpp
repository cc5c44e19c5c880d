// The generated users' passwords: one argon2id hash per user, the hashes
// made on every core, since a million-call data set has a thousand users
// and one hash takes tens of milliseconds.
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/admin/admin_generate_internal.h"
#include "config/password.h"
#include "config/schema/schema_rows.h"

namespace config::gen {

// Hashes every password before writing any row, so a failed hash returns before any user is
// updated; the updates then run in key order within the caller's transaction.
bool set_passwords(platform::db::Transaction& t, long first, long last, const std::string& password,
                   std::string* error) {
    // An empty range (last below first) writes nothing and succeeds, even when the password is
    // empty.
    if (last < first) return true;
    if (password.empty() || password.size() > kMaxPasswordLength)
        return rows::fail(error, "The users' password must be 1 to " + std::to_string(kMaxPasswordLength) +
                                     " characters long.");
    // One slot per user, slot i for key first + i: keys 10..12 give three slots. A slot still
    // empty after the threads finish marks a failed hash.
    std::vector<std::optional<std::string>> stored(static_cast<size_t>(last - first + 1));
    std::atomic<size_t> next{0};
    const auto hash_some = [&] {
        // Each thread claims the next unclaimed slot from the shared counter, so each slot is
        // hashed exactly once whatever the thread count.
        for (size_t i = next++; i < stored.size(); i = next++) stored[i] = password_hash(password);
    };
    // hardware_concurrency may return 0; at least one thread is then started.
    std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
    for (std::thread& th : threads) th = std::thread(hash_some);
    for (std::thread& th : threads) th.join();
    for (size_t i = 0; i < stored.size(); ++i) {
        if (!stored[i]) return rows::fail(error, "A password could not be hashed (out of memory?).");
        const platform::db::Param values[] = {{"pw", platform::Value(*stored[i])},
                                              {"id", platform::Value(first + static_cast<long>(i))}};
        if (t.execute("UPDATE USERS SET USER_PASSWORD = :pw WHERE USER_ID = :id", values) < 0)
            return rows::fail(error, "Setting the users' passwords failed: " + t.sqlerrtext);
    }
    return true;
}

}  // namespace config::gen
