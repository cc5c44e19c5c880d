// The search panel's kept counts, so that a search by one criterion the
// calls hold counts its matches from at most one row per customer instead
// of one index entry per call (796,000 for the closed status at a million
// calls). Rows are per value and customer, as CUSTOMER_CALL_COUNTS is per
// customer; writers add deltas of their own (schema_kept_counts.h).
#include "config/schema/schema_criterion_counts.h"

#include <string>
#include <vector>

#include "config/schema/schema_kept_counts.h"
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
// "-", row OLD) one call of each criterion's value and customer. Adding is
// an upsert: SQLite gives a trigger's statements the conflict clause of
// the statement that fired it, and only an upsert's DO UPDATE holds under
// any.
std::string sqlite_steps(const char* row, const char* sign) {
    const std::string r = row;
    const std::string open = "(CASE WHEN " + r + ".CALL_CLOSED = 0 THEN 1 ELSE 0 END)";
    std::string out;
    for (const criterion_column& c : kColumns) {
        const std::string n = std::to_string(c.number), value = r + "." + c.column;
        if (*sign == '+')
            out += "INSERT INTO CALL_CRITERION_COUNTS (CRITERION, CRITERION_NO, CUST_NO, ALL_CALLS, OPEN_CALLS) "
                   "SELECT " + n + ", " + value + ", " + r + ".CUST_NO, 1, " + open + " WHERE " + value +
                   " IS NOT NULL AND " + r + ".CUST_NO IS NOT NULL ON CONFLICT (CRITERION, CRITERION_NO, CUST_NO) "
                   "DO UPDATE SET ALL_CALLS = ALL_CALLS + 1, OPEN_CALLS = OPEN_CALLS + excluded.OPEN_CALLS; ";
        else
            out += "UPDATE CALL_CRITERION_COUNTS SET ALL_CALLS = ALL_CALLS - 1, OPEN_CALLS = OPEN_CALLS - " + open +
                   " WHERE CRITERION = " + n + " AND CRITERION_NO = " + value + " AND CUST_NO = " + r +
                   ".CUST_NO; ";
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
    return {"CREATE TRIGGER TR_CALL_CRITERION_COUNTS_INSERT AFTER INSERT ON LOGGED_CALLS "
            "WHEN NEW.CUST_NO IS NOT NULL BEGIN " + sqlite_steps("NEW", "+") + "END",
            "CREATE TRIGGER TR_CALL_CRITERION_COUNTS_DELETE AFTER DELETE ON LOGGED_CALLS "
            "WHEN OLD.CUST_NO IS NOT NULL BEGIN " + sqlite_steps("OLD", "-") + "END",
            "CREATE TRIGGER TR_CALL_CRITERION_COUNTS_UPDATE AFTER UPDATE OF " + columns +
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
// multi-row INSERT adds one delta per value and customer to the
// transaction's own deltas, and an update that changes none of the columns
// adds nothing.
std::string pg_rows(const char* rows, int sign) {
    const std::string n = std::to_string(sign);
    return "SELECT v.criterion, v.criterion_no, r.cust_no, " + n + " AS all_calls, CASE WHEN r.call_closed = 0 THEN " +
           n + " ELSE 0 END AS open_calls FROM " + pg_pairs(rows) +
           " WHERE r.cust_no IS NOT NULL AND v.criterion_no IS NOT NULL";
}

std::vector<std::string> pg_triggers(const std::string& schema) {
    const auto add = [&](const std::string& rows) {
        return "        " + pg_add_deltas(kept_table::criterion_calls, schema, rows) + ";\n";
    };
    const std::string function = schema + ".hd_call_criterion_counts()";
    return {pg_trigger_function("hd_call_criterion_counts", schema,
                                "    IF TG_OP = 'INSERT' THEN\n" + add(pg_rows("hd_new", 1)) +
                                    "    ELSIF TG_OP = 'DELETE' THEN\n" + add(pg_rows("hd_old", -1)) + "    ELSE\n" +
                                    add(pg_rows("hd_new", 1) + " UNION ALL " + pg_rows("hd_old", -1)) +
                                    "    END IF;\n"),
            pg_trigger_function("hd_call_criterion_counts_truncate", schema,
                                pg_truncate_body(kept_table::criterion_calls, schema)),
            "CREATE OR REPLACE TRIGGER tr_call_criterion_counts_truncate AFTER TRUNCATE ON logged_calls "
            "FOR EACH STATEMENT EXECUTE FUNCTION " + schema + ".hd_call_criterion_counts_truncate()",
            "CREATE OR REPLACE TRIGGER tr_call_criterion_counts_insert AFTER INSERT ON logged_calls "
            "REFERENCING NEW TABLE AS hd_new FOR EACH STATEMENT EXECUTE FUNCTION " + function,
            "CREATE OR REPLACE TRIGGER tr_call_criterion_counts_delete AFTER DELETE ON logged_calls "
            "REFERENCING OLD TABLE AS hd_old FOR EACH STATEMENT EXECUTE FUNCTION " + function,
            "CREATE OR REPLACE TRIGGER tr_call_criterion_counts_update AFTER UPDATE ON logged_calls "
            "REFERENCING OLD TABLE AS hd_old NEW TABLE AS hd_new FOR EACH STATEMENT EXECUTE FUNCTION " + function};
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
    return clear_count_deltas(t, kept_table::criterion_calls, error) && rows::run_all(t, recount_statements(), error);
}

bool install_criterion_counts(platform::db::Transaction& t, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    const long found = standing(t);
    if (found < 0) return rows::fail(error, "Reading the criterion count triggers failed: " + t.sqlerrtext);
    std::string schema;
    if (pg && !pg_counts_schema(t, schema, error)) return false;
    // Standing triggers of an older install get today's functions
    // (PostgreSQL) or texts (SQLite): the counts they kept are today's.
    if (found == (pg ? 5 : 4))
        return rows::in_transaction(t, error, [&](std::string* err) {
            std::vector<std::string> statements = {deltas_table_sql(kept_table::criterion_calls)};
            if (pg) {
                const std::vector<std::string> all = pg_triggers(schema);
                statements.insert(statements.end(), all.begin(), all.begin() + 2);  // the two functions
            }
            return rows::run_all(t, statements, err) && (pg || rows::make_sqlite_triggers(t, sqlite_triggers(), err));
        });
    return rows::in_transaction(t, error, [&](std::string* err) {
        // No call may change between the counting and the triggers.
        if (pg && t.execute_immediate("LOCK TABLE LOGGED_CALLS IN SHARE ROW EXCLUSIVE MODE") < 0)
            return rows::fail(err, "Locking LOGGED_CALLS failed: " + t.sqlerrtext);
        if (!rows::run_all(t, {kCreateTable, deltas_table_sql(kept_table::criterion_calls)}, err)) return false;
        const bool made = pg ? rows::run_all(t, pg_triggers(schema), err)
                             : rows::make_sqlite_triggers(t, sqlite_triggers(), err);
        return made && recount_criterion_counts(t, err);
    });
}

}  // namespace config
