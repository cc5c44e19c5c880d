// The search panel's kept counts, so that a search by one criterion the
// calls hold counts its matches from at most one row per customer instead
// of one index entry per call (796,000 for the closed status at a million
// calls). Rows are per value and customer, as CUSTOMER_CALL_COUNTS is per
// customer: two writers wait for each other only when they change calls of
// the same customer with the same value, never on one row for all calls.
#include "config/schema/schema_criterion_counts.h"

#include <string>
#include <vector>

#include "config/schema/schema_rows.h"

namespace config {

using platform::Value;
using platform::db::Dialect;

namespace {

struct criterion_column {
    int number;
    const char* column;
};

constexpr criterion_column kColumns[] = {
    {static_cast<int>(call_criterion::logged_by), "LOGGED_BY"},
    {static_cast<int>(call_criterion::product), "PRODUCT_NO"},
    {static_cast<int>(call_criterion::assigned_to), "ASSIGNED_TO"},
    {static_cast<int>(call_criterion::call_status), "STATUS_NO"},
};

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS CALL_CRITERION_COUNTS (\n"
    "    CRITERION INTEGER NOT NULL,\n"
    "    CRITERION_NO INTEGER NOT NULL,\n"
    "    CUST_NO INTEGER NOT NULL,\n"
    "    ALL_CALLS INTEGER NOT NULL DEFAULT 0,\n"
    "    OPEN_CALLS INTEGER NOT NULL DEFAULT 0,\n"
    "    PRIMARY KEY (CRITERION, CRITERION_NO, CUST_NO)\n"
    ")";

constexpr const char* kOpen = "CASE WHEN CALL_CLOSED = 0 THEN 1 ELSE 0 END";

// One statement a criterion: the counts of the calls that have a customer
// and a value.
std::vector<std::string> recount_statements() {
    std::vector<std::string> out{"DELETE FROM CALL_CRITERION_COUNTS"};
    for (const criterion_column& c : kColumns)
        out.push_back("INSERT INTO CALL_CRITERION_COUNTS (CRITERION, CRITERION_NO, CUST_NO, ALL_CALLS, OPEN_CALLS) "
                      "SELECT " + std::to_string(c.number) + ", " + c.column + ", CUST_NO, COUNT(*), SUM(" + kOpen +
                      ") FROM LOGGED_CALLS WHERE CUST_NO IS NOT NULL AND " + c.column + " IS NOT NULL GROUP BY " +
                      c.column + ", CUST_NO");
    return out;
}

// SQLite's trigger steps that add (sign "+", row NEW) or take away (sign
// "-", row OLD) one call of each criterion's value and customer.
std::string sqlite_steps(const char* row, const char* sign) {
    const std::string r = row;
    std::string out;
    for (const criterion_column& c : kColumns) {
        const std::string n = std::to_string(c.number), value = r + "." + c.column;
        if (*sign == '+')
            out += "INSERT OR IGNORE INTO CALL_CRITERION_COUNTS (CRITERION, CRITERION_NO, CUST_NO, ALL_CALLS, "
                   "OPEN_CALLS) SELECT " + n + ", " + value + ", " + r + ".CUST_NO, 0, 0 WHERE " + value +
                   " IS NOT NULL AND " + r + ".CUST_NO IS NOT NULL; ";
        out += std::string("UPDATE CALL_CRITERION_COUNTS SET ALL_CALLS = ALL_CALLS ") + sign +
               " 1, OPEN_CALLS = OPEN_CALLS " + sign + " (CASE WHEN " + r +
               ".CALL_CLOSED = 0 THEN 1 ELSE 0 END) WHERE CRITERION = " + n + " AND CRITERION_NO = " + value +
               " AND CUST_NO = " + r + ".CUST_NO; ";
    }
    return out;
}

std::vector<std::string> sqlite_triggers() {
    std::string changed;
    std::string columns = "CUST_NO, CALL_CLOSED";
    for (const char* column : {"CUST_NO", "CALL_CLOSED"})
        changed += std::string(changed.empty() ? "" : " OR ") + "OLD." + column + " IS NOT NEW." + column;
    for (const criterion_column& c : kColumns) {
        changed += std::string(" OR OLD.") + c.column + " IS NOT NEW." + c.column;
        columns += std::string(", ") + c.column;
    }
    return {"CREATE TRIGGER IF NOT EXISTS TR_CALL_CRITERION_COUNTS_INSERT AFTER INSERT ON LOGGED_CALLS "
            "WHEN NEW.CUST_NO IS NOT NULL BEGIN " + sqlite_steps("NEW", "+") + "END",
            "CREATE TRIGGER IF NOT EXISTS TR_CALL_CRITERION_COUNTS_DELETE AFTER DELETE ON LOGGED_CALLS "
            "WHEN OLD.CUST_NO IS NOT NULL BEGIN " + sqlite_steps("OLD", "-") + "END",
            "CREATE TRIGGER IF NOT EXISTS TR_CALL_CRITERION_COUNTS_UPDATE AFTER UPDATE OF " + columns +
                " ON LOGGED_CALLS WHEN " + changed + " BEGIN " + sqlite_steps("OLD", "-") + sqlite_steps("NEW", "+") +
                "END"};
}

// A call's four (criterion, value) pairs, from transition table `rows`.
std::string pg_pairs(const char* rows) {
    std::string values;
    for (const criterion_column& c : kColumns)
        values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(c.number) + ", r." + c.column + ")";
    return std::string(rows) + " r CROSS JOIN LATERAL (VALUES " + values + ") v(criterion, criterion_no)";
}

// Statement triggers with transition tables, as the customers' counts: a
// multi-row INSERT makes one upsert per value and customer, and an update
// that changes none of the columns writes nothing (no lock on a count row).
// Rows are locked in key order (a delete's before it updates them), so two
// transactions changing calls of the same customers never deadlock here.
std::string pg_function() {
    const std::string open = "CASE WHEN r.call_closed = 0 THEN 1 ELSE 0 END";
    const std::string upsert =
        " ON CONFLICT (criterion, criterion_no, cust_no) DO UPDATE SET all_calls = c.all_calls + "
        "EXCLUDED.all_calls, open_calls = c.open_calls + EXCLUDED.open_calls;\n";
    const std::string insert = "INSERT INTO call_criterion_counts AS c (criterion, criterion_no, cust_no, all_calls, "
                               "open_calls)\n";
    const std::string kept = " WHERE r.cust_no IS NOT NULL AND v.criterion_no IS NOT NULL";
    return "CREATE OR REPLACE FUNCTION hd_call_criterion_counts() RETURNS trigger\nLANGUAGE plpgsql\nAS $body$\n"
           "BEGIN\n    IF TG_OP = 'INSERT' THEN\n" +
           insert + "SELECT v.criterion, v.criterion_no, r.cust_no, COUNT(*), SUM(" + open + ") FROM " +
           pg_pairs("hd_new") + kept + " GROUP BY 1, 2, 3 ORDER BY 1, 2, 3" + upsert +
           "    ELSIF TG_OP = 'DELETE' THEN\n"
           "PERFORM 1 FROM call_criterion_counts AS c WHERE (c.criterion, c.criterion_no, c.cust_no) IN (SELECT "
           "v.criterion, v.criterion_no, r.cust_no FROM " + pg_pairs("hd_old") + kept +
           ") ORDER BY c.criterion, c.criterion_no, c.cust_no FOR UPDATE;\n"
           "UPDATE call_criterion_counts AS c SET all_calls = c.all_calls - d.n, open_calls = c.open_calls - d.o "
           "FROM (SELECT v.criterion, v.criterion_no, r.cust_no, COUNT(*) AS n, SUM(" + open + ") AS o FROM " +
           pg_pairs("hd_old") + kept +
           " GROUP BY 1, 2, 3) d WHERE c.criterion = d.criterion AND c.criterion_no = d.criterion_no AND "
           "c.cust_no = d.cust_no;\n    ELSE\n" +
           insert + "SELECT criterion, criterion_no, cust_no, SUM(n), SUM(o) FROM (SELECT v.criterion, "
           "v.criterion_no, r.cust_no, 1 AS n, " + open + " AS o FROM " + pg_pairs("hd_new") + kept +
           " UNION ALL SELECT v.criterion, v.criterion_no, r.cust_no, -1, -(" + open + ") FROM " + pg_pairs("hd_old") +
           kept + ") x GROUP BY 1, 2, 3 HAVING SUM(n) <> 0 OR SUM(o) <> 0 ORDER BY 1, 2, 3" + upsert +
           "    END IF;\n    RETURN NULL;\nEND\n$body$";
}

std::vector<std::string> pg_triggers() {
    return {pg_function(),
            "CREATE OR REPLACE FUNCTION hd_call_criterion_counts_truncate() RETURNS trigger\nLANGUAGE plpgsql\nAS "
            "$body$\nBEGIN\n    DELETE FROM call_criterion_counts;\n    RETURN NULL;\nEND\n$body$",
            "CREATE OR REPLACE TRIGGER tr_call_criterion_counts_truncate AFTER TRUNCATE ON logged_calls "
            "FOR EACH STATEMENT EXECUTE FUNCTION hd_call_criterion_counts_truncate()",
            "CREATE OR REPLACE TRIGGER tr_call_criterion_counts_insert AFTER INSERT ON logged_calls "
            "REFERENCING NEW TABLE AS hd_new FOR EACH STATEMENT EXECUTE FUNCTION hd_call_criterion_counts()",
            "CREATE OR REPLACE TRIGGER tr_call_criterion_counts_delete AFTER DELETE ON logged_calls "
            "REFERENCING OLD TABLE AS hd_old FOR EACH STATEMENT EXECUTE FUNCTION hd_call_criterion_counts()",
            "CREATE OR REPLACE TRIGGER tr_call_criterion_counts_update AFTER UPDATE ON logged_calls "
            "REFERENCING OLD TABLE AS hd_old NEW TABLE AS hd_new FOR EACH STATEMENT EXECUTE FUNCTION "
            "hd_call_criterion_counts()"};
}

constexpr const char* kSqliteStanding =
    "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'trigger' AND name IN ('TR_CALL_CRITERION_COUNTS_INSERT', "
    "'TR_CALL_CRITERION_COUNTS_DELETE', 'TR_CALL_CRITERION_COUNTS_UPDATE')) OR (type = 'table' AND name = "
    "'CALL_CRITERION_COUNTS')";
constexpr const char* kPgStanding =
    "SELECT (SELECT COUNT(*) FROM pg_trigger INNER JOIN pg_class ON pg_class.oid = pg_trigger.tgrelid "
    "WHERE pg_class.relname = 'logged_calls' AND pg_table_is_visible(pg_class.oid) AND pg_trigger.tgname IN "
    "('tr_call_criterion_counts_insert', 'tr_call_criterion_counts_delete', 'tr_call_criterion_counts_update', "
    "'tr_call_criterion_counts_truncate')) + (SELECT COUNT(*) FROM pg_class WHERE relname = "
    "'call_criterion_counts' AND relkind = 'r' AND pg_table_is_visible(oid))";

// The triggers and the table that stand (SQLite 4 when all do, PostgreSQL
// 5); -1 when it cannot be read.
long standing(platform::db::Transaction& t) {
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::Number};
    if (t.select_into(t.dialect() == Dialect::PostgreSQL ? kPgStanding : kSqliteStanding, {}, row, want) < 0 ||
        row.empty())
        return -1;
    return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : 0;
}

}  // namespace

bool recount_criterion_counts(platform::db::Transaction& t, std::string* error) {
    return rows::run_all(t, recount_statements(), error);
}

bool install_criterion_counts(platform::db::Transaction& t, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    const long found = standing(t);
    if (found < 0) return rows::fail(error, "Reading the criterion count triggers failed: " + t.sqlerrtext);
    // Standing triggers of an older install get today's function body.
    if (found == (pg ? 5 : 4)) return !pg || rows::run_all(t, {pg_function()}, error);
    return rows::in_transaction(t, error, [&](std::string* err) {
        // No call may change between the counting and the triggers.
        if (pg && t.execute_immediate("LOCK TABLE LOGGED_CALLS IN SHARE ROW EXCLUSIVE MODE") < 0)
            return rows::fail(err, "Locking LOGGED_CALLS failed: " + t.sqlerrtext);
        return rows::run_all(t, {kCreateTable}, err) && rows::run_all(t, pg ? pg_triggers() : sqlite_triggers(), err) &&
               recount_criterion_counts(t, err);
    });
}

}  // namespace config
