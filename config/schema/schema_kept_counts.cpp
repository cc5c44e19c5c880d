// The kept counts' pending deltas, their readers and their fold.
#include "config/schema/schema_kept_counts.h"

#include <string>
#include <vector>

#include "config/schema/schema_rows.h"

namespace config {

using platform::Value;
using platform::db::Dialect;

namespace {

// One kept table's shape: the counts table, its deltas table, the key columns with their SQL
// types, and the count columns that folds and readers sum. Keys and types are paired by position,
// so keys and key_types must be the same length, since deltas_table_sql reads key_types[i] for
// each key.
struct table_def {
    const char* counts;
    const char* deltas;
    std::vector<const char*> keys;
    std::vector<const char*> key_types;
    std::vector<const char*> sums;
};

// Any value other than customer_calls and criterion_calls gives the term counts, so a new
// kept_table value needs a branch of its own here.
const table_def& def(kept_table k) {
    // Never destroyed: a host's fold may read them while the process exits.
    static const table_def& customer = *new table_def{
        "CUSTOMER_CALL_COUNTS", "CUSTOMER_CALL_COUNT_DELTAS", {"CUST_NO"}, {"INTEGER"}, {"ALL_CALLS", "OPEN_CALLS"}};
    static const table_def& criterion = *new table_def{"CALL_CRITERION_COUNTS",
                                                       "CALL_CRITERION_COUNT_DELTAS",
                                                       {"CRITERION", "CRITERION_NO", "CUST_NO"},
                                                       {"INTEGER", "INTEGER", "INTEGER"},
                                                       {"ALL_CALLS", "OPEN_CALLS"}};
    // TERM is VARCHAR(32), as long as kKbTermLength lets a term be.
    static const table_def& terms = *new table_def{"KB_TERM_COUNTS",
                                                   "KB_TERM_COUNT_DELTAS",
                                                   {"TERM"},
                                                   {"VARCHAR(32)"},
                                                   {"PROBLEM_CALLS", "SOLUTION_CALLS", "TEXT_CALLS",
                                                    "PROBLEM_PUBLISHED", "SOLUTION_PUBLISHED", "TEXT_PUBLISHED"}};
    return k == kept_table::customer_calls ? customer : k == kept_table::criterion_calls ? criterion : terms;
}

// The order fold_tables folds in; each fold visits all three tables, whatever the earlier ones
// folded.
constexpr kept_table kAll[] = {kept_table::customer_calls, kept_table::criterion_calls, kept_table::kb_terms};

// "prefix" + each name + "suffix", joined by ", ".
std::string each(const std::vector<const char*>& names, const std::string& prefix = "",
                 const std::string& suffix = "") {
    // With no names the result is empty. each({"ALL_CALLS", "OPEN_CALLS"}, "SUM(", ")") gives
    // "SUM(ALL_CALLS), SUM(OPEN_CALLS)".
    std::string out;
    for (const char* n : names) out += (out.empty() ? "" : ", ") + prefix + n + suffix;
    return out;
}

// c = row.c + EXCLUDED.c for each count.
std::string added(const table_def& d, const char* row) {
    // For the customer counts and row "c" this gives ALL_CALLS = c.ALL_CALLS + EXCLUDED.ALL_CALLS,
    // OPEN_CALLS = c.OPEN_CALLS + EXCLUDED.OPEN_CALLS. That is the SET list of an ON CONFLICT DO
    // UPDATE that adds the incoming sums to the row already there.
    std::string out;
    for (const char* c : d.sums)
        out += std::string(out.empty() ? "" : ", ") + c + " = " + row + "." + c + " + EXCLUDED." + c;
    return out;
}

std::string summed(const table_def& d) { return each(d.sums, "SUM(", ")"); }

// Quotes text as an SQL string literal by doubling each single quote, so a'b becomes 'a''b'.
std::string literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The advisory lock every fold, recount and truncate of the counts takes:
// one per install (keyed by the customer counts' table), so that installs
// in other schemas of one database never skip each other's folds.
constexpr const char* kLockClass = "1212435267";
// The two-key form of the advisory lock: the fixed class, then the oid of the table that
// counts_table names, as an integer. counts_table is SQL text giving the name, so a literal in a
// trigger body and an expression on current_schema() at run time reach the same oid and the same
// lock.
std::string lock_key(const std::string& counts_table) {
    return std::string(kLockClass) + ", CAST(CAST(to_regclass(" + counts_table + ") AS oid) AS integer)";
}

// The wait for any lock of a fold: someone else's lock ends it, not the
// fold's wait for it.
constexpr const char* kFoldLockWait = "SET LOCAL lock_timeout = 50";

// One table's fold: up to :batch committed deltas deleted and added to the
// counts, in one statement (its INSERT runs though nothing reads it);
// answers the deltas folded.
std::string fold_sql(const table_def& d, const std::string& schema) {
    // With batch 10000 and three committed deltas of CUST_NO 5 holding ALL_CALLS +1, +1 and -1,
    // the statement deletes three rows and adds one grouped row of ALL_CALLS 1 to the counts row
    // of CUST_NO 5, inserting that row when absent. It answers 3.
    const std::string deltas = schema + "." + d.deltas, keys = each(d.keys);
    return "WITH d AS (DELETE FROM " + deltas + " WHERE ctid = ANY (ARRAY(SELECT ctid FROM " + deltas +
           " LIMIT :batch)) RETURNING " + keys + ", " + each(d.sums) + "), f AS (INSERT INTO " + schema + "." +
           d.counts + " AS c (" + keys + ", " + each(d.sums) + ") SELECT " + keys + ", " + summed(d) +
           " FROM d GROUP BY " + keys + " ON CONFLICT (" + keys + ") DO UPDATE SET " + added(d, "c") +
           ") SELECT COUNT(*) FROM d";
}

// lock_timeout is set first, for the whole transaction. The advisory lock is only tried, since
// pg_try_advisory_xact_lock never waits, and the same statement reads the quoted schema that every
// fold statement is built on.
bool fold_tables(platform::db::Transaction& t, long batch, fold_result& out, std::string* error) {
    std::vector<Value> row;
    const platform::db::Want wants[] = {platform::db::Want::Number, platform::db::Want::String};
    if (t.execute_immediate(kFoldLockWait) < 0 ||
        t.select_into("SELECT CASE WHEN pg_try_advisory_xact_lock(" +
                          lock_key("quote_ident(current_schema()) || '.customer_call_counts'") +
                          ") THEN 1 ELSE 0 END, quote_ident(current_schema())",
                      {}, row, wants) < 0)
        return rows::fail(error, "Taking the fold's lock failed: " + t.sqlerrtext);
    // A lock held elsewhere gives 0 and a search path with no schema gives NULL. Both answer true
    // with skipped set, and the empty transaction commits.
    if (row.size() != 2 || row[0].kind() != platform::Kind::Number || row[0].num() != 1 || row[1].is_null()) {
        out.skipped = true;
        return true;
    }
    const std::string schema = row[1].to_text();
    const platform::db::Param params[] = {{"batch", Value(static_cast<double>(batch))}};
    const platform::db::Want number[] = {platform::db::Want::Number};
    for (kept_table k : kAll) {
        if (t.select_into(fold_sql(def(k), schema), params, row, number) < 0 || row.empty())
            return rows::fail(error,
                              std::string("Folding the deltas of ") + def(k).counts + " failed: " + t.sqlerrtext);
        // A NULL count reads as 0.
        const long folded = row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : 0;
        out.folded += folded;
        // A table that folded a whole batch may have more left. One left with exactly batch deltas
        // also reports more, and the next fold then finds none.
        out.more = out.more || folded >= batch;
    }
    return true;
}

}  // namespace

// For the customer counts this gives (SELECT CUST_NO, ALL_CALLS, OPEN_CALLS FROM
// CUSTOMER_CALL_COUNTS UNION ALL SELECT the same FROM CUSTOMER_CALL_COUNT_DELTAS). UNION ALL keeps
// equal rows of the two tables apart, where UNION would merge them and lose a count.
std::string kept_rows_sql(kept_table k) {
    const table_def& d = def(k);
    const std::string columns = each(d.keys) + ", " + each(d.sums);
    return "(SELECT " + columns + " FROM " + d.counts + " UNION ALL SELECT " + columns + " FROM " + d.deltas + ")";
}

// Each side is COALESCEd on its own, so a key with no folded row or no deltas still sums. Folded 7
// with deltas +1 and -2 gives 7 + (-1) = 6, and neither side present gives 0. condition is pasted
// into both WHERE clauses as it stands.
std::string kept_sum_sql(kept_table k, std::string_view column, std::string_view condition) {
    const table_def& d = def(k);
    const std::string sum = "SELECT SUM(" + std::string(column) + ") FROM ";
    const std::string where = " WHERE " + std::string(condition);
    return "(COALESCE((" + sum + d.counts + where + "), 0) + COALESCE((" + sum + d.deltas + where + "), 0))";
}

// XACT_ID in the primary key gives each transaction one deltas row per key, which the ON CONFLICT
// (keys, xact_id) of pg_add_deltas relies on.
std::string deltas_table_sql(kept_table k) {
    const table_def& d = def(k);
    std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(d.deltas) + " (\n";
    for (size_t i = 0; i < d.keys.size(); ++i)
        sql += std::string("    ") + d.keys[i] + " " + d.key_types[i] + " NOT NULL,\n";
    sql += "    XACT_ID BIGINT NOT NULL,\n";
    for (const char* c : d.sums) sql += std::string("    ") + c + " INTEGER NOT NULL DEFAULT 0,\n";
    return sql + "    PRIMARY KEY (" + each(d.keys) + ", XACT_ID)\n)";
}

bool pg_counts_schema(platform::db::Transaction& t, std::string& quoted, std::string* error) {
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::String};
    if (t.select_into("SELECT quote_ident(current_schema())", {}, row, want) < 0)
        return rows::fail(error, "Reading the current schema failed: " + t.sqlerrtext);
    if (row.empty() || row[0].is_null()) return rows::fail(error, "The connection has no current schema.");
    quoted = row[0].to_text();
    return true;
}

