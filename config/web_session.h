// Web sessions in the database: the one check every request makes (pages and
// the call router alike), the random token that binds a SYS_CONNECTIONS row
// to the logon that made it, and ending sessions (log-off, a password
// change). Connection ids are small and reused, so every statement here acts
// on a row by its id *and* its token, never by the id alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::db {
class Transaction;
}

namespace config {

// Where a request's session stands after its check-in.
enum class session_state {
    open,         // the session's own row is there and its user may work
    ended,        // logged off, expired, another logon's row, or the user is out of use
    unreachable,  // the database could not be reached: the session is not known to have ended
};

// [Application] SessionTimeout of the file in whole minutes (default 30; 0
// or less never ends a session). A value that is no whole number gives the
// default and, with log set, one line in Pelto.log.
long session_timeout_minutes(const std::string& as_appinifile, bool log);

// [Database1] StatementTimeout of the file in whole seconds (default 30; 0
// none), the limit a request waits on one statement.
long statement_timeout_seconds(const std::string& as_appinifile);

// [Database1] ListCache of the file: the list cache is on unless the value
// is 0, "no" or "false" (docs/cache.md).
bool list_cache_enabled(const std::string& as_appinifile);

// A check-in and what it learnt about the user on the way.
struct session_check {
    session_state state = session_state::ended;
    bool user_known = false;           // user_type and rights were read with the check
    std::optional<double> user_type;   // USERS.USER_TYPE; nullopt for no user or NULL
    std::string rights;                // the profile's ACCESS_RIGHTS, "" when missing
};

// The user type of a check as of_getusertype answers it: 0 when no user,
// NULL, not a whole number or outside a 16-bit integer (a stored 65537 must
// not wrap into a technician's 1).
int16_t user_type_of(const session_check& check);

// check_in_session in one round trip (config/session_statement.cpp): the
// check-in, the session row check, the user's type and rights, and the
// versions of the cached tables, which it hands to t for this request
// (cleared when the cache is off, its version table is missing or a trigger
// is; that is logged once). Where the one statement cannot run (a schema
// from before it) the check runs statement by statement, user unknown.
session_check check_session(platform::db::Transaction& t, int32_t al_connectionid, int32_t al_user_id,
                            std::string_view as_session, const std::string& as_appinifile);

// The check-in of one request: SP_CHECKIN for the session's own row (which
// also ends expired web sessions and commits at once), then the session
// passes only when exactly one SYS_CONNECTIONS row has the id, that row is a
// web connection holding the session's token (NULL counts as ""), its
// USER_NAME is the name of user al_user_id and that user is not out of use
// (USERS.OUT_OF_USE = 1). The row of an out-of-use user is deleted: the
// session ends at its next request. Failures are logged ("Check-in of
// connection n failed: ...", "Reading connection n failed: ...").
session_state check_in_session(platform::db::Transaction& t, int32_t al_connectionid, int32_t al_user_id,
                               std::string_view as_session, const std::string& as_appinifile);

// check_in_session as separate statements (SP_CHECKIN, then the session row
// check), for a database without the session function. t's
// checkin_timeout_minutes must be set; nothing about the user is kept.
session_state check_in_by_statements(platform::db::Transaction& t, int32_t al_connectionid, int32_t al_user_id,
                                     std::string_view as_session);

// 16 fresh random bytes as 32 lower-case hex digits.
std::string new_session_token();

// Deletes the connection row of one session (its id and its token) and
// commits: 0 done, 100 no such row (another session's id now, or ended
// already), -1 a database error (rolled back). Other rows are never touched.
long delete_session(platform::db::Transaction& t, int32_t al_connectionid, std::string_view as_session);

// Ends the web sessions of the user named as_username (letter case ignored),
// all of them, or all but the one holding keep_session; commits. Desktop
// sessions (WEB_CONNECTION other than 1) stay. For a password change: the
// administration command ends them all, the change-password page all but
// its own. False with error set when the database refuses (rolled back).
bool end_user_sessions(platform::db::Transaction& t, std::string_view as_username,
                       const std::optional<std::string>& keep_session, std::string* error);

}  // namespace config
