// The logon throttle's setting ("failures,window_ms,first_delay_ms,
// max_delay_ms") from the environment: parsing must never crash, and what it
// accepts must be limits the throttle can run with without overflow.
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
    platform::GuessCount count;
    int64_t at = 1700000000000;
    for (int i = 0; i < 40; ++i) {
        platform::count_failure(count, *limits, at);
        const int64_t wait = platform::guess_wait(count, at);
        if (wait < 0 || wait > limits->max_delay.count() || platform::keep_until(count, *limits) < at)
            __builtin_trap();
        at += limits->first_delay.count();
    }
    return 0;
}