// body goes between BEGIN and RETURN NULL, so each of its statements must end with a semicolon.
std::string pg_trigger_function(const std::string& name, const std::string& schema, const std::string& body) {
    // pg_temp last: not listed, a session's temporary tables would come first.
    return "CREATE OR REPLACE FUNCTION " + schema + "." + name + "() RETURNS trigger\nLANGUAGE plpgsql\n" +
           "SET search_path = pg_catalog, " + schema + ", pg_temp\nAS $body$\nBEGIN\n" + body +
           "    RETURN NULL;\nEND\n$body$";
}

// For the customer counts the HAVING list is SUM(ALL_CALLS) <> 0 OR SUM(OPEN_CALLS) <> 0, so a +1
// and a -1 of one key in rows cancel and write nothing. The transaction id goes through text to
// fit the BIGINT XACT_ID.
std::string pg_add_deltas(kept_table k, const std::string& schema, const std::string& rows) {
    const table_def& d = def(k);
    std::string changed;
    for (const char* c : d.sums) changed += std::string(changed.empty() ? "" : " OR ") + "SUM(" + c + ") <> 0";
    const std::string keys = each(d.keys);
    // The transaction's own row of each key: no other writer ever has it.
    return "INSERT INTO " + schema + "." + d.deltas + " AS d (" + keys + ", xact_id, " + each(d.sums) + ") SELECT " +
           keys + ", CAST(CAST(pg_current_xact_id() AS text) AS bigint), " + summed(d) + " FROM (" + rows +
           ") x GROUP BY " + keys + " HAVING " + changed + " ON CONFLICT (" + keys + ", xact_id) DO UPDATE SET " +
           added(d, "d");
}

