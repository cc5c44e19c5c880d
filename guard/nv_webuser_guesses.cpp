// nv_webuser: the logon's guess counts, kept in the database so that every
// web host behind a balancer counts the same guesses.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "config/guess_counts.h"
#include "guard/nv_webuser.h"
#include "platform/db/transaction.h"

namespace {

// An address's count is built for an office behind one address: its typing
// errors never reach the limit, one guesser's guesses at many names do.
platform::ThrottleLimits address_defaults() {
    // Only the failure limit is raised from the library's defaults; every other field of the
    // address limits keeps its default.
    platform::ThrottleLimits l;
    l.failures = 100;
    return l;
}

const config::GuessLimits& logon_limits() {
    // Built once, at the first call, as a function-local static: a change to either variable after
    // that is not seen by this process.
    static const config::GuessLimits limits = [] {
        const char* address = std::getenv("HD_LOGON_ADDRESS_THROTTLE");
        // An address setting that is absent or does not parse falls back to the 100-failure
        // default alike.
        const std::optional<platform::ThrottleLimits> a =
            address ? platform::parse_throttle_limits(address) : std::nullopt;
        return config::GuessLimits(platform::throttle_limits_from_env("HD_LOGON_THROTTLE"),
                                   a.value_or(address_defaults()));
    }();
    return limits;
}

// Every host's clock: the counts are compared across machines.
int64_t now_ms() {
    // Milliseconds since the epoch of the system clock, not a steady clock, so that times written
    // by one host mean the same on another.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int32_t nv_webuser::of_guessbegin(const std::string& as_name, const std::string& as_address,
                                  const std::string& as_device, const std::string& as_host,
                                  const std::string& as_run) {
    platform::db::Transaction* t = sqlca();
    // The unreachable count before this call's work: when it has grown by the time of a failure,
    // the failure is reported as unreachable rather than as a database error.
    const unsigned long long mark = t ? t->unreachable_count() : 0;
    ii_failure = none;
    auto failed = [&] {
        ii_failure = t && t->unreachable_count() != mark ? unreachable : database_error;
        return kGuessFailed;
    };
    // The connection stays open for the logon that follows.
    if (of_connectdb() != 1) return failed();
    // An empty optional means the count could not be read or written; nothing is counted then.
    const std::optional<platform::GuessAdmission> a =
        config::begin_guess(*t, config::guess_counter::logon, as_name, as_address, logon_limits(), now_ms(),
                            as_device, {as_host, as_run});
    if (!a) {
        iv_log.of_log("Counting a logon attempt failed: " + t->sqlerrtext);
        return failed();
    }
    if (a->admitted) return 0;
    // Refused with no wait left means every place is held by attempts still being checked, not a
    // penalty.
    if (a->wait_ms <= 0) return kGuessBusy;
    // Clamped so that a very long wait, say 3,000,000,000 ms, becomes 2147483647 and never wraps
    // to a negative value that would read as kGuessBusy or kGuessFailed.
    return static_cast<int32_t>(std::min<int64_t>(a->wait_ms, INT32_MAX));
}

int16_t nv_webuser::of_guesssettle(const std::string& as_name, const std::string& as_address, int16_t ai_outcome,
                                   const std::string& as_device, const std::string& as_host,
                                   const std::string& as_run) {
    platform::db::Transaction* t = sqlca();
    const unsigned long long mark = t ? t->unreachable_count() : 0;
    ii_failure = none;
    // Any value other than 1 or 2, for example 3 or -1, settles the attempt as withdrawn.
    const config::guess_outcome outcome = ai_outcome == 1   ? config::guess_outcome::failed
                                          : ai_outcome == 2 ? config::guess_outcome::succeeded
                                                            : config::guess_outcome::withdrawn;
    // Settling is not tried when connecting fails; both cases fall through to the same failure
    // report.
    if (of_connectdb() == 1 &&
        config::settle_guess(*t, config::guess_counter::logon, as_name, as_address, outcome, logon_limits(), now_ms(),
                             as_device, {as_host, as_run}))
        return 1;
    // Without a transaction object the failure counts as a database error, since the mark stayed
    // 0.
    ii_failure = t && t->unreachable_count() != mark ? unreachable : database_error;
    iv_log.of_log("Settling a logon attempt failed: " + (t ? t->sqlerrtext : std::string()));
    return -1;
}

int16_t nv_webuser::of_guessrelease(const std::string& as_host, const std::string& as_run) {
    platform::db::Transaction* t = sqlca();
    const unsigned long long mark = t ? t->unreachable_count() : 0;
    ii_failure = none;
    if (of_connectdb() == 1 && config::release_guess_places(*t, {as_host, as_run})) return 1;
    ii_failure = t && t->unreachable_count() != mark ? unreachable : database_error;
    iv_log.of_log("Releasing the logon places of a restarted host failed: " + (t ? t->sqlerrtext : std::string()));
    return -1;
}
