// Rendering of the table definitions per database, schema creation and the
// seed rows. Every per-database difference of the DDL is in this file.
#include "config/schema/schema.h"

#include "config/schema/list_versions.h"
#include "config/schema/schema_call_lists.h"
#include "config/schema/schema_call_sets.h"
#include "config/schema/schema_call_writes.h"
#include "config/schema/schema_rows.h"
#include "config/schema/user_name_keys.h"
#include "platform/db/checkin.h"
#include "platform/text.h"

namespace config {

using platform::Value;
using platform::db::Dialect;

namespace {

// PostgreSQL compares text by code points; a nondeterministic ICU collation
// gives the case-insensitive equality and uniqueness that SQLite's NOCASE
// gives (D20). It lives in the schema's own namespace.
constexpr const char* kPgNocaseCollation = "HD_NOCASE";
constexpr const char* kPgCreateCollation =
    "CREATE COLLATION IF NOT EXISTS HD_NOCASE (provider = icu, locale = 'und-u-ks-level2', deterministic = false)";

std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

// SQLite makes a lone INTEGER primary key an alias of the row id, which
// invents a key for a NULL instead of refusing the row; INT has the same
// affinity without that.
bool is_rowid_alias(const TableDef& t, const ColumnDef& c, Dialect d) {
    return d == Dialect::SQLite && c.type == ColumnType::Integer && t.key.size() == 1 && t.key[0] == c.name;
}

std::string column_sql(const TableDef& t, const ColumnDef& c, Dialect d) {
    std::string s = c.name + " " + (is_rowid_alias(t, c, d) ? std::string("INT") : column_type_sql(c, d));
    if (c.nocase) s += d == Dialect::PostgreSQL ? std::string(" COLLATE ") + kPgNocaseCollation : " COLLATE NOCASE";
    if (c.not_null) s += " NOT NULL";
    if (!c.default_sql.empty()) s += " DEFAULT " + c.default_sql;
    return s;
}

std::string create_index_sql(const TableDef& t, const IndexDef& ix) {
    return std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " + ix.name + " ON " +
           t.name + " (" + join(ix.columns) + ")";
}

std::string first_line(const std::string& sql) {
    const size_t nl = sql.find('\n');
    return nl == std::string::npos ? sql : sql.substr(0, nl) + " ...";
}

Value text(std::string_view s) { return Value(s); }

// Columns added to a table after earlier installs created it: a table that
// exists is completed with ALTER TABLE (never with a NOT NULL column that
// has no default, which its rows could not hold).
bool add_missing_columns(platform::db::Transaction& t, const TableDef& def, std::string* error) {
    if (t.query("SELECT * FROM " + def.name + " WHERE 1 = 0", {}, {},
                [](const std::vector<Value>&) { return false; }) < 0)
        return rows::fail(error, "Reading the columns of " + def.name + " failed: " + t.sqlerrtext);
    const std::vector<std::string> have = t.last_columns();
    for (const ColumnDef& c : def.columns) {
        bool found = false;
        for (const std::string& name : have) found = found || platform::text::iequals(name, c.name);
        if (found || (c.not_null && c.default_sql.empty())) continue;
        const std::string sql = "ALTER TABLE " + def.name + " ADD COLUMN " + column_sql(def, c, t.dialect());
        if (t.execute_immediate(sql) < 0) return rows::fail(error, sql + " failed: " + t.sqlerrtext);
    }
    return true;
}

}  // namespace

std::string column_type_sql(const ColumnDef& c, Dialect d) {
    const bool pg = d == Dialect::PostgreSQL;
    switch (c.type) {
        case ColumnType::Integer: return "INTEGER";
        case ColumnType::Number: return "NUMERIC";
        case ColumnType::Text: return "VARCHAR(" + std::to_string(c.width) + ")";
        case ColumnType::LongText: return "TEXT";
        // SQLite keeps date-times as "yyyy-mm-dd hh:mm:ss" text, the one
        // form in which text order is time order.
        case ColumnType::DateTime: return pg ? "TIMESTAMP(0) WITHOUT TIME ZONE" : "TEXT";
    }
    return "TEXT";
}

std::string create_table_sql(const TableDef& t, Dialect d) {
    std::string s = "CREATE TABLE IF NOT EXISTS " + t.name + " (\n";
    std::vector<std::string> items;
    for (const ColumnDef& c : t.columns) items.push_back("    " + column_sql(t, c, d));
    if (!t.key.empty()) items.push_back("    PRIMARY KEY (" + join(t.key) + ")");
    for (const std::string& check : t.checks) items.push_back("    CHECK (" + check + ")");
    for (const ForeignKeyDef& fk : t.foreign_keys)
        items.push_back("    FOREIGN KEY (" + join(fk.columns) + ") REFERENCES " + fk.table + " (" +
                        join(fk.ref_columns) + ")");
    for (size_t i = 0; i < items.size(); ++i) s += items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    return s + ")";
}

std::vector<std::string> schema_statements(Dialect d) {
    std::vector<std::string> out;
    if (d == Dialect::PostgreSQL) out.push_back(kPgCreateCollation);
    for (const TableDef& t : schema_tables()) {
        out.push_back(create_table_sql(t, d));
        for (const IndexDef& ix : t.indexes) out.push_back(create_index_sql(t, ix));
    }
    return out;
}

namespace {

// Building an index over a million calls takes longer than a request may:
// the schema's statements run without the time limit, which comes back
// however create_schema ends.
class no_time_limit {
public:
    explicit no_time_limit(platform::db::Transaction& t) : t_(t), kept_(t.statement_timeout_seconds) {
        t.statement_timeout_seconds = 0;
    }
    ~no_time_limit() { t_.statement_timeout_seconds = kept_; }
    no_time_limit(const no_time_limit&) = delete;
    no_time_limit& operator=(const no_time_limit&) = delete;

private:
    platform::db::Transaction& t_;
    long kept_;
};

// PostgreSQL's SQLSTATE 42501, insufficient_privilege, as sqldbcode holds it.
constexpr long kPgInsufficientPrivilege = 42501;

// What a statement refused for want of a right needs, when it is the right
// to create in the schema the tables go to: from PostgreSQL 15 on only the
// database's owner has it on schema public unless it is granted. Empty when
// that right is there (the database's own text then names what is missing).
std::string missing_create_right(platform::db::Transaction& t) {
    std::vector<Value> row;
    if (t.select_into("SELECT quote_ident(current_user), quote_ident(current_database()), "
                      "quote_ident(current_schema()), "
                      "CASE WHEN has_schema_privilege(current_schema(), 'CREATE') THEN 1 ELSE 0 END",
                      {}, row) != 0 ||
        row.size() != 4 || row[2].is_null() || row[3].to_text() != "0")
        return "";
    const std::string login = row[0].to_text(), database = row[1].to_text(), schema = row[2].to_text();
    std::string text = "The login " + login + " lacks the CREATE right on schema " + schema + " of database " +
                       database + ", where the tables go. As the database's owner or a superuser, grant it: "
                       "GRANT CREATE ON SCHEMA " + schema + " TO " + login + ";";
    if (schema == "public")
        text += " or make the login the database's owner, which has that right on PostgreSQL 15 and later: "
                "ALTER DATABASE " + database + " OWNER TO " + login + ";";
    return text;
}

// The text of a schema statement that failed, with what to do about it.
std::string failure_text(platform::db::Transaction& t, const std::string& sql) {
    const std::string text = first_line(sql) + " failed: " + t.sqlerrtext;
    if (t.dialect() != Dialect::PostgreSQL) return text;
    if (t.sqldbcode == kPgInsufficientPrivilege) {
        const std::string missing = missing_create_right(t);
        return missing.empty() ? text : text + "\n" + missing;
    }
    if (sql == kPgCreateCollation)
        return text + " (the schema needs PostgreSQL 12 or later built with ICU for case-insensitive user names)";
    return text;
}

}  // namespace

bool create_schema(platform::db::Transaction& t, std::string* error) {
    if (t.dbhandle() == 0) return rows::fail(error, "The transaction is not connected to a database.");
    const no_time_limit unlimited(t);
    const Dialect d = t.dialect();
    if (d != Dialect::SQLite && d != Dialect::PostgreSQL)
        return rows::fail(error, "The schema is written for SQLite and PostgreSQL; the database is \"" +
                                     t.dbms_name() + "\".");
    if (t.in_transaction() && t.commit() < 0) return rows::fail(error, "Could not commit pending work: " + t.sqlerrtext);
    for (const std::string& sql : schema_statements(d)) {
        if (t.execute_immediate(sql) < 0) return rows::fail(error, failure_text(t, sql));
    }
    for (const TableDef& def : schema_tables())
        if (!add_missing_columns(t, def, error)) return false;
    if (!create_user_name_keys(t, error)) return false;
    if (!create_call_list_support(t, error) || !create_call_changes(t, error) || !tune_call_writes(t, error))
        return false;
    if (platform::db::install_checkin_procedure(t) < 0)
        return rows::fail(error, "Installing SP_CHECKIN failed: " + t.sqlerrtext);
    // The list cache's versions and the one-round-trip session check.
    if (!install_list_versions(t, error) || !install_session_function(t, error)) return false;
    if (t.in_transaction() && t.commit() < 0) return rows::fail(error, "Could not commit the schema: " + t.sqlerrtext);
    return true;
}

namespace {

// Positions first..last (1-based) set to "1" in a string of length size.
void grant(std::string& rights, int first, int last) {
    for (int i = first; i <= last; ++i) rights[static_cast<size_t>(i - 1)] = '1';
}

// The customer call form's optional fields; customers see all but the
// technician the call is assigned to.
std::string customer_visible_fields() {
    const char* shown[] = {"contact_name",         "call_type_description", "call_category_description",
                           "product_description",  "call_status_description", "call_description",
                           "problem"};
    std::string s;
    for (const char* f : shown) s += std::string(f) + ".visible = '1'\t";
    return s + "user_name.visible = '0'";
}

bool seed_rows(platform::db::Transaction& t, std::string* error) {
    const Value null;
    const Value now(platform::now_local());
    if (!rows::insert(t, "SYSPARAMS",
                      {"DB_VERSION", "WEB_TITLE", "SYSTEM_DATEFORMAT", "SYSTEM_DURATIONFORMAT",
                       "RECORD_CALL_ACTIVITY", "DISPLAY_ADDITIONAL_CALLS", "MANDATORY", "CUST_MANDATORY_FIELDS",
                       "CUST_REF_LABEL", "PROD_REF_LABEL", "CUST_REF_READONLY", "PROD_REF_READONLY"},
                      // Mandatory call fields: problem and description always,
                      // the solution when closing.
                      {{Value(1), null, text("dd/mm/yyyy"), text("hh:mm:ss"), Value(1), Value(1),
                        text("00000210020000"), text("0000000000000"), text(""), text(""), Value(0), Value(0)}},
                      error))
        return false;

    std::vector<rows::Row> counters;
    for (auto [table, column] : {std::pair{"logged_calls", "call_no"},
                                 {"additional_calls", "additional_call_no"},
                                 {"call_activity", "call_activity_id"},
                                 {"customers", "cust_no"},
                                 {"products", "product_no"}})
        counters.push_back({text(table), text(column), Value(0)});
    if (!rows::insert(t, "NEXT_ID", {"TABLE_NAME", "COLUMN_NAME", "NEXT_ID"}, counters, error)) return false;

    if (!rows::insert(t, "WEB_DEFAULTS",
                      {"SYSTEM_TYPE", "SYSTEM_NO", "CALL_TYPE", "ASSIGNED_TO", "CALL_CATEGORY", "CALL_STATUS"},
                      {{text("L"), Value(0), null, null, null, null}}, error))
        return false;
    if (!rows::insert(t, "WEB_VIEWS", {"USER_TYPE", "VISIBLE_FIELDS"}, {{Value(2), text(customer_visible_fields())}},
                      error))
        return false;
    return rows::insert(
        t, "PROFILES", {"PROFILE_NO", "DESCRIPTION", "ACCESS_RIGHTS", "DATE_CREATED", "DATE_MODIFIED", "USER_CREATED",
                        "USER_MODIFIED"},
        {{Value(kTechnicianProfile), text("Technician"), text(technician_rights()), now, now, Value(0), Value(0)},
         {Value(kCustomerProfile), text("Customer"), text(customer_rights()), now, now, Value(0), Value(0)},
         {Value(kCustomerOpenCallsProfile), text("Customer (open calls only)"), text(customer_open_calls_rights()),
          now, now, Value(0), Value(0)}},
        error);
}

}  // namespace

std::string technician_rights() {
    std::string r(112, '0');
    grant(r, 41, 81);
    grant(r, 101, 112);
    return r;
}

std::string customer_rights() {
    std::string r(120, '0');
    grant(r, 1, 12);
    grant(r, 41, 52);
    grant(r, 81, 92);
    return r;
}

std::string customer_open_calls_rights() {
    std::string r(120, '0');
    grant(r, 1, 12);
    return r;
}

bool seed(platform::db::Transaction& t, std::string* error) {
    return rows::in_transaction(t, error, [&](std::string* e) { return seed_rows(t, e); });
}

}  // namespace config
