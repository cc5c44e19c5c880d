// What the three kept count tables share (docs/schema.md, "Kept counts and
// their writers"): beside each, a table of pending deltas. On PostgreSQL the
// triggers add each transaction's deltas to rows of its own (keyed by the
// transaction), so that no writer waits on another for a count row, and a
// fold moves committed deltas into the counts in short transactions of its
// own. SQLite has one writer at a time: its triggers change the counts
// directly and the deltas stay empty. Readers sum both, so every snapshot
// reads exact counts on either database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

namespace config {

enum class kept_table { customer_calls, criterion_calls, kb_terms };

// The kept rows of a table as readers read them: a subquery of the key
// columns and the counts, the folded rows and the pending deltas one after
// another (a key may come more than once: readers sum). A condition on the
// key columns of the outer query reaches both tables' keys.
std::string kept_rows_sql(kept_table k);

// One kept count: column summed over the folded row and the pending deltas
// whose key satisfies condition (written over the tables' own columns,
// unqualified), 0 when none.
std::string kept_sum_sql(kept_table k, std::string_view column, std::string_view condition);

// CREATE TABLE IF NOT EXISTS of the deltas table beside k.
std::string deltas_table_sql(kept_table k);

// PostgreSQL: the schema the tables are in (the connection's current
// schema), quoted for SQL text. False with error set when there is none.
[[nodiscard]] bool pg_counts_schema(platform::db::Transaction& t, std::string& quoted, std::string* error);

// PostgreSQL: a trigger function that names every table with its schema
// and runs with its own search path, so that a session's temporary table
// named like one of them never takes its rows.
std::string pg_trigger_function(const std::string& name, const std::string& schema, const std::string& body);

// PostgreSQL: the statement a trigger runs to add the deltas of rows, a
// query giving the key columns and then one signed count a column under
// the count columns' names, to the writing transaction's own deltas rows.
// Rows whose counts all sum to 0 are left out.
std::string pg_add_deltas(kept_table k, const std::string& schema, const std::string& rows);

// PostgreSQL: the body of the TRUNCATE trigger's function, which empties
// the counts and the deltas with the calls (waiting for a fold that runs).
std::string pg_truncate_body(kept_table k, const std::string& schema);

// Holds off every fold until the caller's transaction ends (PostgreSQL; a
// fold that runs is waited for), and deletes the deltas of k it sees: for a
// recount of k in the caller's transaction, writers of the calls held off.
[[nodiscard]] bool clear_count_deltas(platform::db::Transaction& t, kept_table k, std::string* error);

// What one fold did: deltas moved into the counts (of the three tables
// together), and whether a table had more than the batch.
struct fold_result {
    long folded = 0;
    bool more = false;
    bool skipped = false;  // another fold runs (or a recount, a truncate): nothing done
};

// One fold in its own transaction: up to batch committed deltas of each
// table added to the counts and deleted. Never waits: another fold or a
// recount running skips it, and a lock held by someone else (a hand-made
// change of the counts, a schema change) ends it at once with nothing done.
// SQLite and other databases: nothing to do. False with error set when the
// statements failed or t is inside a transaction.
[[nodiscard]] bool fold_kept_counts(platform::db::Transaction& t, long batch, fold_result& out,
                                    std::string* error = nullptr);

// Folds until no committed delta is left or another fold runs (hdadmin
// schema and install at their end). False with error set.
[[nodiscard]] bool fold_all_kept_counts(platform::db::Transaction& t, std::string* error = nullptr);

}  // namespace config
