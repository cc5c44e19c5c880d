// The logon throttle's setting ("failures,window_ms,first_delay_ms,
// max_delay_ms") from the environment: parsing must never crash, and what it
// accepts must be limits the throttle can run with without overflow.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/guess_throttle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<platform::ThrottleLimits> limits = platform::parse_throttle_limits(text);
    if (!limits) return 0;
    if (limits->failures <= 0 || limits->window.count() <= 0 || limits->first_delay.count() <= 0 ||
        limits->first_delay > limits->max_delay)
        __builtin_trap();
    limits->slots = 4;
    platform::GuessThrottle t(*limits);
    const platform::GuessThrottle::Clock::time_point start{};
    auto at = start;
    for (int i = 0; i < 40; ++i) {
        t.failed("tech", "10.0.0.1", at);
        const auto wait = t.wait("tech", "10.0.0.1", at);
        if (wait < platform::GuessThrottle::Clock::duration::zero() || wait > limits->max_delay) __builtin_trap();
        at += limits->first_delay;
    }
    return 0;
}
