// The database schema shared by every page: one definition of each table,
// rendered as CREATE TABLE for SQLite and PostgreSQL by the same code, the
// check-in procedure, the rows the pages assume (seed) and a demo data set.
// docs/schema.md describes the tables and the per-database decisions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/value.h"

namespace config {

// Neutral column types; column_type_sql() maps them per database.
enum class ColumnType {
    Integer,   // long / integer / flag
    Number,    // decimal
    Text,      // text of at most `width` characters
    LongText,  // unbounded text
    DateTime,  // date with time of day
};

struct ColumnDef {
    std::string name;
    ColumnType type = ColumnType::Integer;
    int width = 0;              // Text only
    bool not_null = false;
    std::string default_sql;    // a constant SQL literal, "" for none
    bool nocase = false;        // equality and uniqueness ignore letter case
};

struct ForeignKeyDef {
    std::vector<std::string> columns;
    std::string table;
    std::vector<std::string> ref_columns;
};

struct IndexDef {
    std::string name;
    std::vector<std::string> columns;
    bool unique = false;
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<std::string> key;         // primary key; empty for none
    std::vector<std::string> checks;      // table CHECK expressions
    std::vector<ForeignKeyDef> foreign_keys;
    std::vector<IndexDef> indexes;
};

// Every table, in creation order (referenced tables first).
const std::vector<TableDef>& schema_tables();
// The table named name (any case), or nullptr.
const TableDef* find_table(std::string_view name);

// The column type as written in a CREATE TABLE for dialect d.
std::string column_type_sql(const ColumnDef& c, platform::db::Dialect d);
// CREATE TABLE IF NOT EXISTS for t.
std::string create_table_sql(const TableDef& t, platform::db::Dialect d);
// Every DDL statement of the schema in order: collation (PostgreSQL),
// tables, indexes. The check-in procedure is not among them.
std::vector<std::string> schema_statements(platform::db::Dialect d);

// Creates every missing table and index and installs SP_CHECKIN; tables that
// exist are left as they are, so a second run changes nothing. Each
// statement commits on its own. False with error set on the first failure.
bool create_schema(platform::db::Transaction& t, std::string* error = nullptr);

// Inserts the rows the pages assume when they are missing: one SYSPARAMS
// row, the NEXT_ID counters, WEB_DEFAULTS ('L', 0), WEB_VIEWS for
// customers and the rights profiles. Existing rows are kept. One
// transaction; false with error set (and nothing written) on failure.
bool seed(platform::db::Transaction& t, std::string* error = nullptr);

// Profile numbers of the seeded rights profiles.
inline constexpr long kTechnicianProfile = 1;
inline constexpr long kCustomerProfile = 2;
inline constexpr long kCustomerOpenCallsProfile = 3;

// The rights strings of the seeded profiles: the technician's holds "1" at
// every technician position (41 to 81 and 101 to 112); the customer's at
// 1 to 12, 41 to 52 and 81 to 92 (open, closed and published calls); the
// open-calls customer's at 1 to 12 only.
std::string technician_rights();
std::string customer_rights();
std::string customer_open_calls_rights();

// Loads the demo data set (lookup lists, customers with contacts and
// products, contracts, calls with further calls and activity, a technician
// and a customer user) dated around now, and raises the NEXT_ID counters
// above the demo keys. Needs the seed rows. Rows already present are kept,
// so a second load adds nothing. One transaction; false with error set on
// failure. Passwords are left null: the users cannot log on until one is set.
bool load_demo(platform::db::Transaction& t, const platform::DateTime& now, std::string* error = nullptr);

// User names of the demo users.
inline constexpr std::string_view kDemoTechnician = "TECH";
inline constexpr std::string_view kDemoCustomer = "CUSTOMER";

}  // namespace config
