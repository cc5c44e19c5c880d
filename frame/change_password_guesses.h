// How many wrong old passwords the change-password page takes from a user
// before it refuses for a while: the logon's throttle with counts of its own,
// per user name, kept by this library for its process.
#pragma once

#include "platform/guess_throttle.h"

namespace change_password {

// The process's count. Its limits are the logon's defaults, or the text of
// HD_CHANGEPASS_THROTTLE in the form of HD_LOGON_THROTTLE
// ("failures,window_ms,first_delay_ms,max_delay_ms") when it parses.
platform::GuessThrottle& guesses();

// The time the count reads: steady time, or the loading program's own clock
// when it exports `int64_t hd_changepass_clock()` (milliseconds), so that a
// test moves time itself.
platform::GuessThrottle::Clock::time_point guess_time();

}  // namespace change_password
