// The user names' keys: index, triggers and the fill, per database.
#include "config/schema/user_name_keys.h"

#include <utility>
#include <vector>

#include "config/schema/schema_rows.h"
#include "platform/canonical_name.h"

namespace config {

namespace {

using platform::Value;
using platform::db::Dialect;
using platform::db::Param;
using platform::db::Want;

// The index serves every "USER_NAME_KEY = :key" lookup and the IS NULL read in users_missing_keys;
// IF NOT EXISTS lets create_user_name_keys run again without failing.
constexpr const char* kIndex = "CREATE INDEX IF NOT EXISTS IX_USERS_USER_NAME_KEY ON USERS (USER_NAME_KEY)";

// A key not written by the fill is not trusted: a new row's goes, and so
// does a row's whose name changes (byte for byte, whatever the column's
// collation calls equal) while its key stays. SQLite fires no trigger from
// the triggers' own updates (recursive_triggers is off).
const std::vector<std::string>& sqlite_triggers() {
    // Each trigger is dropped before it is created, so a second run replaces the definition
    // instead of failing on a name that already exists.
    static const std::vector<std::string> statements = {
        "DROP TRIGGER IF EXISTS TR_USERS_NAME_KEY_INSERT",
        "CREATE TRIGGER TR_USERS_NAME_KEY_INSERT AFTER INSERT ON USERS WHEN NEW.USER_NAME_KEY IS NOT NULL BEGIN "
        "UPDATE USERS SET USER_NAME_KEY = NULL WHERE rowid = NEW.rowid; END",
        "DROP TRIGGER IF EXISTS TR_USERS_NAME_KEY_UPDATE",
        "CREATE TRIGGER TR_USERS_NAME_KEY_UPDATE AFTER UPDATE OF USER_NAME ON USERS WHEN NEW.USER_NAME_KEY IS NOT "
        "NULL AND NEW.USER_NAME_KEY IS OLD.USER_NAME_KEY AND NEW.USER_NAME IS NOT OLD.USER_NAME COLLATE BINARY BEGIN "
        "UPDATE USERS SET USER_NAME_KEY = NULL WHERE rowid = NEW.rowid; END"};
    return statements;
}

const std::vector<std::string>& pg_triggers() {
    // A BEFORE trigger clears NEW's key before the row is written, so no second UPDATE is needed.
    // COLLATE "C" compares the names byte for byte, as BINARY does on SQLite.
    static const std::vector<std::string> statements = {
        R"(CREATE OR REPLACE FUNCTION hd_users_name_key() RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $body$
BEGIN
    IF TG_OP = 'INSERT' THEN
        NEW.user_name_key := NULL;
    ELSIF NEW.user_name_key IS NOT DISTINCT FROM OLD.user_name_key
          AND NEW.user_name COLLATE "C" IS DISTINCT FROM OLD.user_name COLLATE "C" THEN
        NEW.user_name_key := NULL;
    END IF;
    RETURN NEW;
END
$body$)",
        "CREATE OR REPLACE TRIGGER tr_users_name_key BEFORE INSERT OR UPDATE OF user_name ON users FOR EACH ROW "
        "EXECUTE FUNCTION hd_users_name_key()"};
    return statements;
}

struct Named {
    long id = 0;
    std::string name, key;
};

// The rows to fill, locked until the transaction ends (SQLite's BEGIN
// IMMEDIATE holds the whole database).
bool rows_to_fill(platform::db::Transaction& t, bool all, std::vector<Named>& out) {
    // With all, every row is read so wrong keys are recomputed; otherwise only rows with a NULL
    // key. The rows are locked in USER_ID order.
    const std::string sql = std::string("SELECT USER_ID, USER_NAME, USER_NAME_KEY FROM USERS") +
                            (all ? "" : " WHERE USER_NAME_KEY IS NULL") + " ORDER BY USER_ID FOR UPDATE";
    const Want wants[] = {Want::Number, Want::String, Want::String};
    // query returns a negative value on failure. The callback returns true to go on to the next
    // row.
    return t.query(sql, {}, wants, [&](const std::vector<Value>& row) {
        Named n;
        n.id = static_cast<long>(row[0].num());
        // A NULL name is keyed as the empty string.
        n.name = row[1].is_null() ? std::string() : row[1].str();
        // A NULL key is read as "\n", so the comparison in fill_user_name_keys never skips it and
        // the key is always written.
        n.key = row[2].is_null() ? std::string("\n") : row[2].str();  // no key holds a line end
        out.push_back(std::move(n));
        return true;
    }) >= 0;
}

}  // namespace

