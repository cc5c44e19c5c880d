/*
 * Applies the throttle rules to GuessCount records that the caller loads and stores. admit_guess
 * first clears stale places and expired failures, then refuses while any count is blocked or full;
 * otherwise it takes a place in every count. The caller settles each place with count_failure,
 * give_place_back or forgive. count_failure blocks with a delay that doubles from first_delay up
 * to max_delay. Limits come from a four-number text parsed and bounded by parse_throttle_limits,
 * or from the defaults.
 */
#include "platform/guess_throttle.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace platform {

namespace {

std::optional<int64_t> positive(std::string_view text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a decimal integer above zero; a sign, a blank, trailing text or
    // overflow gives nullopt.
    if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return std::nullopt;
    return v;
}

// Caps failures so that incrementing it never overflows int.
constexpr int kMostFailures = 1000000;

// A count whose last failure is older than the window starts over; a place
// held past its time is forgotten.
void forget_old(GuessCount& c, const ThrottleLimits& limits, int64_t now) {
    // Only the latest start is kept, so once it is stale every place of the count is dropped
    // together.
    if (c.checking > 0 && now - c.check_started > kStaleAttemptMs) c.checking = 0;
    // Failures expire only while no place is held, so an attempt still being checked keeps the
    // count alive.
    if (c.failures > 0 && c.checking == 0 && now - c.last_failure > limits.window.count()) c.failures = 0;
}

}  // namespace

std::optional<ThrottleLimits> parse_throttle_limits(std::string_view text) {
    int64_t v[4] = {};
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',');
        // Exactly three commas: each of the first three fields needs one after it.
        // "5,900000,30000" fails because the fourth field is then empty.
        if ((i < 3) == (comma == std::string_view::npos)) return std::nullopt;
        const std::optional<int64_t> n = positive(text.substr(0, comma));
        if (!n) return std::nullopt;
        v[i] = *n;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    // Bounds keep every later sum and shift far from overflow.
    constexpr int64_t kWeekMs = 7LL * 24 * 3600 * 1000;
    // Failures are at most 1000, each time is at most a week, and first_delay may not exceed
    // max_delay.
    if (v[0] > 1000 || v[1] > kWeekMs || v[2] > kWeekMs || v[3] > kWeekMs || v[2] > v[3]) return std::nullopt;
    ThrottleLimits limits;
    limits.failures = static_cast<int>(v[0]);
    limits.window = std::chrono::milliseconds(v[1]);
    limits.first_delay = std::chrono::milliseconds(v[2]);
    limits.max_delay = std::chrono::milliseconds(v[3]);
    return limits;
}

ThrottleLimits throttle_limits_from_env(const char* variable) {
    if (const char* text = std::getenv(variable))
        if (std::optional<ThrottleLimits> l = parse_throttle_limits(text)) return *l;
    return {};
}

GuessAdmission admit_guess(std::span<const LimitedCount> counts, int64_t now) {
    GuessAdmission a{true, 0};
    for (const LimitedCount& lc : counts) {
        GuessCount* c = lc.count;
        forget_old(*c, *lc.limits, now);
        if (c->blocked_until > now) {
            a.admitted = false;
            a.wait_ms = std::max(a.wait_ms, c->blocked_until - now);
        } else if (c->checking > 0 && c->failures + c->checking >= std::max(lc.limits->failures, 1)) {
            a.admitted = false;
        }
    }
    // Places are taken only when every count admits, so a refused attempt holds none.
    if (!a.admitted) return a;
    for (const LimitedCount& lc : counts) {
        ++lc.count->checking;
        lc.count->check_started = now;
    }
    return a;
}

void count_failure(GuessCount& c, const ThrottleLimits& limits, int64_t now) {
    if (c.checking > 0) --c.checking;
    // With a window of 900000 ms and a last failure 1000000 ms ago, this failure counts as the
    // first.
    if (c.failures > 0 && now - c.last_failure > limits.window.count()) c.failures = 0;
    if (c.failures < kMostFailures) ++c.failures;
    c.last_failure = now;
    // With limits 5, 30000 and 900000, failure 5 blocks for 30 s, 6 for 60 s and 7 for 120 s; at
    // failure 10 the doubling reaches 960 s and is capped to 900 s. The loop stops once max_delay
    // is reached, so the delay cannot grow without bound.
    const int over = c.failures - std::max(limits.failures, 1);
    if (over < 0) return;
    int64_t delay = limits.first_delay.count();
    for (int i = 0; i < over && delay < limits.max_delay.count(); ++i) delay *= 2;
    c.blocked_until = now + std::min(delay, limits.max_delay.count());
}

void give_place_back(GuessCount& c) {
    if (c.checking > 0) --c.checking;
}

void forgive(GuessCount& c) {
    give_place_back(c);
    c.failures = 0;
    // Also lifts any block still running.
    c.last_failure = c.blocked_until = 0;
}

int64_t guess_wait(const GuessCount& c, int64_t now) { return c.blocked_until > now ? c.blocked_until - now : 0; }

// The latest of the block's end, the stale time of the latest place, and the end of the window
// after the last failure; 0 when the count holds none of these.
int64_t keep_until(const GuessCount& c, const ThrottleLimits& limits) {
    int64_t keep = c.blocked_until;
    if (c.checking > 0) keep = std::max(keep, c.check_started + kStaleAttemptMs);
    if (c.failures > 0) keep = std::max(keep, c.last_failure + limits.window.count());
    return keep;
}

}  // namespace platform
