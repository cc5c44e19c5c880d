// The change-password form's save: the session's own row, the right to
// change, the typed passwords and the new stored form.
#include "frame/uo_changepass_serviceclass.h"

#include <string>
#include <string_view>
#include <vector>

#include "config/guess_counts.h"
#include "config/language.h"
#include "config/nv_datetime.h"
#include "config/nv_inifile.h"
#include "config/password.h"
#include "engine/nv_datastore.h"
#include "engine/page_log.h"
#include "frame/change_password_guesses.h"
#include "frame/change_password_rules.h"
#include "platform/db/transaction.h"
#include "platform/guess_run.h"
#include "platform/text.h"

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

Value item(const nv_datastore& ds, std::string_view column, bool original = false) {
    return ds.get_item(1, column, dw::Buffer::Primary, original).value_or(Value());
}

std::string text_of(const Value& v) { return v.kind() == Kind::String ? v.str() : std::string(); }

long refuse(nv_datastore& ds, const std::string& as_text) {
    ds.raise_dberror(-1, as_text, "", dw::Buffer::Primary, 1);
    return 1;
}

// The form holds exactly the row the page retrieved for its session's user.
bool own_row(const nv_datastore& ds) {
    if (ds.row_count() != 1 || ds.deleted_count() != 0 || ds.filtered_count() != 0) return false;
    const auto status = ds.get_item_status(1, 0, dw::Buffer::Primary);
    if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified) return false;
    const std::optional<Value> wanted = ds.argument("ai_user_id");
    const Value held = item(ds, "user_id", true);
    return wanted && wanted->kind() == Kind::Number && held.kind() == Kind::Number && wanted->num() == held.num();
}

// The user's stored password, right and name as the save reads them.
struct StoredUser {
    std::string password, name;
    bool may_change = false;
};

// Reads the user's row (locked until the transaction ends when lock): 0
// found, 100 gone, < 0 a database error.
long read_user(platform::db::Transaction& t, const Value& user, bool lock, StoredUser& out) {
    const platform::db::Param params[] = {{"al_user_id", user}};
    std::vector<Value> row(3);
    const platform::db::Want wants[] = {platform::db::Want::String, platform::db::Want::Number,
                                        platform::db::Want::String};
    const std::string sql =
        std::string("SELECT USERS.USER_PASSWORD, USERS.CHANGE_PASSWORD, USERS.USER_NAME FROM USERS WHERE "
                    "USERS.USER_ID = :al_user_id") +
        (lock ? " FOR UPDATE" : "");
    const long rc = t.select_into(sql, params, row, wants);
    if (rc == 0) out = {text_of(row[0]), text_of(row[2]), row[1].kind() == Kind::Number && row[1].num() == 1};
    return rc;
}

long too_many(nv_datastore& ds, const std::string& ini, const std::string& name) {
    (void)engine::page_log("Change password refused for " + name + ": too many wrong old passwords");
    return refuse(ds, config::language_text_not_blank(ini, "change password", "toomany",
                                                      "Too many wrong old passwords. Please wait a few minutes "
                                                      "and try again."));
}

long database_failed(nv_datastore& ds, platform::db::Transaction& t) {
    const std::string why = "The password could not be changed: " + t.sqlerrtext;
    if (t.in_transaction()) (void)t.rollback();
    return refuse(ds, why);
}

// Other checks of the user's old password hold every place: nothing is
// told, right or wrong.
long busy(nv_datastore& ds, const std::string& ini, const std::string& name) {
    (void)engine::page_log("Change password refused for " + name + ": other changes of the password being checked");
    return refuse(ds, config::language_text_not_blank(ini, "change password", "busy",
                                                      "Other changes of this password are being checked. Please "
                                                      "try again in a moment."));
}

}  // namespace

