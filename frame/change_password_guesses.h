// How many wrong old passwords the change-password page takes from a user
// before it refuses for a while: the logon's rules, with counts of its own
// per user name in the database (config/guess_counts.h), shared by every
// host.
#pragma once

#include <cstdint>

#include "platform/guess_throttle.h"

namespace change_password {

// The logon's default limits, or the text of HD_CHANGEPASS_THROTTLE in the
// form of HD_LOGON_THROTTLE ("failures,window_ms,first_delay_ms,
// max_delay_ms") when it parses.
const platform::ThrottleLimits& guess_limits();

// The time the counts read, in milliseconds: the system clock, or the
// loading program's own clock when it exports `int64_t hd_changepass_clock()`,
// so that a test moves time itself.
int64_t guess_time();

// Called before each hash the save runs: the loading program's own
// `void hd_changepass_hashing()` when it exports one (a test looks at what
// the database holds then), else nothing.
void before_hash();

}  // namespace change_password
