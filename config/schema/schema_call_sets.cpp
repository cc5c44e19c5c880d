// The change log of LOGGED_CALLS for the hosts' sets of calls.
#include "config/schema/schema_call_sets.h"

#include <iterator>
#include <string>
#include <vector>

#include "config/schema/schema_rows.h"

namespace config {

namespace {

using platform::db::Dialect;

// The columns the sets hold: an update that changes none of them is not
// logged.
constexpr const char* kWatched[] = {"call_no", "cust_no",        "date_logged", "problem",   "solution",
                                    "product_no", "publish_to_web", "call_closed", "status_no", "assigned_to",
                                    "logged_by"};

std::string watched(const char* row) {
    std::string out;
    for (const char* c : kWatched) out += (out.empty() ? "(" : ", ") + std::string(row) + "." + c;
    return out + ")";
}

constexpr const char* kSqliteTriggers[] = {"TR_CALL_CHANGES_INSERT", "TR_CALL_CHANGES_DELETE",
                                            "TR_CALL_CHANGES_UPDATE"};
constexpr const char* kPgTriggers[] = {"tr_call_changes_insert", "tr_call_changes_delete", "tr_call_changes_update",
                                       "tr_call_changes_truncate"};
constexpr const char* kPgLogTruncateTrigger = "tr_call_changes_log_truncate";

std::string quoted_list(const auto& names) {
    std::string out;
    for (const char* n : names) out += (out.empty() ? "'" : ", '") + std::string(n) + "'";
    return out;
}

std::vector<std::string> sqlite_statements() {
    std::string columns;
    for (const char* c : kWatched) columns += (columns.empty() ? "" : ", ") + std::string(c);
    const std::string log = "INSERT OR REPLACE INTO CALL_CHANGES (CALL_NO) VALUES ";
    return {
        "CREATE TABLE IF NOT EXISTS CALL_CHANGES (CHANGE_NO INTEGER PRIMARY KEY AUTOINCREMENT, CALL_NO INTEGER NOT "
        "NULL UNIQUE)",
        "CREATE TABLE IF NOT EXISTS CALL_SETS_STATE (ID INTEGER NOT NULL PRIMARY KEY, EPOCH INTEGER NOT NULL, "
        "PRUNED_BELOW INTEGER NOT NULL)",
        "INSERT INTO CALL_SETS_STATE (ID, EPOCH, PRUNED_BELOW) SELECT 1, random(), 0 WHERE NOT EXISTS (SELECT 1 FROM "
        "CALL_SETS_STATE)",
        std::string("CREATE TRIGGER IF NOT EXISTS ") + kSqliteTriggers[0] + " AFTER INSERT ON LOGGED_CALLS BEGIN " +
            log + "(NEW.CALL_NO); END",
        std::string("CREATE TRIGGER IF NOT EXISTS ") + kSqliteTriggers[1] + " AFTER DELETE ON LOGGED_CALLS BEGIN " +
            log + "(OLD.CALL_NO); END",
        std::string("CREATE TRIGGER IF NOT EXISTS ") + kSqliteTriggers[2] + " AFTER UPDATE OF " + columns +
            " ON LOGGED_CALLS WHEN " + watched("OLD") + " IS NOT " + watched("NEW") + " BEGIN " + log +
            "(OLD.CALL_NO); " + log + "(NEW.CALL_NO); END"};
}

// PostgreSQL: statement triggers with transition tables, rows written in
// call order so that two transactions lock them alike.
std::string pg_log(const std::string& calls) {
    return "INSERT INTO call_changes (call_no, change_no) SELECT x.call_no, CAST(CAST(pg_current_xact_id() AS text) "
           "AS bigint) FROM (" + calls + ") x ORDER BY x.call_no ON CONFLICT (call_no) DO UPDATE SET change_no = "
           "EXCLUDED.change_no WHERE call_changes.change_no <> EXCLUDED.change_no";
}

std::vector<std::string> pg_statements() {
    const std::string changed =
        "SELECT n.call_no FROM hd_new n LEFT JOIN hd_old o ON o.call_no = n.call_no WHERE o.call_no IS NULL OR " +
        watched("o") + " IS DISTINCT FROM " + watched("n") +
        " UNION SELECT o.call_no FROM hd_old o WHERE NOT EXISTS (SELECT 1 FROM hd_new n WHERE n.call_no = o.call_no)";
    const std::string bump = "UPDATE call_sets_state SET epoch = epoch + 1 + CAST(floor(random() * 1000000) AS bigint)";
    return {
        "CREATE TABLE IF NOT EXISTS CALL_CHANGES (CALL_NO INTEGER NOT NULL PRIMARY KEY, CHANGE_NO BIGINT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS IX_CALL_CHANGES_CHANGE_NO ON CALL_CHANGES (CHANGE_NO)",
        "CREATE TABLE IF NOT EXISTS CALL_SETS_STATE (ID INTEGER NOT NULL PRIMARY KEY, EPOCH BIGINT NOT NULL, "
        "PRUNED_BELOW BIGINT NOT NULL)",
        "INSERT INTO CALL_SETS_STATE (ID, EPOCH, PRUNED_BELOW) SELECT 1, CAST(floor(random() * 4000000000000000) AS "
        "bigint), 0 WHERE NOT EXISTS (SELECT 1 FROM CALL_SETS_STATE)",
        "CREATE OR REPLACE FUNCTION hd_call_changes() RETURNS trigger\nLANGUAGE plpgsql\nAS $body$\nBEGIN\n"
        "    IF TG_OP = 'INSERT' THEN\n        " + pg_log("SELECT DISTINCT call_no FROM hd_new") + ";\n"
        "    ELSIF TG_OP = 'DELETE' THEN\n        " + pg_log("SELECT DISTINCT call_no FROM hd_old") + ";\n"
        "    ELSE\n        " + pg_log(changed) + ";\n    END IF;\n    RETURN NULL;\nEND\n$body$",
        // A TRUNCATE fires no row trigger: a new epoch, in its transaction.
        "CREATE OR REPLACE FUNCTION hd_call_changes_truncate() RETURNS trigger\nLANGUAGE plpgsql\nAS "
        "$body$\nBEGIN\n    " + bump + ";\n    RETURN NULL;\nEND\n$body$",
        "CREATE OR REPLACE TRIGGER tr_call_changes_insert AFTER INSERT ON logged_calls REFERENCING NEW TABLE AS "
        "hd_new FOR EACH STATEMENT EXECUTE FUNCTION hd_call_changes()",
        "CREATE OR REPLACE TRIGGER tr_call_changes_delete AFTER DELETE ON logged_calls REFERENCING OLD TABLE AS "
        "hd_old FOR EACH STATEMENT EXECUTE FUNCTION hd_call_changes()",
        "CREATE OR REPLACE TRIGGER tr_call_changes_update AFTER UPDATE ON logged_calls REFERENCING OLD TABLE AS "
        "hd_old NEW TABLE AS hd_new FOR EACH STATEMENT EXECUTE FUNCTION hd_call_changes()",
        "CREATE OR REPLACE TRIGGER tr_call_changes_truncate AFTER TRUNCATE ON logged_calls FOR EACH STATEMENT "
        "EXECUTE FUNCTION hd_call_changes_truncate()",
        "CREATE OR REPLACE TRIGGER tr_call_changes_log_truncate AFTER TRUNCATE ON call_changes FOR EACH STATEMENT "
        "EXECUTE FUNCTION hd_call_changes_truncate()"};
}

// The log's triggers fire whatever the session's replication role: a
// session set to "replica" (as some bulk loads and replication tools do)
// still writes the log. A replaced trigger is back to firing on origin
// only, so this runs after every CREATE OR REPLACE.
std::vector<std::string> pg_fire_always() {
    std::vector<std::string> out;
    for (const char* name : kPgTriggers) out.push_back(std::string("ALTER TABLE logged_calls ENABLE ALWAYS TRIGGER ") + name);
    out.push_back(std::string("ALTER TABLE call_changes ENABLE ALWAYS TRIGGER ") + kPgLogTruncateTrigger);
    return out;
}

}  // namespace

std::string call_changes_triggers_sql(Dialect d, bool counted) {
    if (d == Dialect::PostgreSQL)
        return "(SELECT CASE WHEN COUNT(*) = " + std::to_string(std::size(kPgTriggers) + 1) +
               " AND bool_and(tr.tgenabled = 'A') THEN string_agg(CAST(tr.oid AS text) || '.' || CAST(tr.xmin AS "
               "text) || '.' || CAST(p.xmin AS text), ' ' ORDER BY tr.tgname) END FROM pg_trigger tr INNER JOIN "
               "pg_proc p ON p.oid = tr.tgfoid WHERE (tr.tgrelid = to_regclass('logged_calls') AND tr.tgname IN (" +
               quoted_list(kPgTriggers) + ")) OR (tr.tgrelid = to_regclass('call_changes') AND tr.tgname = '" +
               kPgLogTruncateTrigger + "'))";
    const std::string version = "(SELECT CAST(schema_version AS TEXT) FROM pragma_schema_version)";
    if (!counted) return version;
    return "CASE WHEN (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND UPPER(tbl_name) = "
           "'LOGGED_CALLS' AND UPPER(name) IN (" + quoted_list(kSqliteTriggers) + ")) = " +
           std::to_string(std::size(kSqliteTriggers)) + " THEN " + version + " END";
}

bool create_call_changes(platform::db::Transaction& t, std::string* error) {
    if (t.dialect() != Dialect::PostgreSQL) return rows::run_all(t, sqlite_statements(), error);
    // One transaction: no host reads the triggers between their making and
    // their firing always.
    std::vector<std::string> all = pg_statements();
    for (std::string& sql : pg_fire_always()) all.push_back(std::move(sql));
    return rows::in_transaction(t, error, [&](std::string* e) { return rows::run_all(t, all, e); });
}

bool reset_call_changes(platform::db::Transaction& t, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    // A bulk load's ENABLE TRIGGER (USER or ALL) leaves them firing on
    // origin only: the repair sets them firing always again.
    std::vector<std::string> all = pg ? pg_fire_always() : std::vector<std::string>{};
    all.push_back("DELETE FROM CALL_CHANGES");
    all.push_back(pg ? "UPDATE CALL_SETS_STATE SET EPOCH = EPOCH + 1 + CAST(floor(random() * 1000000) AS bigint), "
                       "PRUNED_BELOW = 0"
                     : "UPDATE CALL_SETS_STATE SET EPOCH = random(), PRUNED_BELOW = 0");
    return rows::run_all(t, all, error);
}

}  // namespace config
