// The page base's service half: the session check-in and the user
// type.
//
// A connection id alone proves nothing (ids are small and reused), so the
// check-in passes only for the session's own row: config/web_session.h has
// the one check every request makes. SP_CHECKIN commits at once
// (platform/db).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "config/web_session.h"
#include "engine/nv_remote_datawindow.h"
#include "platform/value.h"

// Checks in for the user given to the last of_checkinuser on this page
// object (without one every check-in fails) and the request's session token.
// A database that cannot be reached fails the check-in too; the host tells
// that apart with of_databaseunreachable.
int16_t nv_remote_datawindow::of_checkin(int32_t al_connectionid) {
    platform::db::Transaction* sqlca = of_sqlca();
    ib_sessionuserknown = false;
    if (!sqlca || !il_checkinuser) return -1;
    const config::session_check check =
        config::check_session(*sqlca, al_connectionid, *il_checkinuser, is_sessiontoken, of_getappinifile());
    if (check.state != config::session_state::open) return -1;
    // The check-in's own stamp is bookkeeping, not the request's work.
    il_commit_mark = sqlca->commit_count();
    ib_sessionuserknown = check.user_known;
    ii_sessionusertype = config::user_type_of(check);
    is_sessionrights = check.rights;
    return 1;
}

// A page embedded in one that has checked in this very session and user in
// this request passes without a second round trip.
int16_t nv_remote_datawindow::of_checkinuser(int32_t al_connectionid, int32_t al_user_id) {
    il_checkinuser = al_user_id;
    const std::pair<int32_t, int32_t> who{al_connectionid, al_user_id};
    if (io_embedder && io_embedder->who == who) {
        ib_sessionuserknown = io_embedder->user_known;
        ii_sessionusertype = io_embedder->user_type;
        is_sessionrights = io_embedder->rights;
        if (platform::db::Transaction* sqlca = of_sqlca()) sqlca->set_table_versions(io_embedder->versions);
        return 1;
    }
    const int16_t rc = of_checkin(al_connectionid);
    if (rc == 1) il_checkedin = who;
    return rc;
}

int16_t nv_remote_datawindow::of_setsessiontoken(const std::string& as_session) {
    is_sessiontoken = as_session;
    return 1;
}

bool nv_remote_datawindow::of_databaseunreachable() {
    const platform::db::Transaction* sqlca = of_sqlca();
    return sqlca && sqlca->unreachable_count() != il_unreachable_mark;
}

bool nv_remote_datawindow::of_databasebusy() {
    const platform::db::Transaction* sqlca = of_sqlca();
    return sqlca && sqlca->busy_count() != il_busy_mark && sqlca->commit_count() == il_commit_mark;
}

void nv_remote_datawindow::of_markrequest() {
    if (const platform::db::Transaction* sqlca = of_sqlca()) {
        il_unreachable_mark = sqlca->unreachable_count();
        il_busy_mark = sqlca->busy_count();
        il_commit_mark = sqlca->commit_count();
    }
}

// 0 when there is no such user, the read failed or the stored value is no
// integer (all treated as a customer). The checked-in user's type came with
// the check-in.
int16_t nv_remote_datawindow::of_getusertype(int32_t al_user_id) {
    if (ib_sessionuserknown && il_checkinuser == al_user_id) return ii_sessionusertype;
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
