// The version table and its triggers on both databases, and the PostgreSQL
// session function. Table names here are the schema's own constants; no
// outside text reaches these statements.
#include "config/schema/list_versions.h"

#include <random>

#include "config/schema/schema.h"
#include "config/schema/schema_rows.h"
#include "platform/text.h"

namespace config {

namespace {

using platform::Value;
using platform::db::Dialect;
using platform::db::Param;

constexpr const char* kCreateVersions =
    "CREATE TABLE IF NOT EXISTS CACHE_VERSIONS (TABLE_NAME VARCHAR(40) NOT NULL PRIMARY KEY, "
    "VERSION BIGINT NOT NULL)";

constexpr const char* kSeedVersion =
    "INSERT INTO CACHE_VERSIONS (TABLE_NAME, VERSION) SELECT CAST(:name AS VARCHAR(40)), CAST(:seed AS BIGINT) "
    "WHERE NOT EXISTS (SELECT 1 FROM CACHE_VERSIONS WHERE TABLE_NAME = :name)";

// Statement triggers: one bump per statement however many rows it changes.
// A change rolled back takes its bump with it. The version table is named
// with the changed table's schema: another program's session may have
// another search path. Without the version table the change goes through
// (the cache is off then).
constexpr const char* kPgBumpFunction = R"(CREATE OR REPLACE FUNCTION hd_cache_bump() RETURNS trigger
LANGUAGE plpgsql
AS $body$
BEGIN
    IF to_regclass(format('%I.cache_versions', TG_TABLE_SCHEMA)) IS NOT NULL THEN
        EXECUTE format('UPDATE %I.cache_versions SET version = version + 1 WHERE table_name = $1',
                       TG_TABLE_SCHEMA) USING upper(TG_TABLE_NAME);
    END IF;
    RETURN NULL;
END
$body$)";

// One round trip per request: SP_CHECKIN's effect (it writes only when
// due), the session row check of config/web_session.cpp, the user's type
// and rights, and the versions with the number of cached tables whose
// trigger is missing or disabled. Without the version table both are NULL.
constexpr const char* kPgDropSessionFunction =
    "DROP FUNCTION IF EXISTS hd_session_check(BIGINT, TIMESTAMP, TIMESTAMP, VARCHAR, BIGINT)";
constexpr const char* kPgSessionFunction = R"(CREATE FUNCTION hd_session_check(
    p_connection_id BIGINT, p_now TIMESTAMP, p_cutoff TIMESTAMP, p_session VARCHAR, p_user_id BIGINT)
RETURNS TABLE (o_rows INTEGER, o_own INTEGER, o_out_of_use INTEGER, o_user_type DOUBLE PRECISION,
               o_rights TEXT, o_versions TEXT, o_unguarded INTEGER)
LANGUAGE plpgsql
AS $body$
DECLARE
    v_stamped INTEGER;
BEGIN
    CALL sp_checkin(p_connection_id, p_now, p_cutoff, v_stamped, p_session);
    SELECT COUNT(1),
           COALESCE(SUM(CASE WHEN s.web_connection = 1 AND COALESCE(s.session_token, '') = p_session
                        AND s.user_name = (SELECT u.user_name FROM users u WHERE u.user_id = p_user_id)
                        THEN 1 ELSE 0 END), 0),
           COALESCE(SUM(CASE WHEN COALESCE(s.session_token, '') = p_session
                        AND (SELECT u.out_of_use FROM users u WHERE u.user_id = p_user_id) = 1
                        THEN 1 ELSE 0 END), 0)
      INTO o_rows, o_own, o_out_of_use
      FROM sys_connections s WHERE s.connection_id = p_connection_id;
    SELECT u.user_type, p.access_rights INTO o_user_type, o_rights
      FROM users u LEFT JOIN profiles p ON p.profile_no = u.profile_no WHERE u.user_id = p_user_id;
    IF to_regclass('cache_versions') IS NOT NULL THEN
        SELECT string_agg(v.table_name || '=' || v.version, ',') INTO o_versions FROM cache_versions v;
        SELECT COUNT(1) INTO o_unguarded FROM cache_versions v
         WHERE NOT EXISTS (SELECT 1 FROM pg_trigger t
                            WHERE t.tgrelid = to_regclass(lower(v.table_name))
                              AND t.tgname = 'hd_cache_bump' AND t.tgenabled <> 'D');
    END IF;
    RETURN NEXT;
END
$body$)";

bool run_ddl(platform::db::Transaction& t, const std::string& sql, std::string* error) {
    if (t.execute_immediate(sql) >= 0) return true;
    const size_t nl = sql.find('\n');
    return rows::fail(error, (nl == std::string::npos ? sql : sql.substr(0, nl) + " ...") + " failed: " + t.sqlerrtext);
}

