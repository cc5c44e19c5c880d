// nv_webuser: logon validation, the getters and the refusal text.
#include "guard/nv_webuser.h"

#include <cstdio>
#include <memory>

#include "config/db_error_message.h"
#include "config/language.h"
#include "config/nv_inifile.h"
#include "config/password.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"

namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Login date without fractions: the databases keep whole seconds, and the
// two rows written from it must compare equal.
platform::DateTime logon_time() {
    platform::DateTime now = platform::now_local();
    now.time.microsecond = 0;
    return now;
}

long long_item(const platform::dw::DataStore& ds, long row, const char* col, long dflt) {
    std::optional<platform::Value> v = ds.get_item(row, col);
    if (!v || v->is_null() || v->kind() != platform::Kind::Number) return dflt;
    return static_cast<long>(v->num());
}

std::optional<std::string> text_item(const platform::dw::DataStore& ds, long row, const char* col) {
    std::optional<platform::Value> v = ds.get_item(row, col);
    if (!v || v->is_null() || v->kind() != platform::Kind::String) return std::nullopt;
    return v->str();
}

// The first row of ds (1-based) whose stored hash accepts as_password; 0
// when none does. Every row costs a hash, and so does a name without rows,
// so that the time of an answer does not tell which names exist.
long verified_row(const platform::dw::DataStore& ds, const std::string& as_password) {
    for (long row = 1; row <= ds.row_count(); ++row) {
        const std::string stored = text_item(ds, row, "user_password").value_or("");
        if (config::password_verify(as_password, stored)) return row;
    }
    if (ds.row_count() == 0) config::password_verify_nothing(as_password);
    return 0;
}

}  // namespace

std::string nv_webuser_logtime(const platform::DateTime& adt_when) {
    const int m = adt_when.date.month >= 1 && adt_when.date.month <= 12 ? adt_when.date.month : 1;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%02d %s %04d at %02d:%02d:%02d", adt_when.date.day, kMonths[m - 1],
                  adt_when.date.year, adt_when.time.hour, adt_when.time.minute, adt_when.time.second);
    return buf;
}

std::optional<int32_t> nv_webuser::of_getcustomer() { return il_cust_no; }

std::optional<std::string> nv_webuser::of_getcustomername() { return is_cust_name; }

int32_t nv_webuser::of_getuserid() { return il_userid; }

int32_t nv_webuser::of_getconnectionid() { return il_connection_id; }

std::string nv_webuser::of_getsqlerrtext() {
    platform::db::Transaction* t = sqlca();
    return t ? t->sqlerrtext : std::string();
}

int16_t nv_webuser::of_getsqldbcode() {
    platform::db::Transaction* t = sqlca();
    return t ? static_cast<int16_t>(t->sqldbcode) : 0;
}

std::string nv_webuser::of_getdbmessage(int16_t ai_code) {
    if (ai_code == 0)
        return config::language_text(nv_inifile::of_getlanguageinifilepath(), "logon", "incorrect",
                                     "Either the username and/or password entered are incorrect.");
    // A busy, full or read-only database is told in the product's words;
    // the log has the driver's.
    platform::db::Transaction* t = sqlca();
    const std::string text = of_getsqlerrtext();
    const std::string shown =
        config::db_failure_text(t ? t->dialect() : platform::db::Dialect::Unknown, ai_code, text);
    if (!shown.empty()) return shown;
    return "Could not connect to database.<BR><BR>DBCode : " + std::to_string(ai_code) + "<BR><BR>" + text;
}

int16_t nv_webuser::of_validateuser(const std::string& as_userid, const std::string& as_password) {
    if (of_checkuser(as_userid, as_password) != 1) {
        // The contract's logon closes its connection on a refusal too.
        if (ii_failure == refused) (void)close_connection();
        return -1;
    }
    return of_opensession();
}

