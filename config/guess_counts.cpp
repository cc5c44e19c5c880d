// Guess counts as rows: locked, read, changed by the rules, written back.
// Every transaction locks its rows in key order (an address's before a
// name's, the purge in order of its own), so hosts never wait on each other
// crosswise.
#include "config/guess_counts.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/text.h"

namespace config {

namespace {

using platform::GuessCount;
using platform::Value;
using platform::db::Param;
using platform::db::Transaction;
using platform::db::Want;

// A count's row, so that there is one to lock; an existing one is kept.
constexpr std::string_view kEnsure =
    "INSERT INTO GUESS_COUNTS (GUESS_KEY, FAILURES, CHECKING, CHECK_STARTED, LAST_FAILURE, BLOCKED_UNTIL, "
    "KEEP_UNTIL) VALUES (:key, 0, 0, 0, 0, 0, 0) ON CONFLICT DO NOTHING";
constexpr std::string_view kReadLocked =
    "SELECT FAILURES, CHECKING, CHECK_STARTED, LAST_FAILURE, BLOCKED_UNTIL FROM GUESS_COUNTS "
    "WHERE GUESS_KEY = :key FOR UPDATE";
constexpr std::string_view kRead =
    "SELECT FAILURES, CHECKING, CHECK_STARTED, LAST_FAILURE, BLOCKED_UNTIL FROM GUESS_COUNTS "
    "WHERE GUESS_KEY = :key";
constexpr std::string_view kWrite =
    "UPDATE GUESS_COUNTS SET FAILURES = :failures, CHECKING = :checking, CHECK_STARTED = :started, "
    "LAST_FAILURE = :last, BLOCKED_UNTIL = :blocked, KEEP_UNTIL = :keep WHERE GUESS_KEY = :key";
constexpr std::string_view kForget = "DELETE FROM GUESS_COUNTS WHERE GUESS_KEY = :key";
constexpr std::string_view kPurge =
    "DELETE FROM GUESS_COUNTS WHERE GUESS_KEY IN (SELECT GUESS_KEY FROM GUESS_COUNTS WHERE KEEP_UNTIL < :now "
    "ORDER BY GUESS_KEY FOR UPDATE)";

// The keys of an attempt, in locking order: the address's, then the name's
// (without regard to ASCII case).
std::vector<std::string> keys_of(guess_counter counter, std::string_view name, std::string_view address) {
    const std::string prefix = counter == guess_counter::logon ? "logon:" : "password:";
    std::vector<std::string> keys;
    if (!address.empty()) keys.push_back(prefix + "a:" + std::string(address));
    if (!name.empty()) keys.push_back(prefix + "n:" + platform::text::lower(name));
    return keys;
}

int64_t whole(const Value& v) { return v.kind() == platform::Kind::Number ? std::llround(v.num()) : 0; }

// One count as its transaction holds it.
struct Held {
    std::string key;
    GuessCount count;
    GuessCount read;
    bool inserted = false;
};

// The key's count, its row created when missing and, with lock, locked
// until the transaction ends.
bool read_count(Transaction& t, Held& h, bool lock) {
    const Param key[] = {{"key", Value(h.key)}};
    if (lock) {
        const long rc = t.execute(kEnsure, key);
        if (rc < 0) return false;
        h.inserted = rc == 0 && t.sqlnrows > 0;
    }
    std::vector<Value> row(5);
    const Want wants[] = {Want::Number, Want::Number, Want::Number, Want::Number, Want::Number};
    const long rc = t.select_into(lock ? kReadLocked : kRead, key, row, wants);
    if (rc < 0) return false;
    if (rc == 0)
        h.count = {static_cast<int>(whole(row[0])), static_cast<int>(whole(row[1])), whole(row[2]), whole(row[3]),
                   whole(row[4])};
    h.read = h.count;
    return true;
}

// Writes a changed count back, or deletes it once it no longer matters.
bool write_count(Transaction& t, const Held& h, const platform::ThrottleLimits& limits, int64_t now) {
    if (!h.inserted && h.count == h.read) return true;
    const int64_t keep = platform::keep_until(h.count, limits);
    if (keep <= now) {
        const Param key[] = {{"key", Value(h.key)}};
        return t.execute(kForget, key) >= 0;
    }
    const GuessCount& c = h.count;
    const Param values[] = {{"failures", Value(c.failures)},
                            {"checking", Value(c.checking)},
                            {"started", Value(static_cast<long long>(c.check_started))},
                            {"last", Value(static_cast<long long>(c.last_failure))},
                            {"blocked", Value(static_cast<long long>(c.blocked_until))},
                            {"keep", Value(static_cast<long long>(keep))},
                            {"key", Value(h.key)}};
    return t.execute(kWrite, values) >= 0;
}

// Runs change on the attempt's counts, held in a transaction of its own.
template <class Change>
bool in_own_transaction(Transaction& t, const std::vector<std::string>& keys, const platform::ThrottleLimits& limits,
                        int64_t now, Change change) {
    if (t.dbhandle() == 0 || t.in_transaction() || t.begin() < 0) return false;
    std::vector<Held> held;
    for (const std::string& key : keys) {
        held.push_back({key, {}, {}, false});
        if (!read_count(t, held.back(), true)) {
            (void)t.rollback();
            return false;
        }
    }
    change(held);
    for (const Held& h : held) {
        if (!write_count(t, h, limits, now)) {
            (void)t.rollback();
            return false;
        }
    }
    return t.commit() >= 0;
}

}  // namespace

std::optional<platform::GuessAdmission> begin_guess(Transaction& t, guess_counter counter, std::string_view name,
                                                    std::string_view address, const platform::ThrottleLimits& limits,
                                                    int64_t now) {
    platform::GuessAdmission admission{true, 0};
    const bool done = in_own_transaction(t, keys_of(counter, name, address), limits, now, [&](std::vector<Held>& held) {
        std::vector<GuessCount*> counts;
        for (Held& h : held) counts.push_back(&h.count);
        admission = platform::admit_guess(counts, limits, now);
    });
    if (!done) return std::nullopt;
    return admission;
}

bool settle_guess(Transaction& t, guess_counter counter, std::string_view name, std::string_view address,
                  guess_outcome outcome, const platform::ThrottleLimits& limits, int64_t now) {
    const std::vector<std::string> keys = keys_of(counter, name, address);
    const bool done = in_own_transaction(t, keys, limits, now, [&](std::vector<Held>& held) {
        for (Held& h : held) {
            if (outcome == guess_outcome::failed) platform::count_failure(h.count, limits, now);
            else if (outcome == guess_outcome::succeeded && h.key == keys.back() && !name.empty())
                platform::forgive(h.count);
            else platform::give_place_back(h.count);
        }
    });
    if (!done) return false;
    // Best effort, in a statement of its own: a row left over goes with the next.
    if (outcome == guess_outcome::failed) (void)purge_guess_counts(t, now);
    return true;
}

bool purge_guess_counts(Transaction& t, int64_t now) {
    const Param at[] = {{"now", Value(static_cast<long long>(now))}};
    return t.execute(kPurge, at) >= 0;
}

std::optional<int64_t> guess_wait(Transaction& t, guess_counter counter, std::string_view name,
                                  std::string_view address, int64_t now) {
    int64_t wait = 0;
    for (const std::string& key : keys_of(counter, name, address)) {
        Held h{key, {}, {}, false};
        if (!read_count(t, h, false)) return std::nullopt;
        wait = std::max(wait, platform::guess_wait(h.count, now));
    }
    return wait;
}

// An empty name is not counted.
std::optional<int64_t> hold_guess_count(Transaction& t, guess_counter counter, std::string_view name, int64_t now) {
    int64_t wait = 0;
    for (const std::string& key : keys_of(counter, name, "")) {
        Held h{key, {}, {}, false};
        if (!read_count(t, h, true)) return std::nullopt;
        wait = platform::guess_wait(h.count, now);
    }
    return wait;
}

bool count_held_failure(Transaction& t, guess_counter counter, std::string_view name,
                        const platform::ThrottleLimits& limits, int64_t now) {
    for (const std::string& key : keys_of(counter, name, "")) {
        Held h{key, {}, {}, false};
        if (!read_count(t, h, true)) return false;
        platform::count_failure(h.count, limits, now);
        if (!write_count(t, h, limits, now)) return false;
    }
    return true;
}

bool forgive_held(Transaction& t, guess_counter counter, std::string_view name) {
    for (const std::string& key : keys_of(counter, name, "")) {
        const Param p[] = {{"key", Value(key)}};
        if (t.execute(kForget, p) < 0) return false;
    }
    return true;
}

}  // namespace config
