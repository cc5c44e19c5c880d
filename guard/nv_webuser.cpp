// nv_webuser: logon validation, the getters and the refusal text.
#include "guard/nv_webuser.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "config/db_error_message.h"
#include "config/language.h"
#include "config/nv_inifile.h"
#include "config/password.h"
#include "config/schema/user_name_keys.h"
#include "platform/canonical_name.h"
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

int16_t nv_webuser::of_preparecheck() {
    config::prepare_password_decoy();
    return 1;
}

void nv_webuser::fill_missing_keys() {
    platform::db::Transaction* t = sqlca();
    // Nothing of a logon is pending here (the counts commit their own).
    if (t->in_transaction()) (void)t->rollback();
    const std::optional<bool> missing = config::users_missing_keys(*t);
    if (missing && !*missing) return;
    if (!missing || config::fill_user_name_keys(*t) < 0)
        iv_log.of_log("Computing the user names' missing keys failed: " + t->sqlerrtext);
}

long nv_webuser::account_row(platform::dw::DataStore& ds, const std::string& key) {
    platform::db::Transaction* t = sqlca();
    long row = 0;
    for (long r = 1; r <= ds.row_count(); ++r) {
        const std::string name = text_item(ds, r, "user_name").value_or("");
        const long user_id = long_item(ds, r, "user_id", 0);
        if (config::name_has_key(name, key)) {
            if (row > 0) {
                iv_log.of_log("The users " + std::to_string(long_item(ds, row, "user_id", 0)) + " and " +
                              std::to_string(user_id) +
                              " have names that are one spelling apart: neither logs on until one is renamed");
                return 0;
            }
            row = r;
        } else if (!config::forget_user_name_key(*t, user_id, key)) {
            iv_log.of_log("The name key of user " + std::to_string(user_id) + " is wrong and could not be cleared: " +
                          t->sqlerrtext);
        } else {
            iv_log.of_log("The name key of user " + std::to_string(user_id) + " was wrong: cleared");
        }
    }
    return row;
}

int16_t nv_webuser::of_checkuser(const std::string& as_userid, const std::string& as_password) {
    ids_checked.reset();
    is_rehashed.reset();
    platform::db::Transaction* t = sqlca();
    ii_failure = none;
    {
        const unsigned long long mark = t ? t->unreachable_count() : 0;
        if (of_connectdb() != 1) {
            ii_failure = t && t->unreachable_count() != mark ? unreachable : database_error;
            return -1;
        }
    }
    // Every logon does this first, whatever its name: keys other programs
    // left missing are computed before any is looked up.
    fill_missing_keys();
    const unsigned long long mark = t->unreachable_count();
    // A failure of the database is not the user's: it must not look like a refusal.
    const unsigned long long busy_mark = t->busy_count();
    const auto database_failure = [&] {
        if (t->unreachable_count() != mark) return unreachable;
        return t->busy_count() != busy_mark ? busy : database_error;
    };
    auto refuse = [&](const std::string& line, failure_kind why) -> int16_t {
        ii_failure = why;
        // Nothing was written yet. A refused password keeps the connection
        // for the count that follows, whatever the name, so that no answer
        // waits for a new connection another does not (the database's
        // failures close it).
        if (why != refused || (t->in_transaction() && t->rollback() < 0)) (void)close_connection();
        iv_log.of_log(line);
        return -1;
    };
    const std::string attempted = as_userid + " attempted to log in on " + nv_webuser_logtime(platform::now_local());
    const std::string key = platform::text::canonical_name_key(as_userid);
    auto ds = std::make_shared<platform::dw::DataStore>();
    if (!ds->set_dataobject("d_get_webuser_info_by_name"))
        return refuse("SetDWObject: ERROR - Could not find datawindow 'd_get_webuser_info_by_name'", database_error);
    if (ds->set_trans_object(t) != 1) return refuse("Error setting transaction.\n" + t->sqlerrtext, database_error);
    const platform::db::Param by_key[] = {{"as_namekey", platform::Value(key)}};
    if (ds->retrieve(by_key) < 0) {
        iv_log.of_log("Reading the user failed: " + t->sqlerrtext);
        return refuse(attempted, database_failure());
    }
    const long row = account_row(*ds, key);
    const long login_type = row > 0 ? long_item(*ds, row, "login_type", -1) : 0;  // null: the account logon
    const std::string stored = row > 0 ? text_item(*ds, row, "user_password").value_or("") : std::string();

    // One check whatever the name: a database password against the
    // account's stored form, or against the decoy when there is no account
    // (the same hash); the operating system's for an account logon.
    bool accepted = false;
    if (login_type == 0) {
        if (row > 0) accepted = config::password_verify(as_password, stored);
        else config::password_verify_nothing(as_password);
    } else {
        uint32_t token = 0;
        accepted = logonusera(as_userid, text_item(*ds, row, "server_name").value_or(""), as_password, 2, 0, token);
    }
    const long user_id = row > 0 ? long_item(*ds, row, "user_id", 0) : 0;
    if (!ds->set_dataobject("d_get_webuser_info"))
        return refuse("SetDWObject: ERROR - Could not find datawindow 'd_get_webuser_info'", database_error);
    if (ds->set_trans_object(t) != 1) return refuse("Error setting transaction.\n" + t->sqlerrtext, database_error);
    long outcome = 0;
    if (accepted) {
        // The accepted user read again by its id, while it still has the key.
        const platform::db::Param by_id[] = {{"as_namekey", platform::Value(key)},
                                             {"al_userid", platform::Value(user_id)}};
        outcome = ds->retrieve(by_id);
        if (outcome < 0) {
            iv_log.of_log("Reading the user failed: " + t->sqlerrtext);
            return refuse(attempted, database_failure());
        }
    }
    // A user out of use is refused like a wrong password, after the same
    // work, so that the answer does not tell the two apart.
    if (outcome <= 0 || long_item(*ds, 1, "users_out_of_use", 0) == 1) return refuse(attempted, refused);
    // The read ends here: whoever asked may be gone before the session
    // opens, and a check that goes no further holds nothing.
    if (t->in_transaction()) (void)t->rollback();
    // A stored form of another cost than the install's is made anew, so
    // that this account's checks come to cost what the decoy's do.
    if (login_type == 0)
        if (std::optional<std::string> anew = config::password_rehash(as_password, stored))
            is_rehashed = std::make_pair(stored, std::move(*anew));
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
    if (is_rehashed) store_rehashed(long_item(*ds, 1, "user_id", 0));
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

void nv_webuser::store_rehashed(long user_id) {
    platform::db::Transaction* t = sqlca();
    const auto [was, anew] = *std::exchange(is_rehashed, std::nullopt);
    // Only while the password is still the one verified: a change
    // meanwhile is kept.
    const platform::db::Param p[] = {{"anew", platform::Value(anew)},
                                     {"id", platform::Value(user_id)},
                                     {"was", platform::Value(was)}};
    const long rc =
        t->execute("UPDATE USERS SET USER_PASSWORD = :anew WHERE USER_ID = :id AND USER_PASSWORD = :was", p);
    if (rc < 0 || t->commit() < 0) {
        iv_log.of_log("Could not store the password at the install's cost: " + t->sqlerrtext);
        (void)t->rollback();
    }
}

int16_t nv_webuser::of_getfailure() { return ii_failure; }

std::string nv_webuser::of_getsessiontoken() { return is_session_token; }