long nv_webuser::rows_named(const std::string& as_userid, platform::dw::DataStore& ds) {
    platform::db::Transaction* t = sqlca();
    const unsigned long long mark = t ? t->unreachable_count() : 0;
    const unsigned long long busy_mark = t ? t->busy_count() : 0;
    ii_failure = none;
    auto failed = [&]() -> long {
        ii_failure = t && t->unreachable_count() != mark ? unreachable
                     : t && t->busy_count() != busy_mark ? busy
                                                         : database_error;
        return -1;
    };
    if (of_connectdb() != 1) return failed();
    if (!ds.set_dataobject("d_get_webuser_info_by_name") || ds.set_trans_object(t) != 1) return failed();
    const platform::db::Param by_name[] = {{"as_username", platform::Value(as_userid)}};
    const long found = ds.retrieve(by_name);
    // Only a read: its transaction ends here, before the counts' own.
    if (t->in_transaction()) (void)t->rollback();
    if (found < 0) {
        iv_log.of_log("Reading the user failed: " + t->sqlerrtext);
        return failed();
    }
    return found;
}

int16_t nv_webuser::of_nameknown(const std::string& as_userid) {
    platform::dw::DataStore ds;
    const long found = rows_named(as_userid, ds);
    return found < 0 ? -1 : found > 0 ? 1 : 0;
}

int16_t nv_webuser::of_samplecheck() {
    // No account has an empty name: the read finds nothing, as a made-up
    // name's would, and the hash is the one such a name costs.
    platform::dw::DataStore ds;
    if (rows_named("", ds) < 0) return -1;
    (void)verified_row(ds, "a password nobody types");
    return 1;
}

int16_t nv_webuser::of_checkuser(const std::string& as_userid, const std::string& as_password) {
    ids_checked.reset();
    platform::db::Transaction* t = sqlca();
    const unsigned long long mark = t ? t->unreachable_count() : 0;
    // A failure of the database is not the user's: it must not look like a refusal.
    const unsigned long long busy_mark = t ? t->busy_count() : 0;
    const auto database_failure = [&] {
        if (t && t->unreachable_count() != mark) return unreachable;
        return t && t->busy_count() != busy_mark ? busy : database_error;
    };
    ii_failure = none;
    if (of_connectdb() != 1) {
        ii_failure = database_failure();
        return -1;
    }
    auto refuse = [&](const std::string& line, failure_kind why) -> int16_t {
        ii_failure = why;
        // Nothing was written yet. A refused password keeps the connection
        // for the count that follows, as a name without an account does, so
        // that neither answer waits for a new connection the other does not
        // (the database's failures close it).
        if (why != refused || (t->in_transaction() && t->rollback() < 0)) (void)close_connection();
        iv_log.of_log(line);
        return -1;
    };
    const std::string attempted = as_userid + " attempted to log in on " + nv_webuser_logtime(platform::now_local());
    auto ds = std::make_shared<platform::dw::DataStore>();
    if (!ds->set_dataobject("d_get_webuser_info_by_name"))
        return refuse("SetDWObject: ERROR - Could not find datawindow 'd_get_webuser_info_by_name'", database_error);
    if (ds->set_trans_object(t) != 1) return refuse("Error setting transaction.\n" + t->sqlerrtext, database_error);
    const platform::db::Param by_name[] = {{"as_username", platform::Value(as_userid)}};
    const long found = ds->retrieve(by_name);
    if (found < 0) {
        iv_log.of_log("Reading the user failed: " + t->sqlerrtext);
        return refuse(attempted, database_failure());
    }
    long login_type = 0;
    std::string server;
    if (found == 1) {
        login_type = long_item(*ds, 1, "login_type", -1);  // null: the account logon
        server = text_item(*ds, 1, "server_name").value_or("");
    }

    long outcome = 0;
    if (login_type == 0) {
        // The stored form is a salted hash, so the password cannot be a
        // condition of the query: the rows of the name are verified here and
        // the accepted one is read again by its key.
        const long row = found >= 0 ? verified_row(*ds, as_password) : 0;
        const long user_id = row > 0 ? long_item(*ds, row, "user_id", 0) : 0;
        if (!ds->set_dataobject("d_get_webuser_info"))
            return refuse("SetDWObject: ERROR - Could not find datawindow 'd_get_webuser_info'", database_error);
        if (ds->set_trans_object(t) != 1) return refuse("Error setting transaction.\n" + t->sqlerrtext, database_error);
        if (row > 0) {
            const platform::db::Param by_key[] = {{"as_username", platform::Value(as_userid)},
                                                  {"al_userid", platform::Value(user_id)}};
            outcome = ds->retrieve(by_key);
            if (outcome < 0) {
                iv_log.of_log("Reading the user failed: " + t->sqlerrtext);
                return refuse(attempted, database_failure());
            }
        }
    } else {
        uint32_t token = 0;
        outcome = logonusera(as_userid, server, as_password, 2, 0, token) ? 1 : 0;
    }
    // A user out of use is refused like a wrong password, after the same
    // work, so that the answer does not tell the two apart.
    if (outcome <= 0 || long_item(*ds, 1, "users_out_of_use", 0) == 1) return refuse(attempted, refused);
    // The read ends here: whoever asked may be gone before the session
    // opens, and a check that goes no further holds nothing.
    if (t->in_transaction()) (void)t->rollback();
    ids_checked = std::move(ds);
    is_checked_name = as_userid;
    return 1;
}

