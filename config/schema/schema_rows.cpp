/*
 * Small helpers the schema code builds on. fail sets the caller's error text and answers false,
 * and each writer reports its failures through it with the statement's text and the database's
 * message. insert, run, run_all and make_sqlite_triggers work inside whatever transaction t
 * already holds. in_transaction wraps a body in a transaction of its own, committing any pending
 * work first.
 */
#include "config/schema/schema_rows.h"

namespace config::rows {

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

bool insert(platform::db::Transaction& t, std::string_view table, const std::vector<std::string>& columns,
            const std::vector<Row>& rows, std::string* error) {
    // For columns A and B this gives INSERT INTO table (A, B) VALUES (?, ?) ON CONFLICT DO
    // NOTHING. It is built once and run once per row.
    std::string sql = "INSERT INTO " + std::string(table) + " (";
    std::string marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + columns[i];
        marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ") ON CONFLICT DO NOTHING";
    for (const Row& row : rows) {
        // A row of the wrong size stops the loop, and rows already run stay in the caller's
        // transaction.
        if (row.size() != columns.size())
            return fail(error, "INSERT INTO " + std::string(table) + ": a row has " + std::to_string(row.size()) +
                                   " values for " + std::to_string(columns.size()) + " columns");
        std::vector<platform::db::Param> params(row.begin(), row.end());
        if (t.execute(sql, params) < 0)
            return fail(error, "INSERT INTO " + std::string(table) + " failed: " + t.sqlerrtext);
    }
    return true;
}

bool run(platform::db::Transaction& t, std::string_view sql, const std::vector<platform::db::Param>& params,
         std::string* error) {
    if (t.execute(sql, params) < 0) return fail(error, std::string(sql) + " failed: " + t.sqlerrtext);
    return true;
}

bool run_all(platform::db::Transaction& t, const std::vector<std::string>& statements, std::string* error) {
    // The error names at most the first 120 characters of the failing statement's first line.
    for (const std::string& sql : statements)
        if (t.execute_immediate(sql) < 0)
            return fail(error, sql.substr(0, sql.find('\n')).substr(0, 120) + " failed: " + t.sqlerrtext);
    return true;
}

bool make_sqlite_triggers(platform::db::Transaction& t, const std::vector<std::string>& creates, std::string* error) {
    constexpr std::string_view kCreate = "CREATE TRIGGER ";
    for (const std::string& sql : creates) {
        if (sql.compare(0, kCreate.size(), kCreate) != 0) return fail(error, "Not a trigger: " + sql.substr(0, 60));
        // The name is the text up to the next blank, so a statement written with IF NOT EXISTS
        // would read IF as its name.
        const size_t end = sql.find(' ', kCreate.size());
        const std::string name = sql.substr(kCreate.size(), end - kCreate.size());
        std::vector<platform::Value> row;
        const platform::db::Param p[] = {platform::db::Param("name", platform::Value(name))};
        const platform::db::Want want[] = {platform::db::Want::String};
        const long rc =
            t.select_into("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = :name", p, row, want);
        if (rc < 0) return fail(error, "Reading the trigger " + name + " failed: " + t.sqlerrtext);
        // A stored text equal to sql means the trigger already stands as wanted; any other text is
        // dropped and made again.
        if (rc == 0 && !row.empty() && row[0].kind() == platform::Kind::String && row[0].str() == sql) continue;
        if (!run_all(t, {"DROP TRIGGER IF EXISTS " + name, sql}, error)) return false;
    }
    return true;
}

bool in_transaction(platform::db::Transaction& t, std::string* error,
                    const std::function<bool(std::string*)>& body) {
    if (t.dbhandle() == 0) return fail(error, "The transaction is not connected to a database.");
    // Pending work is committed first, so a rollback of body never undoes it.
    if (t.in_transaction() && t.commit() < 0) return fail(error, "Could not commit pending work: " + t.sqlerrtext);
    if (t.begin() < 0) return fail(error, "Could not begin a transaction: " + t.sqlerrtext);
    if (!body(error)) {
        (void)t.rollback();  // body's error is the one reported
        return false;
    }
    if (t.commit() < 0) return fail(error, "Could not commit: " + t.sqlerrtext);
    return true;
}

}  // namespace config::rows
