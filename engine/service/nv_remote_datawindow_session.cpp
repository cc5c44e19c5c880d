// The page base's service half: the session check-in and the user
// type.
//
// A connection id alone proves nothing (ids are small and reused), so the
// check-in passes only when, after SP_CHECKIN, exactly one SYS_CONNECTIONS
// row has the id and that row is a web connection of the request's user
// (its USER_NAME is the user's USERS.USER_NAME; both columns compare
// without regard to case). SP_CHECKIN commits at once (platform/db).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/nv_inifile.h"
#include "engine/nv_remote_datawindow.h"
#include "engine/page_log.h"
#include "platform/value.h"

namespace {

constexpr long kDefaultSessionTimeout = 30;

// [Application] SessionTimeout in whole minutes; the default when missing
// or not a whole number (logged, so that a typo does not pass unseen).
long session_timeout(const std::string& as_appinifile) {
    std::string text =
        nv_inifile::of_getprofilestring(as_appinifile, "Application", "SessionTimeout", "");
    if (text.empty()) return kDefaultSessionTimeout;
    std::optional<double> n = platform::parse_number(text);
    if (!n || !std::isfinite(*n) || *n != std::floor(*n)) {
        engine::page_log("SessionTimeout \"" + text + "\" is not a whole number of minutes; using " +
                         std::to_string(kDefaultSessionTimeout));
        return kDefaultSessionTimeout;
    }
    // The check-in caps the timeout at a century anyway.
    return static_cast<long>(std::clamp(*n, -1.0, 100.0 * 366 * 24 * 60));
}

constexpr const char* kCheckinQuery =
    "SELECT COUNT ( 1 ), SUM ( CASE WHEN SYS_CONNECTIONS.WEB_CONNECTION = 1 AND "
    "SYS_CONNECTIONS.USER_NAME = ( SELECT USERS.USER_NAME FROM USERS WHERE USERS.USER_ID = :al_user_id ) "
    "THEN 1 ELSE 0 END ) FROM SYS_CONNECTIONS WHERE SYS_CONNECTIONS.CONNECTION_ID = :al_connectionid";

bool is_one(const platform::Value& v) { return v.kind() == platform::Kind::Number && v.num() == 1; }

}  // namespace

// Checks in for the user given to the last of_checkinuser on this page
// object; without one every check-in fails.
int16_t nv_remote_datawindow::of_checkin(int32_t al_connectionid) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca || !il_checkinuser) return -1;
    sqlca->checkin_timeout_minutes = session_timeout(of_getappinifile());
    if (sqlca->execute_immediate("EXECUTE SP_CHECKIN(" + std::to_string(al_connectionid) + ")") < 0)
        engine::page_log("Check-in of connection " + std::to_string(al_connectionid) +
                         " failed: " + sqlca->sqlerrtext);
    std::vector<platform::Value> row{platform::Value(0), platform::Value(0)};
    platform::db::Param params[] = {
        platform::db::Param("al_connectionid", platform::Value(al_connectionid)),
        platform::db::Param("al_user_id", platform::Value(*il_checkinuser))};
    std::vector<platform::db::Want> wants{platform::db::Want::Number, platform::db::Want::Number};
    if (sqlca->select_into(kCheckinQuery, params, row, wants) < 0) {
        engine::page_log("Reading connection " + std::to_string(al_connectionid) +
                         " failed: " + sqlca->sqlerrtext);
        return -1;
    }
    return is_one(row[0]) && is_one(row[1]) ? 1 : -1;
}

int16_t nv_remote_datawindow::of_checkinuser(int32_t al_connectionid, int32_t al_user_id) {
    il_checkinuser = al_user_id;
    return of_checkin(al_connectionid);
}

// 0 when there is no such user, the read failed or the stored value is no
// integer (all treated as a customer).
int16_t nv_remote_datawindow::of_getusertype(int32_t al_user_id) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return 0;
    std::vector<platform::Value> row{platform::Value(0)};
    platform::db::Param id("al_user_id", platform::Value(al_user_id));
    const long rc = sqlca->select_into("SELECT USERS.USER_TYPE FROM USERS WHERE USERS.USER_ID = :al_user_id",
                                       {&id, 1}, row, std::vector<platform::db::Want>{platform::db::Want::Number});
    if (rc != 0 || row[0].kind() != platform::Kind::Number) return 0;
    // A stored 65537 must not wrap into a technician's 1.
    double type = row[0].num();
    if (type != std::floor(type) || type < INT16_MIN || type > INT16_MAX) return 0;
    return static_cast<int16_t>(type);
}
