// Slowing down failed logons (docs/web-host.md): the counts are the
// database's (nv_webuser.of_guessbegin and of_guesssettle), so that every
// host behind a balancer counts the same guesses. An attempt that finds
// every place of its name or address taken by attempts being checked waits
// for them on the logon lane: those of this host wake it as they settle,
// those of other hosts are looked for again every quarter of a second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/automation/client.h"

namespace host {

// How a begun attempt settles (of_guesssettle's ai_outcome).
enum class GuessOutcome : int16_t { withdrawn = 0, failed = 1, succeeded = 2 };

struct LogonAdmission {
    enum class Verdict {
        admitted,
        refused,      // too many failures, or others checked too long (wait 0)
        unavailable,  // the counts could not be read: nothing is checked
    };
    Verdict verdict = Verdict::unavailable;
    std::chrono::milliseconds wait{0};
    bool unreachable = false;  // unavailable because the database could not be reached
};

class LogonThrottle {
public:
    // client is shared by every worker thread (it is thread-safe).
    explicit LogonThrottle(platform::automation::Client& client) : client_(client) {}

    // Begins an attempt of name ("" when unusable: counted for the address
    // only) from address, waiting at most 30 s for attempts being checked.
    LogonAdmission begin(const std::string& name, const std::string& address);
    // Settles a begun attempt; false when it could not be recorded.
    bool settle(const std::string& name, const std::string& address, GuessOutcome outcome);

private:
    platform::automation::Client& client_;
    std::mutex mutex_;
    std::condition_variable settled_cv_;
    uint64_t settled_ = 0;
};

}  // namespace host