// pg_advisory_xact_lock waits, unlike the folds' try. The truncate therefore runs after a fold in
// progress commits, and any fold started later skips. literal is needed because the name sits in
// the function body as a string.
std::string pg_truncate_body(kept_table k, const std::string& schema) {
    const table_def& d = def(k);
    // TRUNCATE, not DELETE: a fold committed while this waited added rows
    // that a DELETE's snapshot might not see.
    return "    PERFORM pg_advisory_xact_lock(" + lock_key(literal(schema + ".customer_call_counts")) + ");\n" +
           "    TRUNCATE " + schema + "." + d.counts + ", " + schema + "." + d.deltas + ";\n";
}

// This is the waiting form of the lock the folds only try, so it holds after a running fold
// commits. The function returns void, so it is cast to text to come back as a row. On SQLite only
// the DELETE runs.
bool clear_count_deltas(platform::db::Transaction& t, kept_table k, std::string* error) {
    if (t.dialect() == Dialect::PostgreSQL) {
        std::vector<Value> row;
        if (t.select_into("SELECT CAST(pg_advisory_xact_lock(" +
                              lock_key("quote_ident(current_schema()) || '.customer_call_counts'") +
                              ") AS text)",
                          {}, row) < 0)
            return rows::fail(error, "Holding off the folds failed: " + t.sqlerrtext);
    }
    return rows::run(t, std::string("DELETE FROM ") + def(k).deltas, {}, error);
}

bool fold_kept_counts(platform::db::Transaction& t, long batch, fold_result& out, std::string* error) {
    // Reset first, so the non-PostgreSQL return and any failure report nothing folded.
    out = {};
    if (t.dialect() != Dialect::PostgreSQL) return true;
    // Its locks would last as long as the caller's transaction.
    if (t.in_transaction()) return rows::fail(error, "A fold runs in a transaction of its own.");
    const unsigned long long busy = t.busy_count();
    const bool ok = rows::in_transaction(t, error, [&](std::string* e) { return fold_tables(t, batch, out, e); });
    // A failure with busy_count unchanged is returned as an error. A failure during which
    // busy_count rose is dropped and reported as skipped.
    if (ok || t.busy_count() == busy) return ok;
    // Someone else's lock: tried again at the next fold.
    out = {};
    out.skipped = true;
    return true;
}

bool fold_all_kept_counts(platform::db::Transaction& t, std::string* error) {
    constexpr long kBatch = 10000;
    fold_result r;
    // On other databases one call leaves more false, so the loop runs once.
    do {
        if (!fold_kept_counts(t, kBatch, r, error)) return false;
    } while (r.more && !r.skipped);
    return true;
}

}  // namespace config
