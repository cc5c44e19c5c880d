// The logon and log-off through the web-user component (Pelto.nv_webuser).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/password.h"
#include "platform/automation/client.h"

namespace host {

// Longest user name or password the host passes on: the longest password
// that can be stored, so that every stored password can log on.
inline constexpr size_t kMaxLogonField = config::kMaxPasswordLength;

// True when a posted user name or password may reach the component: present,
// not empty, at most kMaxLogonField bytes, valid UTF-8, no control
// characters.
bool acceptable_logon_field(const std::optional<std::string>& value);

struct LogonResult {
    int result = -1;  // of_validateuser: 1, 0 or -1; -1 also when it could not be called
    int32_t code = 0;  // automation failure, 0 when the component answered
    int32_t user_id = 0;
    int32_t conn_id = 0;
    int32_t cust_no = 0;
    std::string cust_name;
    std::string session_token;  // of_getsessiontoken, when accepted
    std::string message;  // HTML for the failure page when result is -1
    // A refusal that is the user's doing (wrong password, unknown or
    // unusable name): only these count toward the logon throttle. A failed
    // database never does.
    bool counts = false;
    bool unreachable = false;  // the database could not be reached
    bool busy = false;         // the database was busy: nothing was stored, try again
    bool left = false;         // the password was right, but the browser had left: nothing was stored
    // When the check (of_checkuser) ended: the time it took from the
    // attempt's admission is what a name without an account waits.
    std::chrono::steady_clock::time_point checked_at{};
};

// of_validateuser and, when accepted, the user's ids; when refused, the
// failure text with any database text escaped and stripped of logins. Once
// the password is found right, still_there (when given) is asked whether
// the browser still waits: when not, no session is opened (left).
LogonResult validate_user(platform::automation::Client& client, const std::string& name,
                          const std::string& password, const std::function<bool()>& still_there = {});

// Whether a name finds an account (of_nameknown), no password checked.
enum class NameLookup { known, unknown, failed };
NameLookup name_known(platform::automation::Client& client, const std::string& name);

// How long the work of a refused check takes on this thread, timed: the
// name's lookup and of_samplecheck (the user read and a hash, nothing
// written); nullopt when the database failed.
std::optional<std::chrono::microseconds> time_sample_check(platform::automation::Client& client);

// The times recent refused checks took from their attempts' admission, so
// that an answer given without a check (a name that finds no account, a
// refusal for too many failures) comes after as long as one would take.
class CheckTimes {
public:
    using Clock = std::chrono::steady_clock;
    // recent: how long a check's time stays a sample of the checks now.
    explicit CheckTimes(Clock::duration recent = std::chrono::seconds(5));
    // A refused check that ended at `at` took this long.
    void add(std::chrono::microseconds took, Clock::time_point at);
    // The host's own check's time (time_sample_check), for when no check
    // is recent.
    void set_own(std::chrono::microseconds took);
    bool has_own() const;
    // One of the checks that ended within recent of now, chosen by random,
    // so that the held answers spread as the checked ones do; when none,
    // the host's own check; nullopt before that.
    std::optional<std::chrono::microseconds> pick(uint64_t random, Clock::time_point now) const;

private:
    struct Sample {
        std::chrono::microseconds took{0};
        Clock::time_point at{};
    };
    const Clock::duration recent_;
    mutable std::mutex mutex_;
    std::array<Sample, 32> samples_{};
    size_t next_ = 0;
    std::optional<std::chrono::microseconds> own_;
};

// The "incorrect" text of the install's language file (English default).
std::string incorrect_text(platform::automation::Client& client);

// of_deletesession(conn_id, token): the session's own row only: 0 done, 100 no
// such row, -1 database failure, or a negative automation code.
// unreachable is set when the database could not be reached.
int32_t delete_session(platform::automation::Client& client, int32_t conn_id, const std::string& token,
                       bool& unreachable);

// The message of a refused logon: its database part (everything from
// errtext on) without UID=/PWD= items and HTML-escaped.
std::string safe_failure_message(std::string_view message, std::string_view errtext);

// text without the values of UID=, PWD= and PASSWORD= items (any case).
std::string strip_logins(std::string_view text);

}  // namespace host
