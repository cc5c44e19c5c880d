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

// Whether the old password (already verified: right) may be taken, counting
// a wrong one toward the user's guess limit in the save's transaction (the
// page commits a wrong guess's count). The hashes ran before: the count's
// row lock (on SQLite the database's write lock) is held for the count
// alone, until the transaction ends, so that guesses sent at once to any
// host are counted one after another. Once the limit is reached the answer
// is a refusal with its text, whatever the password; the event is logged by
// name only. Without the count nothing is taken.
bool old_password_right(const std::string& ini, const std::string& name, bool right, nv_datastore& ds,
                        platform::db::Transaction& t) {
    constexpr auto counter = config::guess_counter::password;
    const int64_t now = change_password::guess_time();
    const std::optional<int64_t> wait = config::hold_guess_count(t, counter, name, now);
    if (!wait) {
        refuse(ds, "The password could not be changed: " + t.sqlerrtext);
        return false;
    }
    if (*wait > 0) {
        (void)engine::page_log("Change password refused for " + name + ": too many wrong old passwords");
        refuse(ds, config::language_text_not_blank(ini, "change password", "toomany",
                                                   "Too many wrong old passwords. Please wait a few minutes and "
                                                   "try again."));
        return false;
    }
    const bool counted = right ? config::forgive_held(t, counter, name)
                               : config::count_held_failure(t, counter, name, change_password::guess_limits(), now);
    if (!counted) {
        refuse(ds, "The password could not be changed: " + t.sqlerrtext);
        return false;
    }
    return right;
}

}  // namespace

std::optional<long> uo_changepass_serviceclass::updatestart(nv_datastore& ds) {
    if (!own_row(ds)) return refuse(ds, "The posted form belongs to another user.");
    platform::db::Transaction* trans = ds.transaction();
    if (!trans) return refuse(ds, "The password could not be changed: no database connection.");
    const Value user = item(ds, "user_id", true);

    // The stored row decides, whatever the form was made from.
    const platform::db::Param params[] = {{"al_user_id", user}};
    std::vector<Value> row(3);
    const platform::db::Want wants[] = {platform::db::Want::String, platform::db::Want::Number,
                                        platform::db::Want::String};
    const long rc = trans->select_into(
        "SELECT USERS.USER_PASSWORD, USERS.CHANGE_PASSWORD, USERS.USER_NAME FROM USERS WHERE USERS.USER_ID = "
        ":al_user_id",
        params, row, wants);
    if (rc < 0) return refuse(ds, "The password could not be changed: " + trans->sqlerrtext);
    if (rc == 100) return refuse(ds, "The posted form belongs to another user.");
    const std::string ini = nv_inifile::of_getlanguageinifilepath();
    if (!(row[1].kind() == Kind::Number && row[1].num() == 1))
        return refuse(ds, config::language_text_not_blank(ini, "common dialogs", "norights", "Insufficient Rights"));

    const std::string old_password = text_of(item(ds, "old_password"));
    const std::string new_password = text_of(item(ds, "new_password"));
    const std::string confirmation = text_of(item(ds, "confirm_password"));
    if (platform::text::trim(old_password).empty()) return 1;
    if (std::string why = change_password::new_password_problem(ini, new_password, confirmation); !why.empty())
        return refuse(ds, why);
    const bool right = config::password_verify(old_password, text_of(row[0]));
    const std::optional<std::string> stored = right ? config::password_hash(new_password) : std::nullopt;
    if (!old_password_right(ini, text_of(row[2]), right, ds, *trans)) return 1;
    if (!stored) return refuse(ds, "The new password could not be stored.");
    (void)ds.set_item(1, "user_password", Value(*stored));
    (void)ds.set_item(1, "user_modified", user);
    (void)ds.set_item(1, "date_modified",
                      nv_datetime::of_nextstamp(item(ds, "date_modified", true), platform::now_local()));
    // Not written: the page ends the user's other sessions by this name.
    (void)ds.set_item(1, "user_name", row[2]);
    return 0;
}

HD_REGISTER_SERVICECLASS(uo_changepass_serviceclass);
