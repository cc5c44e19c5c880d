// The change log of LOGGED_CALLS for the hosts' sets of calls.
#include "config/schema/schema_call_sets.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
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

// A trigger the schema makes: its statement as the database keeps it
// (SQLite: its text; PostgreSQL: pg_get_triggerdef's, without the table's
// schema) and, on PostgreSQL, the source of its function.
struct Trigger {
    std::string name, table, create, body;
    bool on_calls() const { return table == "logged_calls" || table == "LOGGED_CALLS"; }
};

// The tables the hosts read the log from: no trigger but the schema's sits
// on them.
constexpr const char* kLogTables = "'CALL_CHANGES', 'CALL_SETS_STATE'";

std::string literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string quoted_name(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string listed(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + literal(t);
    return out;
}

// SQLite: a delete of log rows at or past the cut the prune records first
// (an operator's DELETE, which would lose changes no host has read), an
// update of them other than the log's own, or a row written with a number
// of the counter's past (an INSERT OR REPLACE that puts a call's row below
// the hosts' places) or with one another row holds moves the epoch. The
// log's own write is an upsert, which keeps its meaning whatever conflict
// clause the statement that fired the trigger has (SQLite gives the
// trigger's statements that clause): its DO UPDATE keeps the row's call
// and gives it the counter's next number, and fires no delete trigger.
// The counter (sqlite_sequence) is written at the end of the statement, so
// within it every number past it is new. A log row that was not written
// (a TEMP trigger of the writing connection dropped it, which no other
// connection sees) moves the epoch too: the change is kept, and the hosts
// build again. (A trigger's statements read and write its own schema's
// tables, whatever TEMP tables a connection makes.) The state row written
// anew, or its cut or ID changed other than as a prune raises the cut,
// moves the epoch: a cut set back after a delete below it would hide that
// delete.
std::vector<Trigger> sqlite_triggers() {
    std::string columns;
    for (const char* c : kWatched) columns += (columns.empty() ? "" : ", ") + std::string(c);
    const std::string moved = "UPDATE CALL_SETS_STATE SET EPOCH = random() WHERE ID = 1";
    const std::string counter = "COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'CALL_CHANGES'), 0)";
    const std::string taken = "EXISTS (SELECT 1 FROM CALL_CHANGES WHERE CHANGE_NO = NEW.CHANGE_NO)";
    auto log = [&](const char* row) {
        return std::string("INSERT INTO CALL_CHANGES (CALL_NO) VALUES (") + row +
               ".CALL_NO) ON CONFLICT (CALL_NO) DO UPDATE SET CHANGE_NO = excluded.CHANGE_NO; " + moved +
               " AND changes() = 0; ";
    };
    const std::string state_moved = "UPDATE CALL_SETS_STATE SET EPOCH = random() WHERE ID = NEW.ID; END";
    return {
        {"TR_CALL_CHANGES_INSERT", "LOGGED_CALLS",
         "CREATE TRIGGER TR_CALL_CHANGES_INSERT AFTER INSERT ON LOGGED_CALLS BEGIN " + log("NEW") + "END", ""},
        {"TR_CALL_CHANGES_DELETE", "LOGGED_CALLS",
         "CREATE TRIGGER TR_CALL_CHANGES_DELETE AFTER DELETE ON LOGGED_CALLS BEGIN " + log("OLD") + "END", ""},
        {"TR_CALL_CHANGES_UPDATE", "LOGGED_CALLS",
         "CREATE TRIGGER TR_CALL_CHANGES_UPDATE AFTER UPDATE OF " + columns + " ON LOGGED_CALLS WHEN " +
             watched("OLD") + " IS NOT " + watched("NEW") + " BEGIN " + log("OLD") + log("NEW") + "END",
         ""},
        {"TR_CALL_CHANGES_LOG_DELETE", "CALL_CHANGES",
         "CREATE TRIGGER TR_CALL_CHANGES_LOG_DELETE AFTER DELETE ON CALL_CHANGES WHEN OLD.CHANGE_NO >= (SELECT "
         "PRUNED_BELOW FROM CALL_SETS_STATE WHERE ID = 1) BEGIN " + moved + "; END",
         ""},
        // Before the row is written: a row it replaces is gone after.
        {"TR_CALL_CHANGES_LOG_UPDATE", "CALL_CHANGES",
         "CREATE TRIGGER TR_CALL_CHANGES_LOG_UPDATE BEFORE UPDATE ON CALL_CHANGES WHEN NEW.CALL_NO IS NOT OLD.CALL_NO "
         "OR NEW.CHANGE_NO <= " + counter + " OR (NEW.CHANGE_NO IS NOT OLD.CHANGE_NO AND " + taken + ") BEGIN " +
             moved + "; END",
         ""},
        {"TR_CALL_CHANGES_LOG_INSERT", "CALL_CHANGES",
         "CREATE TRIGGER TR_CALL_CHANGES_LOG_INSERT AFTER INSERT ON CALL_CHANGES WHEN NEW.CHANGE_NO <= " + counter +
             " BEGIN " + moved + "; END",
         ""},
        // A number the counter gives reads as -1 before the insert.
        {"TR_CALL_CHANGES_LOG_TAKEN", "CALL_CHANGES",
         "CREATE TRIGGER TR_CALL_CHANGES_LOG_TAKEN BEFORE INSERT ON CALL_CHANGES WHEN NEW.CHANGE_NO > " + counter +
             " AND " + taken + " BEGIN " + moved + "; END",
         ""},
        {"TR_CALL_SETS_STATE_INSERT", "CALL_SETS_STATE",
         "CREATE TRIGGER TR_CALL_SETS_STATE_INSERT AFTER INSERT ON CALL_SETS_STATE BEGIN " + state_moved, ""},
        // Its own update writes the epoch alone, which fires it not again
        // even with recursive_triggers on.
        {"TR_CALL_SETS_STATE_UPDATE", "CALL_SETS_STATE",
         "CREATE TRIGGER TR_CALL_SETS_STATE_UPDATE AFTER UPDATE OF ID, PRUNED_BELOW ON CALL_SETS_STATE WHEN NEW.ID IS "
         "NOT OLD.ID OR NEW.PRUNED_BELOW < OLD.PRUNED_BELOW BEGIN " + state_moved,
         ""}};
}

// PostgreSQL: the functions name the log's tables with their schema, written
// kSchema in the texts here (the install's schema put in its place when
// they are made and checked), and search only pg_catalog, then pg_temp:
// a session's TEMP table or search path never takes the log's rows, nor
// its own function or operator a trigger's.
constexpr const char* kSchema = "@log.";
constexpr const char* kSearchPath = "pg_catalog, pg_temp";

// Statement triggers with transition tables, rows written in call order so
// that two transactions lock them alike.
std::string pg_log(const std::string& calls) {
    return "INSERT INTO " + std::string(kSchema) +
           "call_changes AS c (call_no, change_no) SELECT x.call_no, CAST(CAST(pg_current_xact_id() AS text) AS "
           "bigint) FROM (" + calls + ") x ORDER BY x.call_no ON CONFLICT (call_no) DO UPDATE SET change_no = "
           "EXCLUDED.change_no WHERE c.change_no <> EXCLUDED.change_no";
}

std::string pg_body(const std::string& statements) {
    return "\nBEGIN\n" + statements + "    RETURN NULL;\nEND\n";
}

// A TRUNCATE fires no row trigger, a DELETE of log rows at or past the
// prune's cut loses changes, and so may an UPDATE of them other than the
// log's own upsert (the row's call kept, the writing transaction's id): a
// new epoch, in the change's transaction. A change of the state row other
// than a prune's (its cut raised) gets a new epoch past the old one in
// place, the row written anew a new one: a cut set back after a delete
// below it, or an epoch set back, would hide the changes lost.
std::vector<Trigger> pg_triggers() {
    const std::string changed =
        "SELECT n.call_no FROM hd_new n LEFT JOIN hd_old o ON o.call_no = n.call_no WHERE o.call_no IS NULL OR " +
        watched("o") + " IS DISTINCT FROM " + watched("n") +
        " UNION SELECT o.call_no FROM hd_old o WHERE NOT EXISTS (SELECT 1 FROM hd_new n WHERE n.call_no = o.call_no)";
    const std::string logged = pg_body(
        "    IF TG_OP = 'INSERT' THEN\n        " + pg_log("SELECT DISTINCT call_no FROM hd_new") + ";\n"
        "    ELSIF TG_OP = 'DELETE' THEN\n        " + pg_log("SELECT DISTINCT call_no FROM hd_old") + ";\n"
        "    ELSE\n        " + pg_log(changed) + ";\n    END IF;\n");
    const std::string bump = "UPDATE " + std::string(kSchema) +
                             "call_sets_state SET epoch = epoch + 1 + CAST(floor(random() * 1000000) AS bigint)";
    const std::string truncated = pg_body("    " + bump + ";\n");
    const std::string deleted = pg_body("    IF EXISTS (SELECT 1 FROM hd_old o, " + std::string(kSchema) +
                                        "call_sets_state s WHERE s.id = 1 AND o.change_no >= s.pruned_below) "
                                        "THEN\n        " + bump + ";\n    END IF;\n");
    const std::string updated = pg_body(
        "    IF EXISTS (SELECT 1 FROM hd_new n WHERE n.change_no <> CAST(CAST(pg_current_xact_id() AS text) AS "
        "bigint)) OR EXISTS (SELECT 1 FROM hd_old o WHERE NOT EXISTS (SELECT 1 FROM hd_new n WHERE n.call_no = "
        "o.call_no)) THEN\n        " + bump + ";\n    END IF;\n");
    auto trigger = [](const char* name, const char* table, const std::string& when, const char* function,
                      const std::string& body) {
        return Trigger{name, table,
                       std::string("CREATE TRIGGER ") + name + " " + when + " FOR EACH STATEMENT EXECUTE FUNCTION " +
                           function + "()",
                       body};
    };
    return {
        trigger("tr_call_changes_insert", "logged_calls", "AFTER INSERT ON logged_calls REFERENCING NEW TABLE AS hd_new",
                "hd_call_changes", logged),
        trigger("tr_call_changes_delete", "logged_calls", "AFTER DELETE ON logged_calls REFERENCING OLD TABLE AS hd_old",
                "hd_call_changes", logged),
        trigger("tr_call_changes_update", "logged_calls",
                "AFTER UPDATE ON logged_calls REFERENCING OLD TABLE AS hd_old NEW TABLE AS hd_new", "hd_call_changes",
                logged),
        trigger("tr_call_changes_truncate", "logged_calls", "AFTER TRUNCATE ON logged_calls", "hd_call_changes_truncate",
                truncated),
        trigger("tr_call_changes_log_truncate", "call_changes", "AFTER TRUNCATE ON call_changes",
                "hd_call_changes_truncate", truncated),
        trigger("tr_call_changes_log_delete", "call_changes",
                "AFTER DELETE ON call_changes REFERENCING OLD TABLE AS hd_old", "hd_call_changes_log_delete", deleted),
        trigger("tr_call_changes_log_update", "call_changes",
                "AFTER UPDATE ON call_changes REFERENCING OLD TABLE AS hd_old NEW TABLE AS hd_new",
                "hd_call_changes_log_update", updated),
        Trigger{"tr_call_sets_state", "call_sets_state",
                "CREATE TRIGGER tr_call_sets_state BEFORE INSERT OR UPDATE ON call_sets_state FOR EACH ROW EXECUTE "
                "FUNCTION hd_call_sets_state()",
                "\nBEGIN\n    IF TG_OP = 'INSERT' THEN\n        NEW.epoch := CAST(floor(random() * 4000000000000000) AS "
                "bigint);\n    ELSIF NEW.id IS DISTINCT FROM OLD.id OR NEW.epoch IS DISTINCT FROM OLD.epoch OR "
                "NEW.pruned_below < OLD.pruned_below THEN\n        NEW.epoch := OLD.epoch + 1 + CAST(floor(random() * "
                "1000000) AS bigint);\n    END IF;\n    RETURN NEW;\nEND\n"}};
}

// text with every kSchema made schema (a quoted name and a dot).
std::string in_schema(std::string text, const std::string& schema) {
    const std::string marker = kSchema;
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + schema.size()))
        text.replace(at, marker.size(), schema);
    return text;
}

