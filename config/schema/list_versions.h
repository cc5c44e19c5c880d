// The schema side of the list cache (docs/cache.md): the version table
// CACHE_VERSIONS, one row per cached table whose VERSION a trigger moves on
// every change of that table (by any program), and on PostgreSQL the session
// function that reads the check-in, the user and the versions in one round
// trip (config/session_statement.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/transaction.h"

namespace config {

// The tables whose rows pages may read from the process cache, upper-case.
const std::vector<std::string>& cached_tables();

// Bookkeeping columns of cached tables, (table, column) upper-case: no page
// shows them, and a change of them alone moves no version (a logon writes
// USERS.LOGIN_DATE, a password change USER_PASSWORD, DATE_MODIFIED and
// USER_MODIFIED). The list cache never answers a statement that reads
// one (platform::db::TableVersions::unversioned).
const std::vector<std::pair<std::string, std::string>>& unversioned_columns();
[[nodiscard]] bool is_unversioned_column(std::string_view table, std::string_view column);

// Creates the version table (missing rows added, with a random start so that
// a table made anew never repeats an earlier version) and the triggers of
// every cached table; idempotent. False with error set on failure.
[[nodiscard]] bool install_list_versions(platform::db::Transaction& t, std::string* error);

// PostgreSQL: (re)creates the session function hd_session_check; a no-op on
// SQLite. Needs SP_CHECKIN installed. False with error set on failure.
[[nodiscard]] bool install_session_function(platform::db::Transaction& t, std::string* error);

// SQLite: drops the version triggers, which make every change of a cached
// table fail once the version table is gone (PostgreSQL's pass then).
[[nodiscard]] bool drop_sqlite_version_triggers(platform::db::Transaction& t, std::string* error);

// The trigger names of one cached table on SQLite (one per kind of change);
// on PostgreSQL every table has one statement trigger, "hd_cache_bump".
std::vector<std::string> sqlite_version_triggers(const std::string& table);

}  // namespace config
