// The knowledge base's text index on SQLite: an FTS5 trigram table whose
// matches are a superset of the search's LIKE tests (every keyword piece of
// three characters or more occurs in a matching text, case folded at least
// as widely as UPPER and LIKE fold it), so the search checks its own
// conditions on the candidates only.
#include "config/schema/schema_kb_text.h"

#include <string>
#include <vector>

#include "config/schema/progress.h"
#include "config/schema/schema_rows.h"
#include "platform/db/savepoint.h"

namespace config {

using platform::Value;
using platform::db::Dialect;

namespace {

constexpr const char* kCreateIndex =
    "CREATE VIRTUAL TABLE LOGGED_CALLS_FTS USING fts5(PROBLEM, SOLUTION, content='LOGGED_CALLS', "
    "content_rowid='CALL_NO', tokenize='trigram')";

// External content: the index is told the old texts to take out, so the
// update trigger fires only when a searched text (or the key) changes.
const std::vector<std::string>& triggers() {
    static const std::vector<std::string> t = {
        "CREATE TRIGGER IF NOT EXISTS TR_CALLS_FTS_INSERT AFTER INSERT ON LOGGED_CALLS BEGIN "
        "INSERT INTO LOGGED_CALLS_FTS (rowid, PROBLEM, SOLUTION) VALUES (NEW.CALL_NO, NEW.PROBLEM, NEW.SOLUTION); "
        "END",
        "CREATE TRIGGER IF NOT EXISTS TR_CALLS_FTS_DELETE AFTER DELETE ON LOGGED_CALLS BEGIN "
        "INSERT INTO LOGGED_CALLS_FTS (LOGGED_CALLS_FTS, rowid, PROBLEM, SOLUTION) "
        "VALUES ('delete', OLD.CALL_NO, OLD.PROBLEM, OLD.SOLUTION); "
        "END",
        "CREATE TRIGGER IF NOT EXISTS TR_CALLS_FTS_UPDATE AFTER UPDATE OF CALL_NO, PROBLEM, SOLUTION ON LOGGED_CALLS "
        "BEGIN "
        "INSERT INTO LOGGED_CALLS_FTS (LOGGED_CALLS_FTS, rowid, PROBLEM, SOLUTION) "
        "VALUES ('delete', OLD.CALL_NO, OLD.PROBLEM, OLD.SOLUTION); "
        "INSERT INTO LOGGED_CALLS_FTS (rowid, PROBLEM, SOLUTION) VALUES (NEW.CALL_NO, NEW.PROBLEM, NEW.SOLUTION); "
        "END"};
    return t;
}

// How many of the names given stand in sqlite_master; -1 when unreadable.
long count_objects(platform::db::Transaction& t, const std::string& type, const std::vector<std::string>& names) {
    std::string sql = "SELECT COUNT(*) FROM sqlite_master WHERE type = :type AND name IN (";
    std::vector<platform::db::Param> params = {platform::db::Param("type", Value(type))};
    for (size_t i = 0; i < names.size(); ++i) {
        sql += (i ? ", :n" : ":n") + std::to_string(i);
        params.emplace_back("n" + std::to_string(i), Value(names[i]));
    }
    std::vector<Value> row;
    const platform::db::Want want[] = {platform::db::Want::Number};
    if (t.select_into(sql + ")", params, row, want) < 0 || row.empty()) return -1;
    return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : 0;
}

}  // namespace

bool create_call_text_index(platform::db::Transaction& t, std::string* error) {
    if (t.dialect() != Dialect::SQLite) return true;
    const long tables = count_objects(t, "table", {kCallTextIndex});
    const long standing = count_objects(t, "trigger", {"TR_CALLS_FTS_INSERT", "TR_CALLS_FTS_DELETE", "TR_CALLS_FTS_UPDATE"});
    if (tables < 0 || standing < 0) return rows::fail(error, "Reading the call text index failed: " + t.sqlerrtext);
    if (tables == 1 && standing == 3) return true;
    return rows::in_transaction(t, error, [&](std::string* err) {
        // No FTS5 or no trigram tokenizer: the search reads every call.
        platform::db::Savepoint keep(t);  // the transaction goes on without the index
        if (tables == 0 && t.execute_immediate(kCreateIndex) < 0) return true;
        if (keep.commit() < 0) return rows::fail(err, "Creating the call text index failed: " + t.sqlerrtext);
        for (const std::string& sql : triggers())
            if (t.execute_immediate(sql) < 0) return rows::fail(err, "Creating the call text triggers failed: " + t.sqlerrtext);
        // Built from the calls in the same transaction as the triggers, so
        // no call written meanwhile is missed or indexed twice.
        progress::begin("Building the call text index");
        const bool built = rows::run(t, "INSERT INTO LOGGED_CALLS_FTS (LOGGED_CALLS_FTS) VALUES ('rebuild')", {}, err);
        progress::end();
        return built;
    });
}

}  // namespace config