// The function a PostgreSQL trigger's statement names.
std::string pg_function(const Trigger& tr) {
    const size_t at = tr.create.rfind("FUNCTION ") + 9;
    return tr.create.substr(at, tr.create.size() - at - 2);
}

std::vector<Trigger> triggers(Dialect d) { return d == Dialect::PostgreSQL ? pg_triggers() : sqlite_triggers(); }

// The log's tables, its index and its state row.
std::vector<std::string> table_statements(bool pg) {
    if (!pg)
        return {"CREATE TABLE IF NOT EXISTS CALL_CHANGES (CHANGE_NO INTEGER PRIMARY KEY AUTOINCREMENT, CALL_NO INTEGER "
                "NOT NULL UNIQUE)",
                "CREATE TABLE IF NOT EXISTS CALL_SETS_STATE (ID INTEGER NOT NULL PRIMARY KEY, EPOCH INTEGER NOT NULL, "
                "PRUNED_BELOW INTEGER NOT NULL)",
                "INSERT INTO CALL_SETS_STATE (ID, EPOCH, PRUNED_BELOW) SELECT 1, random(), 0 WHERE NOT EXISTS (SELECT "
                "1 FROM CALL_SETS_STATE)"};
    return {"CREATE TABLE IF NOT EXISTS CALL_CHANGES (CALL_NO INTEGER NOT NULL PRIMARY KEY, CHANGE_NO BIGINT NOT NULL)",
            "CREATE INDEX IF NOT EXISTS IX_CALL_CHANGES_CHANGE_NO ON CALL_CHANGES (CHANGE_NO)",
            "CREATE TABLE IF NOT EXISTS CALL_SETS_STATE (ID INTEGER NOT NULL PRIMARY KEY, EPOCH BIGINT NOT NULL, "
            "PRUNED_BELOW BIGINT NOT NULL)",
            "INSERT INTO CALL_SETS_STATE (ID, EPOCH, PRUNED_BELOW) SELECT 1, CAST(floor(random() * 4000000000000000) AS "
            "bigint), 0 WHERE NOT EXISTS (SELECT 1 FROM CALL_SETS_STATE)"};
}

