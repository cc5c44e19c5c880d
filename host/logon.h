// The logon and log-off through the web-user component (Pelto.nv_webuser).
#pragma once

#include <cstdint>
#include <functional>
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
};

// of_validateuser and, when accepted, the user's ids; when refused, the
// failure text with any database text escaped and stripped of logins. Every
// name is checked alike (of_checkuser), with or without an account. Once
// the password is found right, still_there (when given) is asked whether
// the browser still waits: when not, no session is opened (left).
LogonResult validate_user(platform::automation::Client& client, const std::string& name,
                          const std::string& password, const std::function<bool()>& still_there = {});

// Has the component make the hash a name without an account is checked
// against (of_preparecheck), so that no logon pays for making it; false
// when it could not be called.
[[nodiscard]] bool prepare_check(platform::automation::Client& client);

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
