// Slows down password guessing: the rules by which failed attempts are
// counted per user name and per client address, and further attempts refused
// for a growing time once too many failed in a row. The counts live in the
// database, where every host sees them (config/guess_counts.h applies these
// rules to rows it holds locked); nothing here sleeps or stores anything.
// The host counts logons, the change-password page wrong old passwords.
//
// Times are milliseconds on one clock for every host: the system clock, or
// a test's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

struct ThrottleLimits {
    int failures = 5;  // failures before attempts are refused
    std::chrono::milliseconds window{15 * 60 * 1000};  // a count is forgotten after this long without a failure
    std::chrono::milliseconds first_delay{30 * 1000};  // refusal after the failures-th failure; doubles after each further one
    std::chrono::milliseconds max_delay{15 * 60 * 1000};
};

// Limits from the text "failures,window_ms,first_delay_ms,max_delay_ms"
// (all positive, first_delay <= max_delay); nullopt when it is not that.
std::optional<ThrottleLimits> parse_throttle_limits(std::string_view text);
// The limits the environment variable's text gives, else the defaults (tests
// shorten or lengthen them).
ThrottleLimits throttle_limits_from_env(const char* variable);

// A place held this long is forgotten: the host that began its attempt
// stopped before it could settle it and was not started again (a host that
// starts again lets its places go at once: config::release_guess_places).
// The database keeps places per host run, so that others' later attempts
// do not keep a dead run's places alive.
inline constexpr int64_t kStaleAttemptMs = 2 * 60 * 1000;

// The count of one user name or one client address.
struct GuessCount {
    int failures = 0;
    int checking = 0;           // attempts begun and not yet settled
    int64_t check_started = 0;  // when the latest of them began
    int64_t last_failure = 0;
    int64_t blocked_until = 0;
    bool operator==(const GuessCount&) const = default;
};

// Whether an attempt may be checked, and if not how long it must still wait:
// zero when attempts being checked hold every place (no failure claimed),
// so that it may go ahead once one of them settles.
struct GuessAdmission {
    bool admitted = false;
    int64_t wait_ms = 0;
};

// One count of an attempt and the limits it is held to.
struct LimitedCount {
    GuessCount* count = nullptr;
    const ThrottleLimits* limits = nullptr;
};

// Begins an attempt before its password is checked, on its counts (its
// name's and address's, or its known device's). Quiet counts and stale
// places are forgotten first. An attempt being checked is a failure until
// it settles otherwise: it is admitted when no count is refusing and the
// attempts being checked, added to the failures, stay within each limit
// (after a refusal has run out, one at a time); an admitted attempt takes a
// place in each count until it is settled, so parallel attempts never pass
// the limit, and a place whose outcome is never written stays counted.
GuessAdmission admit_guess(std::span<const LimitedCount> counts, int64_t now);
// Settles an attempt as a refused password (gives its place back, if it
// took one) and counts the failure; refusing from the failures-th on.
void count_failure(GuessCount& count, const ThrottleLimits& limits, int64_t now);
// Settles an attempt that does not count (or, on its address's count, one
// that succeeded): its place back.
void give_place_back(GuessCount& count);
// Settles a successful attempt on its name's count: its place back and the
// name's failures forgotten.
void forgive(GuessCount& count);
// How long an attempt with this count must still wait (0: none).
int64_t guess_wait(const GuessCount& count, int64_t now);
// Until when the count still matters; from then on it may be forgotten.
int64_t keep_until(const GuessCount& count, const ThrottleLimits& limits);

}  // namespace platform