// Drops every trigger on the log's tables that the schema does not make.
bool drop_other_triggers(platform::db::Transaction& t, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    std::string ours;
    for (const Trigger& tr : triggers(t.dialect())) {
        if (tr.on_calls()) continue;
        ours += std::string(ours.empty() ? "" : " OR ") +
                (pg ? "(tr.tgrelid = to_regclass(" + literal(tr.table) + ") AND tr.tgname = " + literal(tr.name) + ")"
                    : "(UPPER(tbl_name) = " + literal(tr.table) + " AND UPPER(name) = " + literal(tr.name) + ")");
    }
    const std::string sql =
        pg ? "SELECT tr.tgname, c.relname FROM pg_trigger tr INNER JOIN pg_class c ON c.oid = tr.tgrelid WHERE NOT "
             "tr.tgisinternal AND tr.tgrelid IN (to_regclass('call_changes'), to_regclass('call_sets_state')) AND NOT "
             "(" + ours + ")"
           : "SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' AND UPPER(tbl_name) IN (" +
                 std::string(kLogTables) + ") AND NOT (" + ours + ")";
    std::vector<std::pair<std::string, std::string>> others;
    const platform::db::Want two[] = {platform::db::Want::String, platform::db::Want::String};
    if (t.query(sql, {}, two, [&](const std::vector<platform::Value>& row) {
            others.emplace_back(row.at(0).to_text(), row.at(1).to_text());
            return true;
        }) < 0)
        return rows::fail(error, "Reading the change log's triggers failed: " + t.sqlerrtext);
    std::vector<std::string> drops;
    for (const auto& [name, table] : others)
        drops.push_back("DROP TRIGGER " + quoted_name(name) + (pg ? " ON " + quoted_name(table) : ""));
    return rows::run_all(t, drops, error);
}

