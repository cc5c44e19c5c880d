// Password guesses counted in the database (GUESS_COUNTS), where every host
// sees them: the web logon's per account and per client address, the
// change-password page's per account. A name's count is kept under the
// name's one spelling (platform/canonical_name.h), the key by which the
// logon finds the account (config/schema/user_name_keys.h): every spelling
// of an account counts on its count, and a name counts alike whether or
// not it has an account, without reading USERS. The rules are those of
// platform/guess_throttle.h; each count is a row, read under a row lock and
// written back in the same transaction, so guesses sent at once to any
// number of hosts are counted one after another and none is lost. A count
// is deleted once it no longer matters (a failure deletes every such row).
// Without the database nothing is checked: the callers refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/guess_throttle.h"

namespace platform::db {
class Transaction;
}

namespace config {

// Whose counts: each keeps rows of its own.
enum class guess_counter { logon, password };

// How a begun attempt settles.
enum class guess_outcome { withdrawn, failed, succeeded };

// Whose place an attempt being checked takes: a host (its machine, address
// and port) in one run (a fresh id at each start). A host that starts again
// drops the places of its earlier runs (release_guess_places), never those
// of another host; a run that stopped for good counts its places until two
// minutes after it last took one (platform::kStaleAttemptMs), however busy
// the count stays meanwhile.
struct GuessRun {
    std::string_view host;
    std::string_view run;
};

// The limits of a name's count (and of a known device's), and of an
// address's, which many people may share.
struct GuessLimits {
    GuessLimits(const platform::ThrottleLimits& both) : name(both), address(both) {}  // NOLINT: one for all
    GuessLimits(const platform::ThrottleLimits& n, const platform::ThrottleLimits& a) : name(n), address(a) {}
    platform::ThrottleLimits name, address;
};

// Begins an attempt of name from address (an empty one is not counted), in
// a transaction of its own that it commits: the admission, or nullopt when
// the database failed (t's status tells why; nothing was counted). An
// attempt from a known device (a device id the host vouches for) is counted
// on that device's count alone. t must not hold a transaction.
std::optional<platform::GuessAdmission> begin_guess(platform::db::Transaction& t, guess_counter counter,
                                                    std::string_view name, std::string_view address,
                                                    const GuessLimits& limits, int64_t now,
                                                    std::string_view device = {}, const GuessRun& run = {});

// Settles an attempt begun with begin_guess, in a transaction of its own (a
// failure counts also when no attempt was begun). A success forgets the
// name's (or device's) failures, not the address's. False when the
// database failed.
bool settle_guess(platform::db::Transaction& t, guess_counter counter, std::string_view name,
                  std::string_view address, guess_outcome outcome, const GuessLimits& limits, int64_t now,
                  std::string_view device = {}, const GuessRun& run = {});

// Lets go of every place of run.host's other runs, as a host does when it
// starts again: they can no longer settle. False when the database failed.
bool release_guess_places(platform::db::Transaction& t, const GuessRun& run);

// How long an attempt of name from address must still wait (0: none), as
// the counts stand; nullopt when the database failed.
std::optional<int64_t> guess_wait(platform::db::Transaction& t, guess_counter counter, std::string_view name,
                                  std::string_view address, int64_t now);

// A check inside the caller's open transaction: the name's count is read
// and locked until that transaction ends, so that checks of one name never
// overlap, on any host. The wait as guess_wait gives it; nullopt when the
// database failed.
std::optional<int64_t> hold_guess_count(platform::db::Transaction& t, guess_counter counter, std::string_view name,
                                        int64_t now);
// In the same transaction, after hold_guess_count: the name's failures
// forgotten. False when the database failed.
bool forgive_held(platform::db::Transaction& t, guess_counter counter, std::string_view name);

// Deletes every count and place that no longer matters, each a statement
// of its own (t must not hold a transaction); settle_guess does so after a
// failure.
// False when the database failed.
bool purge_guess_counts(platform::db::Transaction& t, int64_t now);

}  // namespace config