// "UPDATE" or, for a table with unversioned columns, "UPDATE OF" every other
// column of the schema's: an UPDATE that sets only unversioned columns (a
// logon's LOGIN_DATE, a new password) moves no version, so it moves no list
// address.
std::string update_event(const std::string& table) {
    const TableDef* def = find_table(table);
    std::vector<std::string> shown;
    bool skipped = false;
    if (def)
        for (const ColumnDef& c : def->columns) {
            if (is_unversioned_column(table, c.name)) skipped = true;
            else shown.push_back(c.name);
        }
    if (!skipped || shown.empty()) return "UPDATE";
    std::string event = "UPDATE OF ";
    for (size_t i = 0; i < shown.size(); ++i) event += (i ? ", " : "") + shown[i];
    return event;
}

std::string pg_trigger(const std::string& table) {
    return "CREATE OR REPLACE TRIGGER hd_cache_bump AFTER INSERT OR " + update_event(table) +
           " OR DELETE OR TRUNCATE ON " + table + " FOR EACH STATEMENT EXECUTE FUNCTION hd_cache_bump()";
}

std::string sqlite_trigger(const std::string& table, const std::string& name, const std::string& event) {
    return "CREATE TRIGGER IF NOT EXISTS " + name + " AFTER " + event + " ON " + table +
           " BEGIN UPDATE CACHE_VERSIONS SET VERSION = VERSION + 1 WHERE TABLE_NAME = '" + table + "'; END";
}

}  // namespace

const std::vector<std::string>& cached_tables() {
    // Plain names each before a name with an underscore: the language-file
    // test reads two quoted words in a row as a section and a key.
    static const std::vector<std::string> tables = {
        "CALL_TYPES",  "USERS",     "CALL_CATEGORIES",    "CUSTOMERS",         "SUB_CATEGORIES",
        "PRODUCTS",    "CATEGORY_SUB_CATEGORIES", "CONTRACTS", "CALL_STATUS",   "SYSPARAMS",
        "CALL_PRIORITY", "PRODUCT_STATUS", "CUSTOMER_CONTRACTS", "CONTRACT_PRODUCTS", "CUSTOMER_PRODUCTS",
        "SYS_FIELDS",  "WEB_DEFAULTS", "WEB_VIEWS", "CUSTOMER_GROUPS", "CUSTOMER_STATUS"};
    return tables;
}

const std::vector<std::pair<std::string, std::string>>& unversioned_columns() {
    // A logon writes LOGIN_DATE (and the password's stored form anew when
    // its cost is out of date) and the names' keys; a password change (the
    // page or hdadmin) the password and the row's stamp.
    static const std::vector<std::pair<std::string, std::string>> columns = {
        {"USERS", "LOGIN_DATE"},    {"USERS", "USER_PASSWORD"}, {"USERS", "DATE_MODIFIED"},
        {"USERS", "USER_MODIFIED"}, {"USERS", "USER_NAME_KEY"}};
    return columns;
}

bool is_unversioned_column(std::string_view table, std::string_view column) {
    for (const auto& [t, c] : unversioned_columns())
        if (platform::text::iequals(t, table) && platform::text::iequals(c, column)) return true;
    return false;
}

std::vector<std::string> sqlite_version_triggers(const std::string& table) {
    return {"HD_CACHE_" + table + "_I", "HD_CACHE_" + table + "_U", "HD_CACHE_" + table + "_D"};
}

bool install_list_versions(platform::db::Transaction& t, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    if (!run_ddl(t, kCreateVersions, error)) return false;
    if (pg && !run_ddl(t, kPgBumpFunction, error)) return false;
    std::random_device rd;
    std::uniform_int_distribution<long long> start(1, 1LL << 40);
    for (const std::string& table : cached_tables()) {
        const Param params[] = {Param("name", Value(table)), Param("seed", Value(static_cast<double>(start(rd))))};
        if (t.execute(kSeedVersion, params) < 0)
            return rows::fail(error, "Adding " + table + " to CACHE_VERSIONS failed: " + t.sqlerrtext);
        if (pg) {
            if (!run_ddl(t, pg_trigger(table), error)) return false;
            continue;
        }
        const std::vector<std::string> names = sqlite_version_triggers(table);
        const std::string events[] = {"INSERT", update_event(table), "DELETE"};
        // The update trigger anew: an older install's fires on every column.
        if (!run_ddl(t, "DROP TRIGGER IF EXISTS " + names[1], error)) return false;
        for (size_t i = 0; i < names.size(); ++i)
            if (!run_ddl(t, sqlite_trigger(table, names[i], events[i]), error)) return false;
    }
    return true;
}

bool drop_sqlite_version_triggers(platform::db::Transaction& t, std::string* error) {
    if (t.dialect() != Dialect::SQLite) return true;
    for (const std::string& table : cached_tables())
        for (const std::string& name : sqlite_version_triggers(table))
            if (!run_ddl(t, "DROP TRIGGER IF EXISTS " + name, error)) return false;
    return true;
}

bool install_session_function(platform::db::Transaction& t, std::string* error) {
    if (t.dialect() != Dialect::PostgreSQL) return true;
    return run_ddl(t, kPgDropSessionFunction, error) && run_ddl(t, kPgSessionFunction, error);
}

}  // namespace config