// PostgreSQL: the schema of the log's tables, as a name and a dot quoted
// for a statement; the reader's own search path finds them.
std::optional<std::string> log_schema(platform::db::Transaction& t, std::string* error) {
    std::vector<platform::Value> row;
    const platform::db::Want one[] = {platform::db::Want::String};
    if (t.select_into("SELECT quote_ident(n.nspname) || '.' FROM pg_class c INNER JOIN pg_namespace n ON n.oid = "
                      "c.relnamespace WHERE c.oid = to_regclass('call_changes')",
                      {}, row, one) != 0 ||
        row.size() != 1 || row[0].kind() != platform::Kind::String) {
        rows::fail(error, "Reading the change log's schema failed: " + t.sqlerrtext);
        return std::nullopt;
    }
    return row[0].str();
}

// A function's source in dollar quotes whose tag it does not hold.
std::string dollar_quoted(const std::string& source) {
    std::string tag = "$body$";
    for (int n = 1; source.find(tag) != std::string::npos; ++n) tag = "$body" + std::to_string(n) + "$";
    return tag + source + tag;
}

// The triggers made as the schema makes them, in the caller's transaction.
bool make_triggers(platform::db::Transaction& t, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    const std::vector<Trigger> all = triggers(t.dialect());
    const std::optional<std::string> schema = pg ? log_schema(t, error) : std::string();
    if (!schema) return false;
    std::vector<std::string> statements;
    for (const Trigger& tr : all) {
        if (!pg) {
            statements.push_back("DROP TRIGGER IF EXISTS " + tr.name);
            continue;
        }
        const std::string function = "CREATE OR REPLACE FUNCTION " + pg_function(tr) +
                                     "() RETURNS trigger\nLANGUAGE plpgsql\nSET search_path = " + kSearchPath +
                                     "\nAS " + dollar_quoted(in_schema(tr.body, *schema));
        if (std::find(statements.begin(), statements.end(), function) == statements.end())
            statements.push_back(function);
    }
    if (!rows::run_all(t, statements, error) || !drop_other_triggers(t, error)) return false;
    statements.clear();
    // PostgreSQL: a made or replaced trigger fires on origin only; the log's
    // fire whatever the session's replication role, so that a session set
    // to "replica" (as some bulk loads and replication tools do) still
    // writes the log.
    for (const Trigger& tr : all)
        statements.push_back(pg ? "CREATE OR REPLACE " + tr.create.substr(7) : tr.create);
    for (const Trigger& tr : all)
        if (pg) statements.push_back("ALTER TABLE " + tr.table + " ENABLE ALWAYS TRIGGER " + tr.name);
    return rows::run_all(t, statements, error);
}

}  // namespace

