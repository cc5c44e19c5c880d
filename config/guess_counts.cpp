// Guess counts as rows: locked, read, changed by the rules, written back.
// Every transaction locks its rows in key order (an address's before a
// name's, the purge and the release in order of their own), so hosts never
// wait on each other crosswise.
#include "config/guess_counts.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/canonical_name.h"
#include "platform/db/transaction.h"

namespace config {

namespace {

using platform::GuessCount;
using platform::Value;
using platform::db::Param;
using platform::db::Transaction;
using platform::db::Want;

// A count's row, so that there is one to lock: an existing one is locked
// by the no-op update, so that nobody deletes it before it is read.
constexpr std::string_view kEnsure =
    "INSERT INTO GUESS_COUNTS (GUESS_KEY, FAILURES, LAST_FAILURE, BLOCKED_UNTIL, KEEP_UNTIL) VALUES (:key, 0, 0, "
    "0, 0) ON CONFLICT (GUESS_KEY) DO UPDATE SET KEEP_UNTIL = GUESS_COUNTS.KEEP_UNTIL";
constexpr std::string_view kReadLocked =
    "SELECT FAILURES, LAST_FAILURE, BLOCKED_UNTIL, KEEP_UNTIL FROM GUESS_COUNTS WHERE GUESS_KEY = :key FOR UPDATE";
constexpr std::string_view kRead =
    "SELECT FAILURES, LAST_FAILURE, BLOCKED_UNTIL, KEEP_UNTIL FROM GUESS_COUNTS WHERE GUESS_KEY = :key";
constexpr std::string_view kWrite =
    "UPDATE GUESS_COUNTS SET FAILURES = :failures, LAST_FAILURE = :last, BLOCKED_UNTIL = :blocked, KEEP_UNTIL = "
    ":keep WHERE GUESS_KEY = :key";
// Attempts being checked: a row per count and run (GUESS_PLACES), read and
// changed only under the count's row lock. A run's places count until two
// minutes after it last took one there.
constexpr std::string_view kPlacesRead =
    "SELECT SUM(PLACES), MAX(TAKEN) FROM GUESS_PLACES WHERE GUESS_KEY = :key AND PLACES > 0 AND TAKEN >= :fresh";
constexpr std::string_view kPlaceTake =
    "INSERT INTO GUESS_PLACES (GUESS_KEY, RUN_ID, HOST_NAME, PLACES, TAKEN) VALUES (:key, :run, :host, 1, :now) "
    "ON CONFLICT (GUESS_KEY, RUN_ID) DO UPDATE SET PLACES = CASE WHEN GUESS_PLACES.TAKEN >= :fresh THEN "
    "GUESS_PLACES.PLACES + 1 ELSE 1 END, TAKEN = :now";
constexpr std::string_view kPlaceGive =
    "UPDATE GUESS_PLACES SET PLACES = PLACES - 1 WHERE GUESS_KEY = :key AND RUN_ID = :run AND PLACES > 0";
constexpr std::string_view kPlaceDrop =
    "DELETE FROM GUESS_PLACES WHERE GUESS_KEY = :key AND RUN_ID = :run AND PLACES <= 0";
// A host's earlier runs, and places nobody took for two minutes, locked in
// key order.
constexpr std::string_view kPlacesRelease =
    "DELETE FROM GUESS_PLACES WHERE (GUESS_KEY, RUN_ID) IN (SELECT GUESS_KEY, RUN_ID FROM GUESS_PLACES WHERE "
    "HOST_NAME = :host AND RUN_ID <> :run ORDER BY GUESS_KEY, RUN_ID FOR UPDATE)";
constexpr std::string_view kPlacesPurge =
    "DELETE FROM GUESS_PLACES WHERE (GUESS_KEY, RUN_ID) IN (SELECT GUESS_KEY, RUN_ID FROM GUESS_PLACES WHERE "
    "TAKEN < :fresh ORDER BY GUESS_KEY, RUN_ID FOR UPDATE)";
constexpr std::string_view kForget = "DELETE FROM GUESS_COUNTS WHERE GUESS_KEY = :key";
constexpr std::string_view kPurge =
    "DELETE FROM GUESS_COUNTS WHERE GUESS_KEY IN (SELECT GUESS_KEY FROM GUESS_COUNTS WHERE KEEP_UNTIL < :now "
    "ORDER BY GUESS_KEY FOR UPDATE)";

// One count as its transaction holds it, and the limits it is held to.
struct Held {
    std::string key;
    const platform::ThrottleLimits* limits = nullptr;
    GuessCount count;
    GuessCount read;
    bool inserted = false;
};

// The name a count is kept under: its one spelling, which is also the key
// that finds its account (config/schema/user_name_keys.h), so a count
// never depends on whether the name has an account; "" for no name.
std::string count_name(std::string_view name) {
    return name.empty() ? std::string() : platform::text::canonical_name_key(name);
}

// The counts of an attempt, in locking order: a known device's alone, else
// the address's, then the name's (name as count_name gives it).
std::vector<Held> counts_of(guess_counter counter, std::string_view name, std::string_view address,
                            std::string_view device, const GuessLimits& limits) {
    const std::string prefix = counter == guess_counter::logon ? "logon:" : "password:";
    std::vector<Held> held;
    if (!device.empty()) {
        held.push_back({prefix + "d:" + std::string(device), &limits.name, {}, {}, false});
        return held;
    }
    if (!address.empty()) held.push_back({prefix + "a:" + std::string(address), &limits.address, {}, {}, false});
    if (!name.empty()) held.push_back({prefix + "n:" + std::string(name), &limits.name, {}, {}, false});
    return held;
}

bool is_address(const Held& h) { return h.key.find(":a:") != std::string::npos; }

int64_t whole(const Value& v) { return v.kind() == platform::Kind::Number ? std::llround(v.num()) : 0; }

// The key's count; with lock, its row created when missing and locked until
// the transaction ends (a row that cannot be found then is an error, never
// a count of zero).
bool read_count(Transaction& t, Held& h, bool lock) {
    const Param key[] = {{"key", Value(h.key)}};
    if (lock && t.execute(kEnsure, key) < 0) return false;
    std::vector<Value> row(4);
    const Want wants[] = {Want::Number, Want::Number, Want::Number, Want::Number};
    const long rc = t.select_into(lock ? kReadLocked : kRead, key, row, wants);
    if (rc < 0 || (lock && rc != 0)) return false;
    if (rc == 0) h.count = {static_cast<int>(whole(row[0])), 0, 0, whole(row[1]), whole(row[2])};
    // A kept row always has a time to be kept until: none, it is new.
    h.inserted = rc == 0 && whole(row[3]) == 0;
    h.read = h.count;
    return true;
}

// The places of every run that still count, into the held count.
bool read_places(Transaction& t, Held& h, int64_t now) {
    const Param p[] = {{"key", Value(h.key)},
                       {"fresh", Value(static_cast<long long>(now - platform::kStaleAttemptMs))}};
    std::vector<Value> row(2);
    const Want wants[] = {Want::Number, Want::Number};
    if (t.select_into(kPlacesRead, p, row, wants) != 0) return false;
    h.count.checking = h.read.checking = static_cast<int>(whole(row[0]));
    h.count.check_started = h.read.check_started = whole(row[1]);
    return true;
}

// The run's own place taken or given back, as the change moved the count.
bool write_places(Transaction& t, const Held& h, const GuessRun& run, int64_t now) {
    const int moved = h.count.checking - h.read.checking;
    if (moved == 0) return true;
    const Param p[] = {{"key", Value(h.key)},
                       {"run", Value(std::string(run.run))},
                       {"host", Value(std::string(run.host))},
                       {"now", Value(static_cast<long long>(now))},
                       {"fresh", Value(static_cast<long long>(now - platform::kStaleAttemptMs))}};
    if (moved > 0) return t.execute(kPlaceTake, p) >= 0;
    // A place released since (a restart) or never taken has nothing to give.
    return t.execute(kPlaceGive, p) >= 0 && t.execute(kPlaceDrop, p) >= 0;
}

// Writes a changed count back, or deletes it once it no longer matters; an
// update that finds no row is an error.
bool write_count(Transaction& t, const Held& h, int64_t now) {
    if (!h.inserted && h.count == h.read) return true;
    const int64_t keep = platform::keep_until(h.count, *h.limits);
    if (keep <= now) {
        const Param key[] = {{"key", Value(h.key)}};
        return t.execute(kForget, key) >= 0;
    }
    const GuessCount& c = h.count;
    const Param values[] = {{"failures", Value(c.failures)},
                            {"last", Value(static_cast<long long>(c.last_failure))},
                            {"blocked", Value(static_cast<long long>(c.blocked_until))},
                            {"keep", Value(static_cast<long long>(keep))},
                            {"key", Value(h.key)}};
    return t.execute(kWrite, values) >= 0 && t.sqlnrows == 1;
}

// Runs change on the attempt's counts, held in a transaction of its own.
template <class Change>
bool in_own_transaction(Transaction& t, std::vector<Held>& held, int64_t now, const GuessRun& run, Change change) {
    if (t.dbhandle() == 0 || t.in_transaction() || t.begin() < 0) return false;
    for (Held& h : held) {
        if (!read_count(t, h, true) || !read_places(t, h, now)) {
            (void)t.rollback();
            return false;
        }
    }
    change(held);
    for (const Held& h : held) {
        if (!write_places(t, h, run, now) || !write_count(t, h, now)) {
            (void)t.rollback();
            return false;
        }
    }
    return t.commit() >= 0;
}

}  // namespace

std::optional<platform::GuessAdmission> begin_guess(Transaction& t, guess_counter counter, std::string_view name,
                                                    std::string_view address, const GuessLimits& limits, int64_t now,
                                                    std::string_view device, const GuessRun& run) {
    platform::GuessAdmission admission{true, 0};
    const std::string key = device.empty() ? count_name(name) : std::string();
    std::vector<Held> held = counts_of(counter, key, address, device, limits);
    const bool done = in_own_transaction(t, held, now, run, [&](std::vector<Held>& counts) {
        std::vector<platform::LimitedCount> limited;
        for (Held& h : counts) limited.push_back({&h.count, h.limits});
        admission = platform::admit_guess(limited, now);
    });
    if (!done) return std::nullopt;
    return admission;
}

bool settle_guess(Transaction& t, guess_counter counter, std::string_view name, std::string_view address,
                  guess_outcome outcome, const GuessLimits& limits, int64_t now, std::string_view device,
                  const GuessRun& run) {
    const std::string key = device.empty() ? count_name(name) : std::string();
    std::vector<Held> held = counts_of(counter, key, address, device, limits);
    const bool done = in_own_transaction(t, held, now, run, [&](std::vector<Held>& counts) {
        for (Held& h : counts) {
            if (outcome == guess_outcome::failed) platform::count_failure(h.count, *h.limits, now);
            else if (outcome == guess_outcome::succeeded && !is_address(h)) platform::forgive(h.count);
            else platform::give_place_back(h.count);
        }
    });
    if (!done) return false;
    // Best effort, in a statement of its own: a row left over goes with the next.
    if (outcome == guess_outcome::failed) (void)purge_guess_counts(t, now);
    return true;
}

bool release_guess_places(Transaction& t, const GuessRun& run) {
    const Param p[] = {{"host", Value(std::string(run.host))}, {"run", Value(std::string(run.run))}};
    return t.execute(kPlacesRelease, p) >= 0;
}

bool purge_guess_counts(Transaction& t, int64_t now) {
    const Param at[] = {{"now", Value(static_cast<long long>(now))},
                        {"fresh", Value(static_cast<long long>(now - platform::kStaleAttemptMs))}};
    return t.execute(kPurge, at) >= 0 && t.execute(kPlacesPurge, at) >= 0;
}

std::optional<int64_t> guess_wait(Transaction& t, guess_counter counter, std::string_view name,
                                  std::string_view address, int64_t now) {
    int64_t wait = 0;
    const GuessLimits unused{platform::ThrottleLimits{}};
    for (Held& h : counts_of(counter, count_name(name), address, "", unused)) {
        if (!read_count(t, h, false)) return std::nullopt;
        wait = std::max(wait, platform::guess_wait(h.count, now));
    }
    return wait;
}

// An empty name is not counted.
std::optional<int64_t> hold_guess_count(Transaction& t, guess_counter counter, std::string_view name, int64_t now) {
    int64_t wait = 0;
    const GuessLimits unused{platform::ThrottleLimits{}};
    for (Held& h : counts_of(counter, count_name(name), "", "", unused)) {
        if (!read_count(t, h, true)) return std::nullopt;
        wait = platform::guess_wait(h.count, now);
    }
    return wait;
}

bool forgive_held(Transaction& t, guess_counter counter, std::string_view name) {
    const GuessLimits unused{platform::ThrottleLimits{}};
    for (const Held& h : counts_of(counter, count_name(name), "", "", unused)) {
        const Param p[] = {{"key", Value(h.key)}};
        if (t.execute(kForget, p) < 0) return false;
    }
    return true;
}

}  // namespace config
