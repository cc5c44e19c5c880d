// Slows down password guessing: counts failed attempts per user name and per
// client address in one fixed-size table, and refuses further attempts for a
// growing time once too many failed in a row. It never sleeps; a refused
// attempt answers at once. The host counts logons with it, the
// change-password page wrong old passwords (by name alone: no address).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ThrottleLimits {
    int failures = 5;  // failures before attempts are refused
    std::chrono::milliseconds window{15 * 60 * 1000};  // a count is forgotten after this long without a failure
    std::chrono::milliseconds first_delay{30 * 1000};  // refusal after the failures-th failure; doubles after each further one
    std::chrono::milliseconds max_delay{15 * 60 * 1000};
    size_t slots = 4096;  // names and addresses remembered; the least recently failed is evicted
};

// Limits from the text "failures,window_ms,first_delay_ms,max_delay_ms"
// (all positive, first_delay <= max_delay); nullopt when it is not that.
std::optional<ThrottleLimits> parse_throttle_limits(std::string_view text);
// The limits the environment variable's text gives, else the defaults (tests
// shorten or lengthen them).
ThrottleLimits throttle_limits_from_env(const char* variable);

class GuessThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // Whether an attempt may be checked, and if not how long it must still
    // wait: zero when other attempts of its name or address being checked
    // hold every place, so that it may go ahead once one of them settles
    // (await_settled with `settled`).
    struct Admission {
        bool admitted = false;
        Clock::duration wait{};
        uint64_t settled = 0;
    };

    explicit GuessThrottle(ThrottleLimits limits = {});

    // How long an attempt for name from address must still wait; zero when
    // it may go ahead. Either may be empty (not counted). Names compare
    // without regard to ASCII case.
    Clock::duration wait(std::string_view name, std::string_view address, Clock::time_point now) const;
    // Begins an attempt before its password is checked. It is admitted when
    // neither name nor address is refused and the attempts being checked,
    // added to the failures, stay within the limit (after a refusal has run
    // out, one at a time); an admitted attempt is counted as being checked
    // until failed(), succeeded() or withdraw() settles it. So parallel
    // attempts never pass the limit.
    [[nodiscard]] Admission begin(std::string_view name, std::string_view address, Clock::time_point now);
    // Settles a begun attempt as a refused password, or counts one when none
    // was begun.
    void failed(std::string_view name, std::string_view address, Clock::time_point now);
    // Settles a begun attempt as a success: the name's failures are
    // forgotten (not the address's).
    void succeeded(std::string_view name, std::string_view address);
    // Settles a begun attempt that does not count (the check itself failed).
    void withdraw(std::string_view name, std::string_view address);
    // Blocks until some attempt is settled after the admission that answered
    // `settled`, or until limit has passed (false).
    bool await_settled(uint64_t settled, std::chrono::milliseconds limit) const;

private:
    struct Slot {
        std::string key;  // "n:" lower-cased name or "a:" address; empty when free
        int count = 0;
        int checking = 0;  // attempts begun and not yet settled
        Clock::time_point last_failure{};
        Clock::time_point blocked_until{};
    };
    Slot* find(const std::string& key);
    const Slot* find(const std::string& key) const;
    Slot& claim(const std::string& key);
    void count(const std::string& key, Clock::time_point now);
    // The keys of an attempt: the name's and the address's, each when not empty.
    static std::vector<std::string> keys(std::string_view name, std::string_view address);

    void settle();  // with the lock held

    ThrottleLimits limits_;
    mutable std::mutex mutex_;
    mutable std::condition_variable settled_cv_;
    uint64_t settled_ = 0;
    std::vector<Slot> slots_;
};

}  // namespace platform
