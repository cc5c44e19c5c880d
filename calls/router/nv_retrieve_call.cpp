// The call router: connection set-up, the two reads and the decision.
#include "calls/router/nv_retrieve_call.h"

#include <unistd.h>

#include <charconv>
#include <string_view>
#include <vector>

#include "config/nv_inifile.h"
#include "config/web_session.h"
#include "platform/db/transaction.h"
#include "platform/text.h"

namespace {

// A call number as a user types it: digits, blanks around them allowed, in
// 1..2147483647 (ids are 32-bit). Signs, fractions, exponents and anything
// else give 0, which no call has.
int32_t call_number(std::string_view text) {
    text = platform::text::trim_blanks(text);
    if (text.empty()) return 0;
    if (text.front() < '0' || text.front() > '9') return 0;
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return value > 0 ? value : 0;
}

// The first column of a one-row read as a whole number; fallback when there
// is no row, the read fails or the value is null or not a number.
long read_long(platform::db::Transaction& t, std::string_view sql, const char* name, int32_t key, long fallback) {
    const platform::db::Param params[] = {{name, platform::Value(static_cast<long>(key))}};
    const platform::db::Want wants[] = {platform::db::Want::Number};
    std::vector<platform::Value> row;
    if (t.select_into(sql, params, row, wants) != platform::db::kSqlOk || row.empty()) return fallback;
    const platform::Value& v = row[0];
    if (v.is_null() || v.kind() != platform::Kind::Number) return fallback;
    const double n = v.num();
    return n >= -2147483648.0 && n <= 2147483647.0 ? static_cast<long>(n) : fallback;
}

}  // namespace

nv_retrieve_call::nv_retrieve_call() {
    if (platform::db::Transaction* t = sqlca()) il_unreachable_mark = t->unreachable_count();
}

platform::db::Transaction* nv_retrieve_call::sqlca() { return instance() ? &instance()->sqlca() : nullptr; }

int16_t nv_retrieve_call::of_settrans(const std::string& dbms, const std::string& dbparm, const std::string& lock,
                                      const std::string& logid, const std::string& logpass,
                                      const std::string& database, const std::string& servername) {
    if (platform::db::Transaction* t = sqlca())
        config::assign_connect_fields(*t, {dbms, dbparm, lock, logid, logpass, database, servername});
    return 1;
}

int16_t nv_retrieve_call::of_getinifile(const std::string& as_req_inifile, std::string& as_inifile) {
    if (as_req_inifile.empty() || ::access(as_req_inifile.c_str(), F_OK) != 0) return -1;
    as_inifile = as_req_inifile;
    return 1;
}

std::string nv_retrieve_call::of_getsqlerrtext() {
    platform::db::Transaction* t = sqlca();
    return t ? t->sqlerrtext : std::string();
}

int16_t nv_retrieve_call::of_getsqldbcode() {
    platform::db::Transaction* t = sqlca();
    return t ? static_cast<int16_t>(t->sqldbcode) : 0;
}

// The fields are set on every call, also on an open connection: they take
// effect only at the next connect.
int16_t nv_retrieve_call::of_connectdb() {
    platform::db::Transaction* t = sqlca();
    if (!t) return -1;
    const config::connect_fields f = connect_.of_settings();
    of_settrans(f.dbms, f.dbparm, "", "", "", "", "");
    t->statement_timeout_seconds = f.statement_timeout_seconds;
    if (t->dbhandle() == 0 && t->connect() != 0) {
        iv_log.of_log("Could not connect to database.\nDBCode : " + std::to_string(t->sqldbcode) +
                      "\nDBText : " + t->sqlerrtext);
        return -1;
    }
    return 1;
}

std::string nv_retrieve_call::of_getinifilepath() { return nv_inifile::of_getinifilepath(); }

std::string nv_retrieve_call::of_getdbparm(const std::string& as_database) {
    return connect_.of_getdbparm(as_database);
}

int16_t nv_retrieve_call::of_getusertype(int32_t al_user_id) {
    platform::db::Transaction* t = sqlca();
    if (!t) return 0;
    const long type = read_long(*t, "SELECT USERS.USER_TYPE FROM USERS WHERE USERS.USER_ID = :user_id", "user_id",
                                al_user_id, 0);
    return type >= -32768 && type <= 32767 ? static_cast<int16_t>(type) : 0;
}

bool nv_retrieve_call::of_iscallclosed(int32_t al_call_no) {
    platform::db::Transaction* t = sqlca();
    if (!t) return false;
    return read_long(*t, "SELECT LOGGED_CALLS.CALL_CLOSED FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_NO = :call_no",
                     "call_no", al_call_no, 0) == 1;
}

std::string nv_retrieve_call::of_which_page(const std::string& as_call_no, int32_t al_user_id) {
    // Without a check-in this request has read no versions of its own.
    if (platform::db::Transaction* t = sqlca()) t->set_table_versions(nullptr);
    if (of_connectdb() != 1) return "qvViewACall.asp";
    return of_route(as_call_no, al_user_id, std::nullopt);
}

std::string nv_retrieve_call::of_route(const std::string& as_call_no, int32_t al_user_id,
                                       std::optional<int16_t> ai_type) {
    const int32_t ll_call_no = call_number(as_call_no);
    if (ll_call_no == 0) return "CallNotFound";
    // Customers never reach the edit page from here; the view page refuses
    // a call of another customer.
    if ((ai_type ? *ai_type : of_getusertype(al_user_id)) != 1) return "qvViewACall.asp";
    return of_iscallclosed(ll_call_no) ? "qvViewACall.asp" : "qvEditACall.asp";
}

std::string nv_retrieve_call::of_which_page_session(const std::string& as_call_no, int32_t al_user_id,
                                                    int32_t al_connection_id, const std::string& as_session) {
    platform::db::Transaction* t = sqlca();
    if (!t) return "SessionEnded";
    il_unreachable_mark = t->unreachable_count();
    if (of_connectdb() != 1) return "qvViewACall.asp";
    const config::session_check check =
        config::check_session(*t, al_connection_id, al_user_id, as_session, connect_.of_getappinifile());
    switch (check.state) {
        case config::session_state::open:
            return of_route(as_call_no, al_user_id,
                            check.user_known ? std::optional<int16_t>(config::user_type_of(check)) : std::nullopt);
        case config::session_state::ended: return "SessionEnded";
        case config::session_state::unreachable: break;
    }
    return "qvViewACall.asp";
}

bool nv_retrieve_call::of_databaseunreachable() {
    const platform::db::Transaction* t = sqlca();
    return t && t->unreachable_count() != il_unreachable_mark;
}