std::string call_changes_triggers_sql(Dialect d, bool checked) {
    const std::vector<Trigger> all = triggers(d);
    std::vector<std::string> made, on_calls;
    for (const Trigger& tr : all) {
        if (tr.on_calls()) on_calls.push_back(tr.name);
        made.push_back(d == Dialect::PostgreSQL ? "A | " + tr.create + " | plpgsql | false | search_path=" +
                                                      kSearchPath + " | " + tr.body
                                                : tr.create);
    }
    const std::string n = std::to_string(all.size());
    if (d == Dialect::PostgreSQL) {
        // pg_get_triggerdef names the table with its schema, and the
        // function with it unless the search path finds it: both left out.
        // The functions name the schema of the log the reader reads.
        std::string as_written;
        for (const std::string& m : made)
            as_written += (as_written.empty() ? "" : ", ") + std::string("replace(") + literal(m) + ", '" + kSchema +
                          "', ls.name)";
        const std::string schema =
            checked ? " CROSS JOIN (SELECT quote_ident(lns.nspname) || '.' AS name FROM pg_class lc INNER JOIN "
                      "pg_namespace lns ON lns.oid = lc.relnamespace WHERE lc.oid = to_regclass('call_changes')) ls"
                    : "";
        const std::string as_made =
            checked ? "COUNT(*) = " + n + " AND COUNT(*) FILTER (WHERE CAST(tr.tgenabled AS text) || ' | ' || "
                      "replace(pg_get_triggerdef(tr.oid), quote_ident(ns.nspname) || '.', '') || ' | ' || l.lanname "
                      "|| ' | ' || CAST(p.prosecdef AS text) || ' | ' || COALESCE(array_to_string(p.proconfig, ','), "
                      "'') || ' | ' || p.prosrc IN (" + as_written + ")) = " + n
                    : "TRUE";
        return "(SELECT CASE WHEN " + as_made + " THEN string_agg(CAST(tr.oid AS text) || '.' || CAST(tr.xmin AS "
               "text) || '.' || CAST(p.xmin AS text), ' ' ORDER BY tr.tgname) END FROM pg_trigger tr INNER JOIN "
               "pg_class c ON c.oid = tr.tgrelid INNER JOIN pg_namespace ns ON ns.oid = c.relnamespace INNER JOIN "
               "pg_proc p ON p.oid = tr.tgfoid INNER JOIN pg_language l ON l.oid = p.prolang" + schema +
               " WHERE NOT tr.tgisinternal AND (tr.tgrelid IN (to_regclass('call_changes'), "
               "to_regclass('call_sets_state')) OR (tr.tgrelid = to_regclass('logged_calls') AND tr.tgname IN (" +
               listed(on_calls) + "))))";
    }
    const std::string version = "(SELECT CAST(schema_version AS TEXT) FROM pragma_schema_version)";
    if (!checked) return version;
    return "CASE WHEN (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND (UPPER(tbl_name) IN (" +
           std::string(kLogTables) + ") OR UPPER(name) IN (" + listed(on_calls) + "))) = " + n +
           " AND (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND sql IN (" + listed(made) + ")) = " + n +
           " THEN " + version + " END";
}

bool create_call_changes(platform::db::Transaction& t, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    auto all = [&](std::string* e) { return rows::run_all(t, table_statements(pg), e) && make_triggers(t, e); };
    // One transaction: no host reads the triggers between their dropping
    // and their making, or (PostgreSQL) their making and their firing always.
    return rows::in_transaction(t, error, all);
}

bool reset_call_changes(platform::db::Transaction& t, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    // The log emptied with its cut past every row, which the delete trigger
    // then takes for a prune; the epoch moves once, after.
    return make_triggers(t, error) &&
           rows::run_all(t,
                         {table_statements(pg).back(),
                          "UPDATE CALL_SETS_STATE SET PRUNED_BELOW = 9223372036854775807", "DELETE FROM CALL_CHANGES",
                          pg ? "UPDATE CALL_SETS_STATE SET EPOCH = EPOCH + 1 + CAST(floor(random() * 1000000) AS "
                               "bigint), PRUNED_BELOW = 0"
                             : "UPDATE CALL_SETS_STATE SET EPOCH = random(), PRUNED_BELOW = 0"},
                         error);
}

}  // namespace config