int16_t nv_webuser::of_opensession() {
    platform::db::Transaction* t = sqlca();
    ii_failure = none;
    if (!ids_checked || !t) {
        ii_failure = database_error;
        return -1;
    }
    std::shared_ptr<platform::dw::DataStore> ds = std::move(ids_checked);
    const std::string as_userid = is_checked_name;
    const unsigned long long mark = t->unreachable_count();
    const unsigned long long busy_mark = t->busy_count();
    const auto database_failure = [&] {
        if (t->unreachable_count() != mark) return unreachable;
        return t->busy_count() != busy_mark ? busy : database_error;
    };
    if (of_connectdb() != 1) {
        ii_failure = database_failure();
        return -1;
    }
    idt_logindate = logon_time();
    // Either way the logon goes on; a failed commit has ended the
    // transaction as a rollback would.
    const bool saved =
        ds->set_item(1, "login_date", platform::Value(idt_logindate)) == 1 && ds->update(true, true) == 1;
    if (!saved || t->commit() < 0) {
        iv_log.of_log("Could not update login date");
        if (!saved) (void)t->rollback();  // the failed save's error was raised already
    }
    const long cust = long_item(*ds, 1, "cust_no", -1);
    std::optional<platform::Value> cust_value = ds->get_item(1, "cust_no");
    if (cust_value && !cust_value->is_null()) {
        il_cust_no = static_cast<int32_t>(cust);
        is_cust_name = text_item(*ds, 1, "cust_name");
    } else {
        il_cust_no.reset();
    }
    il_userid = static_cast<int32_t>(long_item(*ds, 1, "user_id", 0));
    const auto user_type = static_cast<int16_t>(long_item(*ds, 1, "user_type", 0));
    const std::string user_name = text_item(*ds, 1, "user_name").value_or("");
    ds.reset();

    // Only tidies ended sessions: its outcome is not examined.
    (void)t->execute_immediate("EXECUTE SP_CHECKIN(0)");
    il_connection_id = of_getconnection(user_name, user_type);
    if (il_connection_id == -1) {
        ii_failure = database_failure();
        return 0;
    }
    // The check-in and the closing commit the new row. Should either fail,
    // the row may be gone and the first page would end the session: the
    // logon is refused with that database error instead.
    auto not_recorded = [&]() -> int16_t {
        ii_failure = database_failure();
        const long code = t->sqldbcode;
        const std::string text = t->sqlerrtext;
        (void)t->rollback();  // a row still pending goes with the refused logon
        // Under autocommit the row is stored already: it goes too, when the
        // connection still serves.
        const platform::db::Param id[] = {{"id", platform::Value(static_cast<long>(il_connection_id))}};
        if (t->dbhandle() != 0 && t->execute("DELETE FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id", id) == 0)
            (void)t->commit();  // a row that stays ends with its session's timeout
        (void)close_connection();  // nothing is left to commit
        t->sqlcode = platform::db::kSqlError;
        t->sqldbcode = code;
        t->sqlerrtext = text;
        iv_log.of_log(as_userid + " could not be given a session: " + text);
        return -1;
    };
    if (t->execute_immediate("EXECUTE SP_CHECKIN(" + std::to_string(il_connection_id) + ")") < 0 ||
        close_connection() < 0)
        return not_recorded();
    iv_log.of_log(as_userid + " logged in on " + nv_webuser_logtime(platform::now_local()));
    return 1;
}

int16_t nv_webuser::of_getfailure() { return ii_failure; }

std::string nv_webuser::of_getsessiontoken() { return is_session_token; }
