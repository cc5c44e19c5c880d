#include "frame/change_password_guesses.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdint>

namespace change_password {

platform::GuessThrottle& guesses() {
    static platform::GuessThrottle counts(platform::throttle_limits_from_env("HD_CHANGEPASS_THROTTLE"));
    return counts;
}

platform::GuessThrottle::Clock::time_point guess_time() {
    using clock_fn = int64_t (*)();
    // Looked up in the executable's symbols once (libraries are loaded
    // locally, so no library's symbol is found this way).
    static const clock_fn own = reinterpret_cast<clock_fn>(dlsym(RTLD_DEFAULT, "hd_changepass_clock"));
    if (!own) return platform::GuessThrottle::Clock::now();
    return platform::GuessThrottle::Clock::time_point(std::chrono::milliseconds(own()));
}

}  // namespace change_password
