// What the call lists, the home page and the knowledge base need to stay
// fast at a million calls: per-customer call counts kept by triggers, the
// indexes in each list's order, and the knowledge base's trigram indexes.
// Kept apart from the table definitions because most of it is per database.
#include "config/schema/schema_call_lists.h"

#include <string>
#include <vector>

#include "config/schema/schema_call_search.h"
#include "config/schema/schema_criterion_counts.h"
#include "config/schema/schema_kb_terms.h"
#include "config/schema/schema_kb_text.h"
#include "config/schema/schema_kept_counts.h"
#include "config/schema/schema_rows.h"
#include "platform/db/savepoint.h"

namespace config {

using platform::Value;
using platform::db::Dialect;

namespace {

constexpr const char* kCreateCounts =
    "CREATE TABLE IF NOT EXISTS CUSTOMER_CALL_COUNTS (\n"
    "    CUST_NO INTEGER NOT NULL,\n"
    "    ALL_CALLS INTEGER NOT NULL DEFAULT 0,\n"
    "    OPEN_CALLS INTEGER NOT NULL DEFAULT 0,\n"
    "    PRIMARY KEY (CUST_NO)\n"
    ")";

constexpr const char* kRecount =
    "INSERT INTO CUSTOMER_CALL_COUNTS (CUST_NO, ALL_CALLS, OPEN_CALLS) "
    "SELECT CUST_NO, COUNT(*), SUM(CASE WHEN CALL_CLOSED = 0 THEN 1 ELSE 0 END) FROM LOGGED_CALLS "
    "WHERE CUST_NO IS NOT NULL GROUP BY CUST_NO";

// Row triggers: SQLite has no statement triggers. A NULL customer is never
// counted (the lists join the customer). SQLite gives a trigger's
// statements the conflict clause of the statement that fired it (an
// UPDATE OR REPLACE made an INSERT OR IGNORE here a replace, an INSERT OR
// FAIL failed it halfway), so the counts are added by upserts, whose
// DO UPDATE holds under any clause.
constexpr const char* kOpenNew = "(CASE WHEN NEW.CALL_CLOSED = 0 THEN 1 ELSE 0 END)";
constexpr const char* kOpenOld = "(CASE WHEN OLD.CALL_CLOSED = 0 THEN 1 ELSE 0 END)";

std::string sqlite_add_new() {
    return std::string("INSERT INTO CUSTOMER_CALL_COUNTS (CUST_NO, ALL_CALLS, OPEN_CALLS) VALUES (NEW.CUST_NO, 1, ") +
           kOpenNew + ") ON CONFLICT (CUST_NO) DO UPDATE SET ALL_CALLS = ALL_CALLS + 1, OPEN_CALLS = OPEN_CALLS + " +
           "excluded.OPEN_CALLS; ";
}

std::string sqlite_take_old() {
    return std::string("UPDATE CUSTOMER_CALL_COUNTS SET ALL_CALLS = ALL_CALLS - 1, OPEN_CALLS = OPEN_CALLS - ") +
           kOpenOld + " WHERE CUST_NO = OLD.CUST_NO; ";
}

// A call whose number an INSERT OR REPLACE (or REPLACE INTO, or an UPDATE
// OR REPLACE of the key) takes would be deleted without its delete
// triggers (recursive_triggers is off), its counts left standing: such a
// write is refused. Before it, an INSERT OR IGNORE writes the call's
// customer's counts row over itself: ignored (the row stands) unless the
// write's own clause makes it a replace, which is exactly when the call
// would go. (Mending the counts instead would count twice a call that an
// ON CONFLICT clause of the same write keeps.) A call without a customer
// is counted nowhere and goes.
std::string sqlite_refuse_replace(const std::string& taken) {
    return "INSERT OR IGNORE INTO CUSTOMER_CALL_COUNTS (CUST_NO, ALL_CALLS, OPEN_CALLS) SELECT k.CUST_NO, "
           "k.ALL_CALLS, k.OPEN_CALLS FROM LOGGED_CALLS o INNER JOIN CUSTOMER_CALL_COUNTS k ON k.CUST_NO = o.CUST_NO "
           "WHERE " + taken + "; SELECT RAISE(ABORT, 'LOGGED_CALLS: a call of that number stands, and a REPLACE would "
           "delete it without its triggers: update it, or delete it first') WHERE changes() > 0; ";
}

const std::vector<std::string>& sqlite_triggers() {
    const std::string by_insert = "o.CALL_NO = NEW.CALL_NO";
    const std::string by_key = by_insert + " AND o.rowid <> OLD.rowid";
    static const std::vector<std::string> t = {
        "CREATE TRIGGER TR_CALL_COUNTS_INSERT AFTER INSERT ON LOGGED_CALLS WHEN NEW.CUST_NO IS NOT NULL BEGIN " +
            sqlite_add_new() + "END",
        "CREATE TRIGGER TR_CALL_COUNTS_DELETE AFTER DELETE ON LOGGED_CALLS WHEN OLD.CUST_NO IS NOT NULL BEGIN " +
            sqlite_take_old() + "END",
        "CREATE TRIGGER TR_CALL_COUNTS_UPDATE AFTER UPDATE OF CUST_NO, CALL_CLOSED ON LOGGED_CALLS "
        "WHEN OLD.CUST_NO IS NOT NEW.CUST_NO OR OLD.CALL_CLOSED IS NOT NEW.CALL_CLOSED BEGIN " + sqlite_take_old() +
            "INSERT INTO CUSTOMER_CALL_COUNTS (CUST_NO, ALL_CALLS, OPEN_CALLS) SELECT NEW.CUST_NO, 1, " + kOpenNew +
            " WHERE NEW.CUST_NO IS NOT NULL ON CONFLICT (CUST_NO) DO UPDATE SET ALL_CALLS = ALL_CALLS + 1, "
            "OPEN_CALLS = OPEN_CALLS + excluded.OPEN_CALLS; END",
        "CREATE TRIGGER TR_CALL_COUNTS_REPLACE BEFORE INSERT ON LOGGED_CALLS WHEN EXISTS (SELECT 1 FROM "
        "LOGGED_CALLS o WHERE " + by_insert + " AND o.CUST_NO IS NOT NULL) BEGIN " + sqlite_refuse_replace(by_insert) +
            "END",
        "CREATE TRIGGER TR_CALL_COUNTS_REPLACE_KEY BEFORE UPDATE OF CALL_NO ON LOGGED_CALLS WHEN EXISTS (SELECT 1 "
        "FROM LOGGED_CALLS o WHERE " + by_key + " AND o.CUST_NO IS NOT NULL) BEGIN " + sqlite_refuse_replace(by_key) +
            "END"};
    return t;
}

// Statement triggers with transition tables: a multi-row INSERT adds one
// delta per customer, not one per call, to the transaction's own deltas
// (schema_kept_counts.h), so that no writer waits on another's count row.
// Rows whose counts do not change (most updates) add nothing.
std::string pg_call_rows(const char* rows, int sign) {
    const std::string n = std::to_string(sign);
    return std::string("SELECT cust_no, ") + n + " AS all_calls, CASE WHEN call_closed = 0 THEN " + n +
           " ELSE 0 END AS open_calls FROM " + rows + " WHERE cust_no IS NOT NULL";
}

std::vector<std::string> pg_triggers(const std::string& schema) {
    const auto add = [&](const std::string& rows) {
        return "        " + pg_add_deltas(kept_table::customer_calls, schema, rows) + ";\n";
    };
    return {
        pg_trigger_function("hd_call_counts", schema,
                            "    IF TG_OP = 'INSERT' THEN\n" + add(pg_call_rows("hd_new", 1)) +
                                "    ELSIF TG_OP = 'DELETE' THEN\n" + add(pg_call_rows("hd_old", -1)) + "    ELSE\n" +
                                add(pg_call_rows("hd_new", 1) + " UNION ALL " + pg_call_rows("hd_old", -1)) +
                                "    END IF;\n"),
        // TRUNCATE fires no row or statement trigger of the other kinds: the
        // counts are emptied with the calls, in the same transaction.
        pg_trigger_function("hd_call_counts_truncate", schema, pg_truncate_body(kept_table::customer_calls, schema)),
        "CREATE OR REPLACE TRIGGER tr_call_counts_truncate AFTER TRUNCATE ON logged_calls "
        "FOR EACH STATEMENT EXECUTE FUNCTION " + schema + ".hd_call_counts_truncate()",
        "CREATE OR REPLACE TRIGGER tr_call_counts_insert AFTER INSERT ON logged_calls "
        "REFERENCING NEW TABLE AS hd_new FOR EACH STATEMENT EXECUTE FUNCTION " + schema + ".hd_call_counts()",
        "CREATE OR REPLACE TRIGGER tr_call_counts_delete AFTER DELETE ON logged_calls "
        "REFERENCING OLD TABLE AS hd_old FOR EACH STATEMENT EXECUTE FUNCTION " + schema + ".hd_call_counts()",
        "CREATE OR REPLACE TRIGGER tr_call_counts_update AFTER UPDATE ON logged_calls "
        "REFERENCING OLD TABLE AS hd_old NEW TABLE AS hd_new FOR EACH STATEMENT EXECUTE FUNCTION " + schema +
            ".hd_call_counts()"};
}

constexpr const char* kSqliteTriggerCount =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
    "('TR_CALL_COUNTS_INSERT', 'TR_CALL_COUNTS_DELETE', 'TR_CALL_COUNTS_UPDATE')";
constexpr const char* kPgTriggerCount =
    "SELECT COUNT(*) FROM pg_trigger INNER JOIN pg_class ON pg_class.oid = pg_trigger.tgrelid "
    "WHERE pg_class.relname = 'logged_calls' AND pg_table_is_visible(pg_class.oid) AND pg_trigger.tgname IN "
    "('tr_call_counts_insert', 'tr_call_counts_delete', 'tr_call_counts_update', 'tr_call_counts_truncate')";

// How many of the count triggers stand (SQLite 3, PostgreSQL 4 with the
// truncate's); -1 when it cannot be read.
long count_triggers(platform::db::Transaction& t) {
    std::vector<Value> row;
    const char* sql = t.dialect() == Dialect::PostgreSQL ? kPgTriggerCount : kSqliteTriggerCount;
    const platform::db::Want want[] = {platform::db::Want::Number};
    if (t.select_into(sql, {}, row, want) < 0 || row.empty()) return -1;
    return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : 0;
}

// The counts taken again from the calls, in the caller's transaction.
bool recount_customer_counts(platform::db::Transaction& t, std::string* error) {
    return clear_count_deltas(t, kept_table::customer_calls, error) &&
           rows::run(t, "DELETE FROM CUSTOMER_CALL_COUNTS", {}, error) && rows::run(t, kRecount, {}, error);
}

// The indexes in the lists' orders: newest first by logging date and call
// number, for all calls, for each customer, and for the open ones (partial
// indexes that the open lists' literal "call_closed = 0" selects).
// PostgreSQL sorts DESC with NULLS LAST (docs/database.md), so its indexes
// say so to be read in that order; SQLite reads any index both ways.
std::vector<std::string> list_indexes(Dialect d) {
    const bool pg = d == Dialect::PostgreSQL;
    const std::string order = pg ? "DATE_LOGGED DESC NULLS LAST, CALL_NO DESC NULLS LAST" : "DATE_LOGGED, CALL_NO";
    const std::string open = " WHERE CALL_CLOSED = 0";
    std::vector<std::string> out = {
        "CREATE INDEX IF NOT EXISTS IX_LOGGED_CALLS_LIST ON LOGGED_CALLS (" + order + ")",
        "CREATE INDEX IF NOT EXISTS IX_LOGGED_CALLS_OPEN_LIST ON LOGGED_CALLS (" + order + ")" + open,
        "CREATE INDEX IF NOT EXISTS IX_LOGGED_CALLS_CUST_LIST ON LOGGED_CALLS (CUST_NO, " + order + ")",
        "CREATE INDEX IF NOT EXISTS IX_LOGGED_CALLS_CUST_OPEN_LIST ON LOGGED_CALLS (CUST_NO, " + order + ")" + open};
    return out;
}

// The counts table, its deltas, its triggers and, when the table is new or
// a trigger was missing, the counts taken again from the calls: in one
// transaction that holds off writers of LOGGED_CALLS, so no call is counted
// twice or missed between the recount and the triggers. Standing triggers
// of an install that kept the counts in place get today's bodies without a
// recount: the counts they kept are the folded counts of today's.
bool install_call_counts(platform::db::Transaction& t, std::string* error) {
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    const long standing = count_triggers(t);
    std::string schema;
    if (pg && !pg_counts_schema(t, schema, error)) return false;
    return rows::in_transaction(t, error, [&](std::string* err) {
        if (pg && t.execute_immediate("LOCK TABLE LOGGED_CALLS IN SHARE ROW EXCLUSIVE MODE") < 0)
            return rows::fail(err, "Locking LOGGED_CALLS failed: " + t.sqlerrtext);
        if (!rows::run_all(t, {kCreateCounts, deltas_table_sql(kept_table::customer_calls)}, err)) return false;
        if (!(pg ? rows::run_all(t, pg_triggers(schema), err) : rows::make_sqlite_triggers(t, sqlite_triggers(), err)))
            return false;
        if (standing == (pg ? 4 : 3)) return true;
        return recount_customer_counts(t, err);
    });
}

// PostgreSQL: trigram indexes on the upper-cased texts the knowledge-base
// search compares with LIKE, which keep LIKE's meaning (the index finds
// candidates, the condition is checked again on each). pg_trgm is a trusted
// extension; where it cannot be installed the search reads every call, as
// before, and the schema is still complete.
bool create_kb_trigram_indexes(platform::db::Transaction& t, std::string* error) {
    if (t.dialect() != Dialect::PostgreSQL) return true;
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::String};
    if (t.select_into("SELECT MAX(nspname) FROM pg_extension INNER JOIN pg_namespace ON pg_namespace.oid = "
                      "pg_extension.extnamespace WHERE extname = 'pg_trgm'",
                      {}, row, want) < 0)
        return rows::fail(error, "Reading the installed extensions failed: " + t.sqlerrtext);
    std::string where = row.empty() || row[0].is_null() ? "" : row[0].to_text();
    if (where.empty()) {
        platform::db::Savepoint keep(t);  // a schema made with autocommit off goes on without it
        if (t.execute_immediate("CREATE EXTENSION IF NOT EXISTS pg_trgm WITH SCHEMA public") < 0) return true;
        if (keep.commit() < 0) return rows::fail(error, "Installing pg_trgm failed: " + t.sqlerrtext);
        where = "public";
    }
    const std::string ops = "\"" + where + "\".gin_trgm_ops";
    return rows::run_all(t,
                   {"CREATE INDEX IF NOT EXISTS IX_LOGGED_CALLS_PROBLEM_TRGM ON LOGGED_CALLS USING GIN (UPPER(PROBLEM) " +
                        ops + ")",
                    "CREATE INDEX IF NOT EXISTS IX_LOGGED_CALLS_SOLUTION_TRGM ON LOGGED_CALLS USING GIN "
                    "(UPPER(SOLUTION) " + ops + ")"},
                   error);
}

}  // namespace

bool recount_call_counts(platform::db::Transaction& t, std::string* error) {
    return recount_customer_counts(t, error) && recount_criterion_counts(t, error) && rebuild_kb_term_counts(t, error);
}

bool create_call_list_support(platform::db::Transaction& t, std::string* error) {
    if (!rows::run_all(t, list_indexes(t.dialect()), error)) return false;
    if (!rows::run_all(t, call_search_indexes(t.dialect()), error)) return false;
    return install_call_counts(t, error) && install_criterion_counts(t, error) && create_kb_trigram_indexes(t, error) && create_call_text_index(t, error) &&
           create_kb_term_counts(t, error);
}

}  // namespace config
