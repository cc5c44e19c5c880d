#include "host/logon_throttle.h"

#include <algorithm>
#include <vector>

#include "host/page_call.h"

namespace host {

namespace pa = platform::automation;

namespace {

constexpr std::string_view kWebUser = "Pelto.nv_webuser";
constexpr std::chrono::milliseconds kLongestWait{30000};
constexpr std::chrono::milliseconds kLookAgain{250};
constexpr int64_t kBusy = -1;  // nv_webuser::kGuessBusy
constexpr int64_t kUnreachable = 3;  // nv_webuser's failure kind

}  // namespace

LogonAdmission LogonThrottle::begin(const std::string& name, const std::string& address) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kLongestWait;
    while (true) {
        uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            seen = settled_;
        }
        LogonAdmission a;
        pa::Component c;
        bool missing = false;
        std::vector<pa::Variant> args = {pa::Variant(name), pa::Variant(address)};
        pa::Variant answer;
        if (create_component(client_, kWebUser, c, missing) != 0 || c.call("of_guessbegin", args, &answer) != 0)
            return a;
        const int64_t rc = answer.integer().value_or(-2);
        if (rc == 0) {
            a.verdict = LogonAdmission::Verdict::admitted;
            return a;
        }
        if (rc > 0) {
            a.verdict = LogonAdmission::Verdict::refused;
            a.wait = std::chrono::milliseconds(rc);
            return a;
        }
        if (rc != kBusy) {
            pa::Variant failure;
            a.unreachable = c.call("of_getfailure", {}, &failure) == 0 && failure.integer() == kUnreachable;
            return a;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            a.verdict = LogonAdmission::Verdict::refused;
            return a;
        }
        std::unique_lock lock(mutex_);
        settled_cv_.wait_until(lock, std::min(deadline, now + kLookAgain), [&] { return settled_ != seen; });
    }
}

bool LogonThrottle::settle(const std::string& name, const std::string& address, GuessOutcome outcome) {
    pa::Component c;
    bool missing = false;
    std::vector<pa::Variant> args = {pa::Variant(name), pa::Variant(address),
                                     pa::Variant(static_cast<int16_t>(outcome))};
    pa::Variant answer;
    const bool done = create_component(client_, kWebUser, c, missing) == 0 &&
                      c.call("of_guesssettle", args, &answer) == 0 && answer.integer() == 1;
    {
        std::lock_guard lock(mutex_);
        ++settled_;
    }
    settled_cv_.notify_all();
    return done;
}

}  // namespace host
