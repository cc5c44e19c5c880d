/*
 * Reads session settings from the application's ini file and does the database side of web
 * sessions: the check-in run statement by statement, new random session tokens, and deleting one
 * session's row or all of a user's web rows. check_in_session delegates to check_session and keeps
 * only its state. check_in_by_statements calls delete_session itself when the row belongs to a
 * user who is out of use. Both delete paths commit or roll back t themselves, so any other
 * uncommitted work on t is committed or rolled back with them.
 */
#include "config/web_session.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "config/nv_inifile.h"
#include "config/nv_logfile.h"
#include "platform/db/checkin.h"
#include "platform/db/transaction.h"
#include "platform/text.h"
#include "platform/value.h"

namespace config {

namespace {

using platform::Value;
using platform::db::Param;
using platform::db::Want;

// Minutes, returned when SessionTimeout is empty or not a whole number.
constexpr long kDefaultSessionTimeout = 30;
// Seconds, returned in the same cases for StatementTimeout.
constexpr long kDefaultStatementTimeout = 30;

// A whole number of the file, or nullopt when the key is missing or is no
// whole number.
std::optional<double> whole_number(const std::string& text) {
    std::optional<double> n = platform::parse_number(text);
    // Rejects non-numbers, non-finite values and fractions: "15" gives 15, but "15.5" gives
    // nullopt because floor(15.5) = 15 differs from it.
    if (!n || !std::isfinite(*n) || *n != std::floor(*n)) return std::nullopt;
    return n;
}

// The row of the request's session, the row of another logon under the same
// id, and an out-of-use owner are told apart in one read.
constexpr const char* kSessionQuery =
    "SELECT COUNT ( 1 ), "
    "SUM ( CASE WHEN SYS_CONNECTIONS.WEB_CONNECTION = 1 "
    "AND COALESCE ( SYS_CONNECTIONS.SESSION_TOKEN, '' ) = :as_session "
    "AND SYS_CONNECTIONS.USER_NAME = ( SELECT USERS.USER_NAME FROM USERS WHERE USERS.USER_ID = :al_user_id ) "
    "THEN 1 ELSE 0 END ), "
    "SUM ( CASE WHEN COALESCE ( SYS_CONNECTIONS.SESSION_TOKEN, '' ) = :as_session "
    "AND ( SELECT USERS.OUT_OF_USE FROM USERS WHERE USERS.USER_ID = :al_user_id ) = 1 "
    "THEN 1 ELSE 0 END ) "
    "FROM SYS_CONNECTIONS WHERE SYS_CONNECTIONS.CONNECTION_ID = :al_connectionid";

// Matches the id and the token together, so a reused id now held by a newer logon is left alone. A
// NULL token matches an empty session.
constexpr const char* kDeleteSession =
    "DELETE FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id AND COALESCE ( SESSION_TOKEN, '' ) = :session";

// Anything that is not a number counts as 0, such as the NULL that SUM gives when no row has the
// id.
double number(const Value& v) { return v.kind() == platform::Kind::Number ? v.num() : 0; }

void log(const std::string& line) { nv_logfile().of_log(line); }

}  // namespace

// An empty or missing key gives the default without logging. Only a value that is present but not
// whole is logged, and only when log_bad is set.
long session_timeout_minutes(const std::string& as_appinifile, bool log_bad) {
    const std::string text = nv_inifile::of_getprofilestring(as_appinifile, "Application", "SessionTimeout", "");
    if (text.empty()) return kDefaultSessionTimeout;
    // After parsing, the value is clamped: -5 becomes -1, and 10^9 becomes 52,704,000 (100 × 366 ×
    // 24 × 60 minutes).
    const std::optional<double> n = whole_number(text);
    if (!n) {
        if (log_bad)
            log("SessionTimeout \"" + text + "\" is not a whole number of minutes; using " +
                std::to_string(kDefaultSessionTimeout));
        return kDefaultSessionTimeout;
    }
    // The check-in caps the timeout at a century anyway.
    return static_cast<long>(std::clamp(*n, -1.0, 100.0 * 366 * 24 * 60));
}

long statement_timeout_seconds(const std::string& as_appinifile) {
    const std::string text =
        nv_inifile::of_getprofilestring(as_appinifile, "Database1", "StatementTimeout", "");
    // An empty key skips parsing. Empty and non-whole text both give 30, and a whole value is
    // clamped into 0..86,400 seconds, so -10 gives 0 and 100,000 gives 86,400.
    const std::optional<double> n = text.empty() ? std::nullopt : whole_number(text);
    if (!n) return kDefaultStatementTimeout;
    return static_cast<long>(std::clamp(*n, 0.0, 24.0 * 3600));
}

session_state check_in_session(platform::db::Transaction& t, int32_t al_connectionid, int32_t al_user_id,
                               std::string_view as_session, const std::string& as_appinifile) {
    // Only the state is returned; the user fields of the session_check are dropped here.
    return check_session(t, al_connectionid, al_user_id, as_session, as_appinifile).state;
}

bool list_cache_enabled(const std::string& as_appinifile) {
    const std::string text =
        platform::text::upper(nv_inifile::of_getprofilestring(as_appinifile, "Database1", "ListCache", ""));
    // The comparison is made after upper-casing, so "no", "No" and "false" all turn the cache off.
    // An empty or missing key, or any other text, leaves it on.
    return text != "0" && text != "NO" && text != "FALSE";
}

session_state check_in_by_statements(platform::db::Transaction& t, int32_t al_connectionid, int32_t al_user_id,
                                     std::string_view as_session) {
    // The count is taken before any statement runs, so reached() tells whether a statement from
    // here on found the database unreachable.
    const unsigned long long before = t.unreachable_count();
    const auto reached = [&] { return t.unreachable_count() == before; };
    const std::string id = std::to_string(al_connectionid);
    const std::string session(as_session);
    // A failed check-in on a reachable database does not decide the state; the row read below
    // still does.
    if (platform::db::run_checkin(t, al_connectionid, platform::now_local(), session) < 0) {
        log("Check-in of connection " + id + " failed: " + t.sqlerrtext);
        // Do not wait on the database a second time in this request.
        if (!reached()) return session_state::unreachable;
    }
    // Holds the three columns of kSessionQuery in order: rows with the id; of those, rows that are
    // this user's web connection with this token; and rows with this token whose user is out of
    // use.
    std::vector<Value> row{Value(0), Value(0), Value(0)};
    const Param params[] = {Param("al_connectionid", Value(al_connectionid)), Param("al_user_id", Value(al_user_id)),
                            Param("as_session", Value(session))};
    const Want wants[] = {Want::Number, Want::Number, Want::Number};
    if (t.select_into(kSessionQuery, params, row, wants) < 0) {
        log("Reading connection " + id + " failed: " + t.sqlerrtext);
        // A read error on a reachable database ends the session; only a lost connection leaves it
        // unknown.
        return reached() ? session_state::ended : session_state::unreachable;
    }
    // Example: an id reused by another logon gives 1, 0, 0 and ends. A duplicated id gives a count
    // of 2 and ends even when one of its rows matches.
    if (number(row[0]) == 1 && number(row[1]) == 1 && number(row[2]) == 0) return session_state::open;
    // Only the row carrying this session's token is deleted, and delete_session commits. A failure
    // is logged, but the state returned is still ended or unreachable.
    if (number(row[2]) > 0 && delete_session(t, al_connectionid, session) < 0)
        log("Ending connection " + id + " of a user out of use failed: " + t.sqlerrtext);
    return reached() ? session_state::ended : session_state::unreachable;
}

// libsodium fills 16 random bytes. sodium_bin2hex writes 32 lower-case hex digits plus a
// terminating NUL, hence the 33-byte buffer.
std::string new_session_token() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

long delete_session(platform::db::Transaction& t, int32_t al_connectionid, std::string_view as_session) {
    const Param params[] = {Param("id", Value(al_connectionid)), Param("session", Value(std::string(as_session)))};
    const long rc = t.execute(kDeleteSession, params);
    // On success the delete is committed at once. The statement's sqlerrtext is restored after the
    // commit, and a failing commit returns t.sqlcode instead of 0.
    if (rc == 0) {
        const std::string text = t.sqlerrtext;
        if (t.commit() < 0) return t.sqlcode;
        t.sqlerrtext = text;
        return 0;
    }
    // The rollback would overwrite t's error fields, so the statement's code, database code and
    // text are saved first and put back afterwards.
    if (rc < 0) {
        const long code = t.sqldbcode;
        const std::string text = t.sqlerrtext;
        (void)t.rollback();  // the statement's failure is the one reported
        t.sqlcode = rc;
        t.sqldbcode = code;
        t.sqlerrtext = text;
    }
    // A positive code, such as 100 when no row has this id and token, is returned with neither a
    // commit nor a rollback.
    return rc;
}

bool end_user_sessions(platform::db::Transaction& t, std::string_view as_username,
                       const std::optional<std::string>& keep_session, std::string* error) {
    // Only rows with WEB_CONNECTION = 1 are deleted; rows with any other value stay.
    std::string sql = "DELETE FROM SYS_CONNECTIONS WHERE WEB_CONNECTION = 1 AND USER_NAME = :name";
    std::vector<Param> params = {Param("name", Value(std::string(as_username)))};
    if (keep_session) {
        // NULL tokens compare as "", so keeping "" also keeps rows that have no token.
        sql += " AND COALESCE ( SESSION_TOKEN, '' ) <> :keep";
        params.emplace_back("keep", Value(*keep_session));
    }
    if (t.execute(sql, params) < 0) {
        if (error) *error = "Ending the sessions of " + std::string(as_username) + " failed: " + t.sqlerrtext;
        (void)t.rollback();  // the failure above is the one reported
        return false;
    }
    // A failed commit is reported the same way, and no rollback follows it.
    if (t.commit() < 0) {
        if (error) *error = "Ending the sessions of " + std::string(as_username) + " failed: " + t.sqlerrtext;
        return false;
    }
    return true;
}

}  // namespace config
