// The tables, written once. Widths are those the pages read; keys are the
// declared keys of the definitions that update the tables. Only the
// referencing columns whose rows the pages delete get foreign keys, so that
// a refused delete reports "foreignkey"; codes that may hold -1 placeholders
// (ASSIGNED_TO, lookup keys) get none.
#include <algorithm>
#include <cctype>

#include "config/schema/schema.h"
#include "platform/canonical_name.h"
#include "platform/text.h"

namespace config {
namespace {

using T = ColumnType;

// Only name, type and width are set; width stays 0 for the types that take none.
ColumnDef col(std::string name, ColumnType type, int width = 0) {
    ColumnDef c;
    c.name = std::move(name);
    c.type = type;
    c.width = width;
    return c;
}
// Sets not_null. It is used for key columns and also for required non-key columns such as the
// counts and times of GUESS_COUNTS.
ColumnDef key(std::string name, ColumnType type = T::Integer, int width = 0) {
    ColumnDef c = col(std::move(name), type, width);
    c.not_null = true;
    return c;
}
ColumnDef integer(std::string name) { return col(std::move(name), T::Integer); }
ColumnDef text(std::string name, int width) { return col(std::move(name), T::Text, width); }
ColumnDef long_text(std::string name) { return col(std::move(name), T::LongText); }
ColumnDef datetime(std::string name) { return col(std::move(name), T::DateTime); }
// A 0/1 setting defaulting to 0; unlike key() it does not set not_null.
ColumnDef flag(std::string name) {
    ColumnDef c = col(std::move(name), T::Integer);
    c.default_sql = "0";
    return c;
}
// Durations in seconds start at 0, as the forms' initial values do.
ColumnDef duration(std::string name) { return flag(std::move(name)); }

// DATE_CREATED, USER_CREATED, DATE_MODIFIED, USER_MODIFIED.
void stamps(std::vector<ColumnDef>& cols) {
    // Pushed in this order. USERS and CUSTOMER_PRODUCTS write the same four columns in other
    // orders instead.
    cols.push_back(datetime("DATE_CREATED"));
    cols.push_back(integer("USER_CREATED"));
    cols.push_back(datetime("DATE_MODIFIED"));
    cols.push_back(integer("USER_MODIFIED"));
}

// A one-column foreign key naming the same column in the target: fk("CUST_NO", "CUSTOMERS") is
// CUST_NO referencing CUSTOMERS (CUST_NO).
ForeignKeyDef fk(std::string column, std::string table) {
    return ForeignKeyDef{{column}, std::move(table), {column}};
}

// Gives a plain index named IX_, then the table, then the column: index("LOGGED_CALLS", "CUST_NO")
// is IX_LOGGED_CALLS_CUST_NO.
IndexDef index(std::string table, std::string column) {
    std::string name = "IX_" + table + "_" + column;
    return IndexDef{std::move(name), {std::move(column)}, false};
}

// A lookup list: numeric key, DESCRIPTION, extras, OUT_OF_USE.
TableDef lookup(std::string name, std::string key_column, std::vector<ColumnDef> extras = {}) {
    // Every lookup has the same shape: the key column first and OUT_OF_USE last, with any extras
    // between DESCRIPTION and OUT_OF_USE. The key column is not null and is the table's whole key.
    TableDef t;
    t.name = std::move(name);
    t.columns.push_back(key(key_column));
    t.columns.push_back(text("DESCRIPTION", 50));
    for (auto& c : extras) t.columns.push_back(std::move(c));
    t.columns.push_back(flag("OUT_OF_USE"));
    t.key = {std::move(key_column)};
    return t;
}

TableDef sysparams() {
    TableDef t;
    t.name = "SYSPARAMS";
    t.columns = {key("DB_VERSION"),
                 long_text("WEB_TITLE"),
                 text("SYSTEM_DATEFORMAT", 20),
                 text("SYSTEM_DURATIONFORMAT", 20),
                 flag("RECORD_CALL_ACTIVITY"),
                 flag("DISPLAY_ADDITIONAL_CALLS"),
                 text("MANDATORY", 50),
                 text("CUST_MANDATORY_FIELDS", 50),
                 text("CUST_REF_LABEL", 50),
                 text("PROD_REF_LABEL", 50),
                 flag("CUST_REF_READONLY"),
                 flag("PROD_REF_READONLY")};
    // Readers take the row by scalar subqueries: a second row must be
    // impossible, whatever DB_VERSION it carries.
    ColumnDef single = key("SINGLE_ROW");
    // A second row fails either way. Left at its default of 1 it breaks the unique index, and
    // given another value it breaks the check.
    single.default_sql = "1";
    t.columns.push_back(single);
    t.checks = {"SINGLE_ROW = 1"};
    t.indexes = {IndexDef{"UX_SYSPARAMS_SINGLE_ROW", {"SINGLE_ROW"}, true}};
    t.key = {"DB_VERSION"};
    return t;
}

TableDef profiles() {
    TableDef t;
    t.name = "PROFILES";
    t.columns = {key("PROFILE_NO"), text("DESCRIPTION", 50), long_text("ACCESS_RIGHTS")};
    stamps(t.columns);
    t.key = {"PROFILE_NO"};
    return t;
}

TableDef customers() {
    TableDef t;
    t.name = "CUSTOMERS";
    t.columns = {key("CUST_NO"), text("CUST_NAME", 50)};
    // ADDRESS_1 to ADDRESS_5, each 50 wide.
    for (int i = 1; i <= 5; ++i) t.columns.push_back(text("ADDRESS_" + std::to_string(i), 50));
    for (auto c : {text("WEBSITE", 500), integer("GROUP_NO"), integer("STATUS_NO"), text("CUST_REF", 50),
                   text("PHONE_NO", 30), text("FAX_NO", 30), integer("ACCOUNT_MANAGER")})
        t.columns.push_back(c);
    stamps(t.columns);
    t.columns.push_back(flag("OUT_OF_USE"));
    t.columns.push_back(long_text("NOTES"));
    t.columns.push_back(integer("CONTRACT_WARNING_OPTION"));
    t.key = {"CUST_NO"};
    return t;
}

TableDef products() {
    TableDef t;
    t.name = "PRODUCTS";
    t.columns = {key("PRODUCT_NO"), text("PRODUCT_REF", 50), text("DESCRIPTION", 50), integer("STATUS_NO"),
                 long_text("NOTES")};
    stamps(t.columns);
    t.columns.push_back(flag("OUT_OF_USE"));
    t.key = {"PRODUCT_NO"};
    return t;
}

TableDef users() {
    TableDef t;
    t.name = "USERS";
    // USER_NAME is required, and UX_USERS_USER_NAME below makes it unique.
    ColumnDef name = key("USER_NAME", T::Text, 50);
    name.nocase = true;  // the logon form posts the name as typed
    // USER_PASSWORD holds the stored form of the password; 255 leaves room
    // for a salted hash, which 30 characters would not.
    t.columns = {key("USER_ID"),          name,
                 text("USER_FULLNAME", 100), text("USER_PASSWORD", 255),
                 integer("PROFILE_NO"),     integer("USER_TYPE"),
                 integer("CUST_NO"),        text("CONTACT_NAME", 50),
                 text("USER_EMAIL", 100),   integer("LOGIN_TYPE"),
                 text("SERVER_NAME", 100),  datetime("LOGIN_DATE"),
                 flag("OUT_OF_USE"),        flag("CHANGE_PASSWORD"),
                 flag("AUTO_LOGIN"),        flag("ALLOWED_ASSIGN_CALLS"),
                 flag("USER_CALLS"),        flag("WEB_CALLS")};
    t.columns.push_back(datetime("DATE_CREATED"));
    t.columns.push_back(datetime("DATE_MODIFIED"));
    t.columns.push_back(integer("USER_CREATED"));
    t.columns.push_back(integer("USER_MODIFIED"));
    // The name's one spelling, by which a logon finds the account
    // (config/schema/user_name_keys.h: its index and triggers).
    t.columns.push_back(text("USER_NAME_KEY", static_cast<int>(platform::text::kMaxNameKeyBytes)));
    t.key = {"USER_ID"};
    // Only CUST_NO gets a foreign key here; PROFILE_NO gets none.
    t.foreign_keys = {fk("CUST_NO", "CUSTOMERS")};
    t.indexes = {IndexDef{"UX_USERS_USER_NAME", {"USER_NAME"}, true}, index("USERS", "CUST_NO")};
    return t;
}

TableDef sys_connections() {
    TableDef t;
    t.name = "SYS_CONNECTIONS";
    ColumnDef name = text("USER_NAME", 50);
    name.nocase = true;  // compared with USERS.USER_NAME
    // SESSION_TOKEN binds a web connection's row to the one logon that
    // made it (ids are reused); other programs leave it NULL.
    t.columns = {key("CONNECTION_ID"),      name,
                 integer("USER_TYPE"),      text("COMPUTER_NAME", 50),
                 datetime("LOGIN_DATE"),    datetime("LAST_CHECKIN"),
                 integer("WEB_CONNECTION"), text("SESSION_TOKEN", 64)};
    // The check-in index leads with WEB_CONNECTION, so a query that fixes it and bounds
    // LAST_CHECKIN reads a single range of the index.
    t.key = {"CONNECTION_ID"};
    // Every check-in asks whether a web session has expired.
    t.indexes = {IndexDef{"IX_SYS_CONNECTIONS_CHECKIN", {"WEB_CONNECTION", "LAST_CHECKIN"}, false}};
    return t;
}

// Password guesses per user name and client address (config/guess_counts.h),
// shared by every host. Times are milliseconds since the epoch.
TableDef guess_counts() {
    TableDef t;
    t.name = "GUESS_COUNTS";
    // Counts and times are NOT NULL and start at 0, so a new row needs only GUESS_KEY.
    auto count = [](std::string name) {
        ColumnDef c = key(std::move(name));
        c.default_sql = "0";
        return c;
    };
    auto time = [](std::string name) {
        ColumnDef c = key(std::move(name), T::Number);
        c.default_sql = "0";
        return c;
    };
    t.columns = {key("GUESS_KEY", T::Text, 200), count("FAILURES"), time("LAST_FAILURE"), time("BLOCKED_UNTIL"),
                 time("KEEP_UNTIL")};
    t.key = {"GUESS_KEY"};
    // The index lets a query bounding KEEP_UNTIL read a range of the index rather than the whole
    // table.
    t.indexes = {index("GUESS_COUNTS", "KEEP_UNTIL")};
    return t;
}

// The attempts being checked, per count and host run (config/guess_counts.h).
TableDef guess_places() {
    TableDef t;
    t.name = "GUESS_PLACES";
    // Every column is NOT NULL. PLACES and TAKEN default to 0, while GUESS_KEY, RUN_ID and
    // HOST_NAME must be given.
    ColumnDef places = key("PLACES");
    places.default_sql = "0";
    ColumnDef taken = key("TAKEN", T::Number);
    taken.default_sql = "0";
    t.columns = {key("GUESS_KEY", T::Text, 200), key("RUN_ID", T::Text, 64), key("HOST_NAME", T::Text, 200), places,
                 taken};
    // One row per count and host run, so the same GUESS_KEY may stand once for each RUN_ID.
    t.key = {"GUESS_KEY", "RUN_ID"};
    return t;
}

TableDef next_id() {
    TableDef t;
    t.name = "NEXT_ID";
    // The counter column shares the table's name. There is one row per TABLE_NAME and COLUMN_NAME
    // pair, starting at 0.
    ColumnDef last = key("NEXT_ID", T::Number);
    last.default_sql = "0";
    t.columns = {key("TABLE_NAME", T::Text, 128), key("COLUMN_NAME", T::Text, 128), last};
    t.key = {"TABLE_NAME", "COLUMN_NAME"};
    return t;
}

TableDef contracts() {
    TableDef t;
    t.name = "CONTRACTS";
    t.columns = {key("CONTRACT_NO"), text("DESCRIPTION", 50)};
    t.key = {"CONTRACT_NO"};
    return t;
}

TableDef customer_contracts() {
    TableDef t;
    t.name = "CUSTOMER_CONTRACTS";
    t.columns = {key("CUSTOMER_CONTRACT_NO"), integer("CUST_NO"),           integer("CONTRACT_NO"),
                 datetime("DATE_FROM"),       datetime("DATE_TO"),          text("NOTES", 5000),
                 flag("CONTRACT_ALLOWANCE"),  text("ALLOWANCE_TYPE", 1),    integer("ALLOWANCE_VALUE")};
    // CUST_NO gets a foreign key and an index; CONTRACT_NO gets neither.
    t.key = {"CUSTOMER_CONTRACT_NO"};
    t.foreign_keys = {fk("CUST_NO", "CUSTOMERS")};
    t.indexes = {index("CUSTOMER_CONTRACTS", "CUST_NO")};
    return t;
}

TableDef sys_fields() {
    TableDef t;
    t.name = "SYS_FIELDS";
    t.columns = {key("SYSTEM_TYPE", T::Text, 1)};
    // Twenty labels, twenty datatypes and twenty choose flags, numbered 1 to 20 alike, then
    // TABNAME.
    for (int i = 1; i <= 20; ++i) t.columns.push_back(text("LABEL_" + std::to_string(i), 30));
    for (int i = 1; i <= 20; ++i) t.columns.push_back(integer("DATATYPE_" + std::to_string(i)));
    for (int i = 1; i <= 20; ++i) t.columns.push_back(flag("CHOOSE_FIELD_" + std::to_string(i)));
    t.columns.push_back(text("TABNAME", 30));
    // One row per SYSTEM_TYPE, a single character.
    t.key = {"SYSTEM_TYPE"};
    return t;
}

TableDef sys_fields_dropdowns() {
    TableDef t;
    t.name = "SYS_FIELDS_DROPDOWNS";
    t.columns = {key("SYSTEM_TYPE", T::Text, 1), key("SYS_FIELD_NO"), key("DISPLAY_VALUE", T::Text, 50)};
    t.key = {"SYSTEM_TYPE", "SYS_FIELD_NO", "DISPLAY_VALUE"};
    // The check keeps SYS_FIELD_NO to the 20 numbered fields that SYS_FIELDS and SYS_FIELDS_VALUES
    // hold. A change of that count needs this check changed too.
    t.checks = {"SYS_FIELD_NO BETWEEN 1 AND 20"};
    return t;
}

TableDef sys_fields_values() {
    TableDef t;
    t.name = "SYS_FIELDS_VALUES";
    t.columns = {key("SYSTEM_TYPE", T::Text, 1), key("SYSTEM_NO", T::Number)};
    // Each numbered field has a text, a number and a date column.
    for (int i = 1; i <= 20; ++i) t.columns.push_back(text("VALUE_" + std::to_string(i), 50));
    for (int i = 1; i <= 20; ++i) t.columns.push_back(col("NUM_VALUE_" + std::to_string(i), T::Number));
    for (int i = 1; i <= 20; ++i) t.columns.push_back(datetime("DATE_VALUE_" + std::to_string(i)));
    // One row per SYSTEM_TYPE and SYSTEM_NO, with SYSTEM_NO a Number rather than an Integer.
    t.key = {"SYSTEM_TYPE", "SYSTEM_NO"};
    return t;
}

// PROBLEM and SOLUTION are the texts that the call text index and the term counts read.
TableDef logged_calls() {
    TableDef t;
    t.name = "LOGGED_CALLS";
    t.columns = {key("CALL_NO"),
                 integer("LOGGED_BY"),
                 datetime("DATE_LOGGED"),
                 integer("CUST_NO"),
                 integer("PRODUCT_NO"),
                 text("SERIAL_NO", 50),
                 text("CALL_DESCRIPTION", 100),
                 text("CONTACT_NAME", 50),
                 long_text("PROBLEM"),
                 long_text("SOLUTION"),
                 flag("OUT_OF_HOURS"),
                 flag("CALL_CLOSED"),
                 integer("CLOSED_BY"),
                 datetime("DATE_CLOSED"),
                 duration("CALL_DURATION"),
                 duration("TOTAL_DURATION"),
                 integer("CALL_TYPE"),
                 integer("CALL_CATEGORY"),
                 integer("SUB_CATEGORY_ID"),
                 integer("STATUS_NO"),
                 integer("PRIORITY_NO"),
                 integer("ASSIGNED_TO"),
                 integer("CUSTOMER_CONTRACT_NO"),
                 datetime("DUE_DATE"),
                 integer("WEB_CALL"),
                 flag("PUBLISH_TO_WEB"),
                 datetime("DATE_MODIFIED"),
                 integer("USER_MODIFIED")};
    // CALL_NO alone is the key. ASSIGNED_TO, the lookup codes and CUSTOMER_CONTRACT_NO get no
    // foreign key; only CUST_NO and PRODUCT_NO do, below.
    t.key = {"CALL_NO"};
    // A product still named by calls cannot be deleted; its index keeps that
    // check from reading every call.
    t.foreign_keys = {fk("CUST_NO", "CUSTOMERS"), fk("PRODUCT_NO", "PRODUCTS")};
    // The call page counts the calls and their time against each current
    // contract, the home page the calls booked on each: this index holds both,
    // so the counts read only the index entries of those contracts, never the
    // calls themselves.
    t.indexes = {index("LOGGED_CALLS", "CUST_NO"), index("LOGGED_CALLS", "DATE_LOGGED"),
                 IndexDef{"IX_LOGGED_CALLS_CONTRACT", {"CUSTOMER_CONTRACT_NO", "TOTAL_DURATION"}, false},
                 index("LOGGED_CALLS", "PRODUCT_NO")};
    return t;
}

TableDef additional_calls() {
    TableDef t;
    t.name = "ADDITIONAL_CALLS";
    // CALL_NO has no foreign key to LOGGED_CALLS; its index serves the reads of one call's rows.
    t.columns = {key("ADDITIONAL_CALL_NO"), integer("CALL_NO"),     integer("LOGGED_BY"),
                 datetime("DATE_LOGGED"),   duration("CALL_DURATION"),  long_text("COMMENTS"),
                 integer("ASSIGNED_TO"),    integer("WEB_ADDITIONAL_CALL")};
    t.key = {"ADDITIONAL_CALL_NO"};
    t.indexes = {index("ADDITIONAL_CALLS", "CALL_NO")};
    return t;
}

TableDef call_activity() {
    TableDef t;
    t.name = "CALL_ACTIVITY";
    // As in ADDITIONAL_CALLS, CALL_NO is indexed but carries no foreign key.
    t.columns = {key("CALL_ACTIVITY_ID"),      datetime("ACTIVITY_DATE"),  integer("CALL_NO"),
                 integer("USER_ID"),           duration("ACTIVITY_DURATION"),  integer("ADDITIONAL_CALL_NO"),
                 long_text("ACTIVITY_COMMENT")};
    t.key = {"CALL_ACTIVITY_ID"};
    t.indexes = {index("CALL_ACTIVITY", "CALL_NO")};
    return t;
}

TableDef web_defaults() {
    TableDef t;
    t.name = "WEB_DEFAULTS";
    // One row of defaults per SYSTEM_TYPE and SYSTEM_NO.
    t.columns = {key("SYSTEM_TYPE", T::Text, 1), key("SYSTEM_NO"),       integer("CALL_TYPE"),
                 integer("ASSIGNED_TO"),         integer("CALL_CATEGORY"), integer("CALL_STATUS")};
    t.key = {"SYSTEM_TYPE", "SYSTEM_NO"};
    return t;
}

TableDef web_views() {
    TableDef t;
    t.name = "WEB_VIEWS";
    t.columns = {key("USER_TYPE"), long_text("VISIBLE_FIELDS")};
    t.key = {"USER_TYPE"};
    return t;
}

// Both columns are NOT NULL and together form the key, so a pair stands at most once. Neither gets
// a foreign key here.
TableDef pair_table(std::string name, std::string a, std::string b) {
    TableDef t;
    t.name = std::move(name);
    t.columns = {key(a), key(b)};
    t.key = {std::move(a), std::move(b)};
    return t;
}

TableDef contacts() {
    TableDef t;
    t.name = "CONTACTS";
    // One row per customer and contact name; CONTACT_NAME is part of the key and so NOT NULL.
    t.columns = {key("CUST_NO"),          key("CONTACT_NAME", T::Text, 50), text("CONTACT_TITLE", 30),
                 text("PHONE_NO", 30),    text("FAX_NO", 30),               text("EMAIL", 100)};
    stamps(t.columns);
    t.columns.push_back(text("MOBILE_NO", 30));
    t.columns.push_back(flag("INCLUDE_IN_MAIL_MERGE"));
    t.columns.push_back(flag("INCLUDE_IN_MAIL_SHOTS"));
    t.key = {"CUST_NO", "CONTACT_NAME"};
    t.foreign_keys = {fk("CUST_NO", "CUSTOMERS")};
    return t;
}

TableDef customer_products() {
    TableDef t;
    t.name = "CUSTOMER_PRODUCTS";
    // Part of the key, so never null: "no serial number" is ''.
    ColumnDef serial = key("SERIAL_NO", T::Text, 50);
    serial.default_sql = "''";
    t.columns = {key("CUST_NO"),         key("PRODUCT_NO"),       serial,
                 integer("STATUS_NO"),   datetime("EXPIRY_DATE"), long_text("NOTES"),
                 integer("USER_CREATED"), integer("USER_MODIFIED"), datetime("DATE_CREATED"),
                 datetime("DATE_MODIFIED")};
    // With this key, one customer may hold the same product once per serial number, and once more
    // with ''.
    t.key = {"CUST_NO", "PRODUCT_NO", "SERIAL_NO"};
    t.foreign_keys = {fk("CUST_NO", "CUSTOMERS"), fk("PRODUCT_NO", "PRODUCTS")};
    // PRODUCT_NO gets its own index, while CUST_NO leads the key, whose index serves lookups by
    // customer.
    t.indexes = {index("CUSTOMER_PRODUCTS", "PRODUCT_NO")};
    return t;
}

TableDef kb_search() {
    TableDef t;
    t.name = "KB_SEARCH";
    // No key and no NOT NULL column. Rows are found through the CONNECTION_ID index, and one
    // connection may hold several rows.
    t.columns = {integer("CONNECTION_ID"), long_text("CALL_KEYWORD")};
    t.indexes = {index("KB_SEARCH", "CONNECTION_ID")};
    return t;
}

std::vector<TableDef> build() {
    // Every table named by a foreign key stands before the tables that name it: CUSTOMERS before
    // USERS, and PRODUCTS before LOGGED_CALLS and CONTRACT_PRODUCTS. A new table with a foreign
    // key goes after its target.
    std::vector<TableDef> all;
    all.push_back(sysparams());
    all.push_back(profiles());
    all.push_back(customers());
    all.push_back(products());
    all.push_back(users());
    all.push_back(sys_connections());
    all.push_back(guess_counts());
    all.push_back(guess_places());
    all.push_back(next_id());
    all.push_back(lookup("CALL_TYPES", "CALL_TYPE"));
    all.push_back(lookup("CALL_CATEGORIES", "CALL_CATEGORY"));
    all.push_back(lookup("SUB_CATEGORIES", "SUB_CATEGORY_ID"));
    // These lookups take extra columns: STATUS_COLOUR and a 500-wide ICON for call statuses, and a
    // 150-wide ICON for product statuses.
    all.push_back(lookup("CALL_STATUS", "STATUS_NO", {integer("STATUS_COLOUR"), text("ICON", 500)}));
    all.push_back(lookup("CALL_PRIORITY", "PRIORITY_NO"));
    all.push_back(lookup("CUSTOMER_GROUPS", "GROUP_NO"));
    all.push_back(lookup("CUSTOMER_STATUS", "STATUS_NO"));
    all.push_back(lookup("PRODUCT_STATUS", "STATUS_NO", {text("ICON", 150)}));
    all.push_back(contracts());
    all.push_back(customer_contracts());
    all.push_back(sys_fields());
    all.push_back(sys_fields_dropdowns());
    all.push_back(logged_calls());
    all.push_back(additional_calls());
    all.push_back(call_activity());
    all.push_back(web_defaults());
    all.push_back(web_views());
    all.push_back(pair_table("CATEGORY_SUB_CATEGORIES", "CALL_CATEGORY", "SUB_CATEGORY_ID"));
    // CONTRACT_PRODUCTS is a pair table plus a foreign key and an index on PRODUCT_NO; CONTRACT_NO
    // stays without either.
    TableDef cp = pair_table("CONTRACT_PRODUCTS", "CONTRACT_NO", "PRODUCT_NO");
    cp.foreign_keys = {fk("PRODUCT_NO", "PRODUCTS")};
    cp.indexes = {index("CONTRACT_PRODUCTS", "PRODUCT_NO")};
    all.push_back(cp);
    all.push_back(contacts());
    all.push_back(customer_products());
    all.push_back(sys_fields_values());
    all.push_back(kb_search());
    return all;
}

// Table names compare without regard to case.
bool same_name(std::string_view a, std::string_view b) { return platform::text::iequals(a, b); }

}  // namespace

const std::vector<TableDef>& schema_tables() {
    // Built on the first call as a function-local static, which C++ initializes once even with
    // threads. It is kept for the whole process, so the returned reference and any pointers into
    // it stay valid.
    static const std::vector<TableDef> tables = build();
    return tables;
}

const TableDef* find_table(std::string_view name) {
    // A linear scan that answers the first table whose name matches in any case, so "logged_calls"
    // finds LOGGED_CALLS. It answers nullptr when none matches.
    for (const TableDef& t : schema_tables())
        if (same_name(t.name, name)) return &t;
    return nullptr;
}

}  // namespace config
