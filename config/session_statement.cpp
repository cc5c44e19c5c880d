// The one statement every request starts with: the check-in, the session row
// check, the user's type and rights and the list versions in one round trip.
// PostgreSQL runs the function hd_session_check (config/schema/list_versions.cpp);
// SQLite one SELECT, followed by the check-in's writes and the SELECT once
// more only when a write is due (a stamp every half minute or so).
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "config/nv_logfile.h"
#include "config/schema/list_versions.h"
#include "config/web_session.h"
#include "platform/db/checkin.h"
#include "platform/db/list_cache.h"
#include "platform/db/savepoint.h"
#include "platform/db/transaction.h"
#include "platform/value.h"

namespace config {

namespace {

using platform::Value;
using platform::db::Dialect;
using platform::db::Param;
using platform::db::Want;

constexpr const char* kPgSession =
    "SELECT o_rows, o_own, o_out_of_use, o_user_type, o_rights, o_versions, o_unguarded FROM hd_session_check("
    "CAST(:id AS BIGINT), CAST(:now AS TIMESTAMP), CAST(:cutoff AS TIMESTAMP), CAST(:session AS VARCHAR), "
    "CAST(:user_id AS BIGINT))";

// The same columns on SQLite, then what the check-in would write: the
// session's row to stamp, expired web sessions to end.
constexpr const char* kSqliteSession =
    "SELECT (SELECT COUNT(1) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id), "
    "(SELECT COALESCE(SUM(CASE WHEN SYS_CONNECTIONS.WEB_CONNECTION = 1 "
    "AND COALESCE(SYS_CONNECTIONS.SESSION_TOKEN, '') = :session "
    "AND SYS_CONNECTIONS.USER_NAME = (SELECT USERS.USER_NAME FROM USERS WHERE USERS.USER_ID = :user_id) "
    "THEN 1 ELSE 0 END), 0) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id), "
    "(SELECT COALESCE(SUM(CASE WHEN COALESCE(SYS_CONNECTIONS.SESSION_TOKEN, '') = :session "
    "AND (SELECT USERS.OUT_OF_USE FROM USERS WHERE USERS.USER_ID = :user_id) = 1 "
    "THEN 1 ELSE 0 END), 0) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id), "
    "(SELECT USERS.USER_TYPE FROM USERS WHERE USERS.USER_ID = :user_id), "
    "(SELECT PROFILES.ACCESS_RIGHTS FROM USERS, PROFILES WHERE USERS.PROFILE_NO = PROFILES.PROFILE_NO "
    "AND USERS.USER_ID = :user_id), ";
constexpr const char* kSqliteVersions =
    "(SELECT group_concat(TABLE_NAME || '=' || VERSION, ',') FROM CACHE_VERSIONS), "
    "3 * (SELECT COUNT(1) FROM CACHE_VERSIONS) - "
    "(SELECT COUNT(1) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'HD_CACHE_%'), ";
// Without the version table: whether it has come back.
constexpr const char* kSqliteNoVersions =
    "NULL, (SELECT COUNT(1) FROM sqlite_master WHERE type = 'table' AND name = 'CACHE_VERSIONS') - 1, ";
constexpr const char* kSqliteDue =
    "(SELECT COUNT(1) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id AND COALESCE(SESSION_TOKEN, '') = :session "
    "AND (LAST_CHECKIN IS NULL OR LAST_CHECKIN < :fresh OR LAST_CHECKIN > :now)), "
    "EXISTS (SELECT 1 FROM SYS_CONNECTIONS WHERE WEB_CONNECTION = 1 AND LAST_CHECKIN < :cutoff)";

constexpr Want kWants[] = {Want::Number, Want::Number, Want::Number, Want::Number, Want::String,
                           Want::String, Want::Number, Want::Number, Want::Number};
enum Column { kRows, kOwn, kOutOfUse, kUserType, kRights, kVersions, kUnguarded, kStampDue, kExpireDue };

// Databases (by DBParm) whose SQLite version table was missing: read
// without it until it is back.
std::mutex g_without_mu;
std::set<std::string> g_without_versions;

bool without_versions(const platform::db::Transaction& t) {
    std::lock_guard lock(g_without_mu);
    return g_without_versions.count(t.dbparm) > 0;
}

void set_without_versions(const platform::db::Transaction& t, bool without) {
    std::lock_guard lock(g_without_mu);
    if (without)
        g_without_versions.insert(t.dbparm);
    else
        g_without_versions.erase(t.dbparm);
}

// Why the cache is off (0: it is not), so that each turn off is logged once
// rather than on every request.
enum Off { kOn, kSettingOff, kNoTable, kNoTrigger, kNoStatement };
std::atomic<int> g_off{kOn};

void note_state(Off off, const std::string& line) {
    const int was = g_off.exchange(off);
    if (off != kOn && off != kSettingOff && was != off) nv_logfile().of_log(line);
}

double number(const std::vector<Value>& row, size_t k) {
    return row.size() > k && row[k].kind() == platform::Kind::Number ? row[k].num() : 0;
}

// SQLite: the version table is gone. Its triggers would make every change
// of a cached table fail, so they go too; installing the schema again
// brings both back.
void version_table_gone(platform::db::Transaction& t, const std::string& error) {
    set_without_versions(t, true);
    note_state(kNoTable, "The list cache is off: the version table CACHE_VERSIONS is missing (" + error + ")");
    std::string drop_error;
    if (!drop_sqlite_version_triggers(t, &drop_error)) nv_logfile().of_log(drop_error);
}

// A failed statement is followed by others (statement by statement, or
// without the versions): in a transaction it takes a savepoint, which
// outside one costs nothing.
bool read_postgres(platform::db::Transaction& t, const std::vector<Param>& params, std::vector<Value>& row) {
    platform::db::Savepoint keep(t);
    return t.select_into(kPgSession, params, row, std::span<const Want>(kWants, kUnguarded + 1)) == 0 &&
           keep.commit() == 0;
}

bool select_sqlite(platform::db::Transaction& t, const std::vector<Param>& params, bool versions,
                   std::vector<Value>& row) {
    const std::string sql = std::string(kSqliteSession) + (versions ? kSqliteVersions : kSqliteNoVersions) + kSqliteDue;
    platform::db::Savepoint keep(t);
    return t.select_into(sql, params, row, kWants) == 0 && keep.commit() == 0;
}

// False with t's status set when the statement failed. A failed write is
// logged and the row read again: the check goes on as the procedure's
// callers always did.
bool read_sqlite(platform::db::Transaction& t, const std::vector<Param>& params, int32_t id, std::vector<Value>& row) {
    const unsigned long long before = t.unreachable_count();
    bool versions = !without_versions(t);
    if (!select_sqlite(t, params, versions, row)) {
        if (!versions || t.unreachable_count() != before) return false;
        const std::string error = t.sqlerrtext;
        versions = false;
        if (!select_sqlite(t, params, false, row)) return false;
        if (number(row, kUnguarded) < 0) version_table_gone(t, error);
    } else if (!versions && number(row, kUnguarded) == 0) {
        // The table is back (installed again): read the versions at once.
        set_without_versions(t, false);
        versions = true;
        if (!select_sqlite(t, params, true, row)) return false;
    }
    const bool stamp = number(row, kStampDue) > 0, expire = number(row, kExpireDue) > 0;
    if (!stamp && !expire) return true;
    if (platform::db::write_sqlite_checkin(t, params, expire, stamp) < 0) {
        nv_logfile().of_log("Check-in of connection " + std::to_string(id) + " failed: " + t.sqlerrtext);
        if (t.unreachable_count() != before) return false;
    } else if (!expire) {
        return true;  // a stamp changes nothing the row says
    }
    // Ending expired sessions may have ended this one.
    return select_sqlite(t, params, versions, row);
}

// Hands t the versions of the row, or none (logged once) when the version
// table or a trigger is missing; then every kept answer is dropped, since a
// change may have passed unversioned.
void take_versions(platform::db::Transaction& t, const std::vector<Value>& row, unsigned long long epoch) {
    const bool have = row.size() > kVersions && row[kVersions].kind() == platform::Kind::String;
    if (!have || number(row, kUnguarded) != 0) {
        if (!have)
            note_state(kNoTable, "The list cache is off: the version table CACHE_VERSIONS is missing");
        else
            note_state(kNoTrigger, "The list cache is off: a trigger that versions a cached table is missing or "
                                   "disabled");
        platform::db::clear_list_cache();
        return;
    }
    std::optional<platform::db::TableVersions> versions = platform::db::parse_table_versions(row[kVersions].str());
    if (!versions) return;
    versions->epoch = epoch;
    versions->writes = platform::db::thread_writes();
    versions->unversioned = &unversioned_columns();
    t.set_table_versions(std::make_shared<const platform::db::TableVersions>(std::move(*versions)));
    note_state(kOn, "");
}

}  // namespace

int16_t user_type_of(const session_check& check) {
    if (!check.user_type) return 0;
    const double type = *check.user_type;
    if (type != std::floor(type) || type < INT16_MIN || type > INT16_MAX) return 0;
    return static_cast<int16_t>(type);
}

session_check check_session(platform::db::Transaction& t, int32_t al_connectionid, int32_t al_user_id,
                            std::string_view as_session, const std::string& as_appinifile) {
    t.set_table_versions(nullptr);
    const unsigned long long before = t.unreachable_count(), busy = t.busy_count();
    const auto reached = [&] { return t.unreachable_count() == before; };
    t.checkin_timeout_minutes = session_timeout_minutes(as_appinifile, true);
    const bool cache = list_cache_enabled(as_appinifile);
    const unsigned long long epoch = platform::db::list_cache_epoch();
    const std::string id = std::to_string(al_connectionid);
    const std::string session(as_session);

    std::vector<Param> params = platform::db::checkin_params(t, al_connectionid, platform::now_local(), session);
    params.emplace_back("user_id", Value(al_user_id));
    std::vector<Value> row;
    const bool read = t.dialect() == Dialect::SQLite ? read_sqlite(t, params, al_connectionid, row)
                                                     : read_postgres(t, params, row);
    session_check out;
    if (!read) {
        if (!reached()) {
            nv_logfile().of_log("Check-in of connection " + id + " failed: " + t.sqlerrtext);
            out.state = session_state::unreachable;
            return out;
        }
        // A row held by another writer is no reason to give the statement up.
        if (t.busy_count() == busy)
            note_state(kNoStatement, "The list cache is off and the session check runs statement by statement: " +
                                         t.sqlerrtext);
        out.state = check_in_by_statements(t, al_connectionid, al_user_id, as_session);
        return out;
    }
    out.user_known = true;
    if (row[kUserType].kind() == platform::Kind::Number) out.user_type = row[kUserType].num();
    if (row[kRights].kind() == platform::Kind::String) out.rights = row[kRights].str();
    if (cache)
        take_versions(t, row, epoch);
    else
        note_state(kSettingOff, "");
    if (number(row, kRows) == 1 && number(row, kOwn) == 1 && number(row, kOutOfUse) == 0) {
        out.state = session_state::open;
        return out;
    }
    t.set_table_versions(nullptr);
    if (number(row, kOutOfUse) > 0 && delete_session(t, al_connectionid, session) < 0)
        nv_logfile().of_log("Ending connection " + id + " of a user out of use failed: " + t.sqlerrtext);
    out.state = reached() ? session_state::ended : session_state::unreachable;
    return out;
}

}  // namespace config
