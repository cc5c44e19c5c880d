#include "frame/change_password_guesses.h"

#include <dlfcn.h>

#include <chrono>

namespace change_password {

const platform::ThrottleLimits& guess_limits() {
    static const platform::ThrottleLimits limits = platform::throttle_limits_from_env("HD_CHANGEPASS_THROTTLE");
    return limits;
}

int64_t guess_time() {
    using clock_fn = int64_t (*)();
    // Looked up in the executable's symbols once (libraries are loaded
    // locally, so no library's symbol is found this way).
    static const clock_fn own = reinterpret_cast<clock_fn>(dlsym(RTLD_DEFAULT, "hd_changepass_clock"));
    if (own) return own();
    // Every host's clock: the counts are compared across machines.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void before_hash() {
    using hook_fn = void (*)();
    static const hook_fn own = reinterpret_cast<hook_fn>(dlsym(RTLD_DEFAULT, "hd_changepass_hashing"));
    if (own) own();
}

}  // namespace change_password