// The hashes run before any transaction (a hash takes long, and SQLite's
// write lock is the whole database's). Before them the attempt takes a
// place on the user's count, as a logon does: a refused attempt costs no
// hash, and attempts being checked plus failures never pass the limit,
// however many are sent at once to any host. A wrong old password turns its
// place into a failure; a right one gives it back, and the change's own
// transaction reads the count again under its row lock, so that none is
// told right once the limit was reached meanwhile. The write goes ahead
// only while the stored password is still the one verified.
std::optional<long> uo_changepass_serviceclass::updatestart(nv_datastore& ds) {
    if (!own_row(ds)) return refuse(ds, "The posted form belongs to another user.");
    platform::db::Transaction* trans = ds.transaction();
    if (!trans) return refuse(ds, "The password could not be changed: no database connection.");
    if (trans->in_transaction()) return refuse(ds, "The password could not be changed: a transaction is open.");
    const Value user = item(ds, "user_id", true);

    // The stored row decides, whatever the form was made from.
    StoredUser stored;
    const long rc = read_user(*trans, user, false, stored);
    if (rc < 0) return database_failed(ds, *trans);
    if (rc == 100) return refuse(ds, "The posted form belongs to another user.");
    const std::string ini = nv_inifile::of_getlanguageinifilepath();
    const std::string norights = config::language_text_not_blank(ini, "common dialogs", "norights",
                                                                 "Insufficient Rights");
    if (!stored.may_change) return refuse(ds, norights);

    const std::string old_password = text_of(item(ds, "old_password"));
    const std::string new_password = text_of(item(ds, "new_password"));
    const std::string confirmation = text_of(item(ds, "confirm_password"));
    if (platform::text::trim(old_password).empty()) return 1;
    if (std::string why = change_password::new_password_problem(ini, new_password, confirmation); !why.empty())
        return refuse(ds, why);

    constexpr auto counter = config::guess_counter::password;
    const config::GuessLimits limits(change_password::guess_limits());
    const platform::GuessRunName who = platform::guess_run();
    const config::GuessRun run{who.host, who.run};
    const std::optional<platform::GuessAdmission> admission =
        config::begin_guess(*trans, counter, stored.name, "", limits, change_password::guess_time(), "", run);
    if (!admission) return database_failed(ds, *trans);
    if (!admission->admitted)
        return admission->wait_ms > 0 ? too_many(ds, ini, stored.name) : busy(ds, ini, stored.name);
    // A place the database does not take back stays counted until this
    // host starts again, or for a while (platform::kStaleAttemptMs).
    const auto settled = [&](config::guess_outcome outcome) {
        return config::settle_guess(*trans, counter, stored.name, "", outcome, limits, change_password::guess_time(),
                                    "", run);
    };
    change_password::before_hash();
    if (!config::password_verify(old_password, stored.password))
        return settled(config::guess_outcome::failed) ? 1 : database_failed(ds, *trans);
    change_password::before_hash();
    const std::optional<std::string> hashed = config::password_hash(new_password);
    if (!settled(config::guess_outcome::withdrawn)) return database_failed(ds, *trans);
    if (!hashed) return refuse(ds, "The new password could not be stored.");

    // The page commits this transaction with the end of the other sessions.
    if (trans->begin() < 0) return database_failed(ds, *trans);
    const std::optional<int64_t> held = config::hold_guess_count(*trans, counter, stored.name,
                                                                 change_password::guess_time());
    if (!held) return database_failed(ds, *trans);
    if (*held > 0) {
        (void)trans->rollback();
        return too_many(ds, ini, stored.name);
    }
    StoredUser now;
    const long again = read_user(*trans, user, true, now);
    if (again < 0) return database_failed(ds, *trans);
    if (again == 100 || !now.may_change || now.password != stored.password) {
        (void)trans->rollback();
        if (again == 0 && !now.may_change) return refuse(ds, norights);
        // Changed since it was verified (another change of it): that
        // verification proves nothing now.
        ds.raise_dberror(platform::db::kRowChangedCode, "Row changed between retrieve and update.", "",
                         dw::Buffer::Primary, 1);
        return 1;
    }
    if (!config::forgive_held(*trans, counter, stored.name)) return database_failed(ds, *trans);
    (void)ds.set_item(1, "user_password", Value(*hashed));
    (void)ds.set_item(1, "user_modified", user);
    (void)ds.set_item(1, "date_modified",
                      nv_datetime::of_nextstamp(item(ds, "date_modified", true), platform::now_local()));
    // Not written: the page ends the user's other sessions by this name.
    (void)ds.set_item(1, "user_name", Value(now.name));
    return 0;
}

HD_REGISTER_SERVICECLASS(uo_changepass_serviceclass);