// The triggers are committed before the fill because fill_user_name_keys returns -1 inside an open
// transaction. After that commit, a name changed during the fill has its key cleared instead of
// kept stale.
bool create_user_name_keys(platform::db::Transaction& t, std::string* error) {
    if (t.execute_immediate(kIndex) < 0) return rows::fail(error, std::string(kIndex) + " failed: " + t.sqlerrtext);
    const bool pg = t.dialect() == Dialect::PostgreSQL;
    if (!rows::run_all(t, pg ? pg_triggers() : sqlite_triggers(), error)) return false;
    if (t.in_transaction() && t.commit() < 0)
        return rows::fail(error, "Committing the name keys' triggers failed: " + t.sqlerrtext);
    // all = true recomputes every row's key, mending any that differs from its name's.
    if (fill_user_name_keys(t, true) < 0)
        return rows::fail(error, "Computing the user names' keys failed: " + t.sqlerrtext);
    return true;
}

std::optional<bool> users_missing_keys(platform::db::Transaction& t) {
    std::vector<Value> row;
    const long rc = t.select_into("SELECT USER_ID FROM USERS WHERE USER_NAME_KEY IS NULL", {}, row);
    if (rc < 0) {
        // The error text is kept across the rollback, so the caller reads why the query failed.
        const std::string why = t.sqlerrtext;
        (void)t.rollback();
        t.sqlerrtext = why;
        return std::nullopt;
    }
    // Only a read: its transaction ends here.
    if (t.in_transaction()) (void)t.rollback();
    // Return code 0 means a row came back, so some user lacks a key. Any other non-negative code
    // means none does.
    return rc == 0;
}

long fill_user_name_keys(platform::db::Transaction& t, bool all) {
    // A caller's transaction is refused, since this function's own commit or rollback would end it
    // too.
    if (t.in_transaction() || t.begin() < 0) return -1;
    std::vector<Named> named;
    if (!rows_to_fill(t, all, named)) {
        (void)t.rollback();
        return -1;
    }
    long written = 0;
    for (const Named& n : named) {
        const std::string key = platform::text::canonical_name_key(n.name);
        // Unchanged keys are skipped, so the count holds only rows written. For example, with all
        // over three rows and one wrong key, the result is 1.
        if (key == n.key) continue;
        const Param p[] = {{"key", Value(key)}, {"id", Value(n.id)}};
        if (t.execute("UPDATE USERS SET USER_NAME_KEY = :key WHERE USER_ID = :id", p) < 0) {
            const std::string why = t.sqlerrtext;
            (void)t.rollback();
            t.sqlerrtext = why;
            return -1;
        }
        ++written;
    }
    // On a failed commit the writes counted above are lost, and -1 is returned.
    if (t.commit() < 0) return -1;
    return written;
}

bool name_has_key(std::string_view stored_name, std::string_view key) {
    return platform::text::canonical_name_key(stored_name) == key;
}

bool forget_user_name_key(platform::db::Transaction& t, long user_id, std::string_view key) {
    const Param p[] = {{"id", Value(user_id)}, {"key", Value(std::string(key))}};
    // The key is cleared only while it still holds the key found wrong. If the fill has rewritten
    // it meanwhile, no row matches, the commit still runs and the result is true.
    if (t.execute("UPDATE USERS SET USER_NAME_KEY = NULL WHERE USER_ID = :id AND USER_NAME_KEY = :key", p) < 0) {
        (void)t.rollback();
        return false;
    }
    return t.commit() >= 0;
}

}  // namespace config
