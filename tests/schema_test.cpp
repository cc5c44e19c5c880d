// The shared schema on both databases: creation (twice), keys, the seed
// rows, the single SYSPARAMS row, case-insensitive user names, the check-in
// procedure and the demo data set.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "config/admin/admin_install.h"
#include "config/schema/schema.h"
#include "config/schema/user_name_keys.h"
#include "platform/ini.h"
#include "test_db.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Value;
using platform::db::Dialect;
using platform::db::Param;
using platform::db::Transaction;

// The 32 tables of the shared database, spelled independently of the
// definitions.
const char* const kTables[] = {
    "SYSPARAMS",          "PROFILES",        "USERS",           "SYS_CONNECTIONS",   "NEXT_ID",
    "CALL_TYPES",         "CALL_CATEGORIES", "SUB_CATEGORIES",  "CALL_STATUS",       "CALL_PRIORITY",
    "CUSTOMER_GROUPS",    "CUSTOMER_STATUS", "PRODUCT_STATUS",  "CONTRACTS",         "CUSTOMER_CONTRACTS",
    "SYS_FIELDS",         "SYS_FIELDS_DROPDOWNS", "LOGGED_CALLS", "ADDITIONAL_CALLS", "CALL_ACTIVITY",
    "WEB_DEFAULTS",       "WEB_VIEWS",       "CATEGORY_SUB_CATEGORIES", "CONTRACT_PRODUCTS", "CUSTOMERS",
    "CONTACTS",           "PRODUCTS",        "CUSTOMER_PRODUCTS", "SYS_FIELDS_VALUES", "KB_SEARCH",
    "GUESS_COUNTS",       "GUESS_PLACES",
};

// Columns the pages read or write, as their statements name them.
const char* const kColumns[] = {
    "SYSPARAMS.WEB_TITLE, SYSTEM_DATEFORMAT, SYSTEM_DURATIONFORMAT, MANDATORY, CUST_MANDATORY_FIELDS, "
    "CUST_REF_LABEL, PROD_REF_READONLY, DISPLAY_ADDITIONAL_CALLS, RECORD_CALL_ACTIVITY, DB_VERSION",
    "USERS.USER_ID, USER_NAME, USER_FULLNAME, USER_PASSWORD, PROFILE_NO, USER_TYPE, CUST_NO, CONTACT_NAME, "
    "LOGIN_TYPE, SERVER_NAME, LOGIN_DATE, CHANGE_PASSWORD, ALLOWED_ASSIGN_CALLS, USER_CALLS, WEB_CALLS, "
    "USER_NAME_KEY",
    "SYS_CONNECTIONS.CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, LOGIN_DATE, LAST_CHECKIN, WEB_CONNECTION, "
    "SESSION_TOKEN",
    "NEXT_ID.TABLE_NAME, COLUMN_NAME, NEXT_ID",
    "CALL_STATUS.STATUS_NO, DESCRIPTION, STATUS_COLOUR, ICON, OUT_OF_USE",
    "PRODUCT_STATUS.STATUS_NO, ICON",
    "CUSTOMER_CONTRACTS.CUSTOMER_CONTRACT_NO, DATE_FROM, DATE_TO, NOTES, CONTRACT_ALLOWANCE, ALLOWANCE_TYPE, "
    "ALLOWANCE_VALUE",
    "SYS_FIELDS.LABEL_20, DATATYPE_20, CHOOSE_FIELD_20, TABNAME",
    "SYS_FIELDS_VALUES.VALUE_20, NUM_VALUE_20, DATE_VALUE_20, SYSTEM_NO",
    "LOGGED_CALLS.CALL_NO, SERIAL_NO, PROBLEM, SOLUTION, CLOSED_BY, DATE_CLOSED, TOTAL_DURATION, SUB_CATEGORY_ID, "
    "CUSTOMER_CONTRACT_NO, DUE_DATE, WEB_CALL, PUBLISH_TO_WEB, DATE_MODIFIED, USER_MODIFIED",
    "ADDITIONAL_CALLS.ADDITIONAL_CALL_NO, COMMENTS, WEB_ADDITIONAL_CALL",
    "CALL_ACTIVITY.CALL_ACTIVITY_ID, ACTIVITY_DATE, ACTIVITY_DURATION, ADDITIONAL_CALL_NO, ACTIVITY_COMMENT",
    "WEB_DEFAULTS.SYSTEM_TYPE, SYSTEM_NO, CALL_TYPE, ASSIGNED_TO, CALL_CATEGORY, CALL_STATUS",
    "CUSTOMERS.CUST_NAME, ADDRESS_5, WEBSITE, CUST_REF, ACCOUNT_MANAGER, NOTES, CONTRACT_WARNING_OPTION",
    "CONTACTS.CONTACT_TITLE, MOBILE_NO, EMAIL, INCLUDE_IN_MAIL_MERGE, INCLUDE_IN_MAIL_SHOTS",
    "PRODUCTS.PRODUCT_REF, STATUS_NO, NOTES",
    "CUSTOMER_PRODUCTS.EXPIRY_DATE, NOTES",
    "KB_SEARCH.CONNECTION_ID, CALL_KEYWORD",
    "GUESS_COUNTS.GUESS_KEY, FAILURES, LAST_FAILURE, BLOCKED_UNTIL, KEEP_UNTIL",
    "GUESS_PLACES.GUESS_KEY, RUN_ID, HOST_NAME, PLACES, TAKEN",
};

// Shifts a DateTime by whole minutes through std::chrono. Floor to days splits the sum back into a
// date and a non-negative time of day, so 23:58 plus 5 gives 00:03 of the next day, and 00:02
// minus 5 gives 23:57 of the day before. Fractions come out as 0.
DateTime minutes_from(const DateTime& dt, long minutes) {
    namespace ch = std::chrono;
    const ch::sys_days day{ch::year_month_day{ch::year{dt.date.year}, ch::month{unsigned(dt.date.month)},
                                              ch::day{unsigned(dt.date.day)}}};
    const auto t = day + ch::hours{dt.time.hour} + ch::minutes{dt.time.minute + minutes} + ch::seconds{dt.time.second};
    const auto d = ch::floor<ch::days>(t);
    const ch::year_month_day ymd{d};
    const ch::hh_mm_ss hms{t - d};
    return DateTime{Date{int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))},
                    {int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count()), 0}};
}

// Each TEST_P below runs against the database that DbTest provides through trans() and db(). The
// helpers turn single-value queries into plain values for the assertions.
class SchemaTest : public hdtest::DbTest {
protected:
    void create() {
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
    }
    void create_and_seed() {
        create();
        std::string error;
        ASSERT_TRUE(config::seed(trans(), &error)) << error;
    }
    // Returns the first column of the first row. No row and NULL both give -1, which no COUNT can
    // return, so a missing row fails comparisons with real counts. A failed statement is recorded
    // by EXPECT and also yields -1.
    double number(const std::string& sql, std::vector<Param> params = {}) {
        std::vector<Value> out;
        EXPECT_EQ(trans().select_into(sql, params, out), 0) << sql << "\n" << trans().sqlerrtext;
        return out.empty() || out[0].is_null() ? -1 : out[0].num();
    }
    // NULL and an empty result both come back as "<null>", which tests compare against directly,
    // as with WEB_TITLE after seeding.
    std::string text(const std::string& sql, std::vector<Param> params = {}) {
        std::vector<Value> out;
        EXPECT_EQ(trans().select_into(sql, params, out), 0) << sql << "\n" << trans().sqlerrtext;
        return out.empty() || out[0].is_null() ? "<null>" : out[0].to_text();
    }
    // The tressd.ini class of the last error, as the maintenance pages
    // would look it up.
    std::string error_class() {
        // The ini section is picked by dialect and keyed by the driver's error code. An unlisted
        // code becomes "unclassified N", so a failing equality shows the code that was not
        // classified.
        const char* section = trans().dialect() == Dialect::PostgreSQL ? "PostgreSQL" : "SQLite";
        return platform::ini::find_value(config::tressd_ini_text(), section, std::to_string(trans().sqldbcode))
            .value_or("unclassified " + std::to_string(trans().sqldbcode));
    }
};

// Two runs in a row prove create_schema can run again over an existing schema; after that each
// listed table must be known to find_table and empty.
TEST_P(SchemaTest, CreatesEveryTableAndColumnTwice) {
    create();
    create();
    // The definitions must hold exactly as many tables as kTables, 32, so neither list can gain a
    // table unnoticed.
    EXPECT_EQ(config::schema_tables().size(), std::size(kTables));
    for (const char* table : kTables) {
        EXPECT_NE(config::find_table(table), nullptr) << table;
        EXPECT_EQ(number(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    for (const std::string item : kColumns) {
        const size_t dot = item.find('.');
        // "NEXT_ID.TABLE_NAME, COLUMN_NAME, NEXT_ID" becomes "SELECT TABLE_NAME, COLUMN_NAME,
        // NEXT_ID FROM NEXT_ID WHERE 1 = 0", which returns no rows but fails on any missing
        // column.
        const std::string sql = "SELECT " + item.substr(dot + 1) + " FROM " + item.substr(0, dot) + " WHERE 1 = 0";
        EXPECT_EQ(trans().execute(sql), 0) << sql << "\n" << trans().sqlerrtext;
    }
}

// PostgreSQL: no vacuum cuts the kept counts' deltas short, an exclusive
// lock every writer of the counts would wait behind; an older install
// gets the setting.
TEST_P(SchemaTest, NoVacuumLocksTheCountsDeltas) {
    // On SQLite the test returns at once and counts as passed, since there is no such setting to
    // check.
    if (trans().dialect() != Dialect::PostgreSQL) return;
    create();
    // Clearing the option on one table stands for an older install; the second create must set it
    // again.
    ASSERT_GE(trans().execute("ALTER TABLE KB_TERM_COUNT_DELTAS RESET (vacuum_truncate)"), 0) << trans().sqlerrtext;
    create();
    // pg_class holds the names in lower case, since PostgreSQL folds unquoted identifiers, and
    // pg_table_is_visible limits the match to the tables on the search path.
    for (const char* table : {"customer_call_count_deltas", "call_criterion_count_deltas", "kb_term_count_deltas"})
        EXPECT_EQ(text("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname = :t "
                       "AND pg_table_is_visible(oid)",
                       {Param("t", Value(table))}),
                  "vacuum_truncate=false")
            << table;
}

// PostgreSQL: a save that changes no indexed column of a call is written
// on the call's own page (a heap-only update, no new index entries), even
// when the calls were inserted one after another; an install made before
// the setting gets it, and the trigram indexes their short pending list.
// SQLite has no such settings.
TEST_P(SchemaTest, ASaveOfACallStaysOnItsPage) {
    if (trans().dialect() != Dialect::PostgreSQL) GTEST_SKIP() << "SQLite has no fillfactor nor pending lists";
    create_and_seed();
    // Resetting fillfactor, then running create again, checks that an existing table is brought to
    // fillfactor 90.
    ASSERT_GE(trans().execute("ALTER TABLE LOGGED_CALLS RESET (fillfactor)"), 0) << trans().sqlerrtext;
    create();
    EXPECT_EQ(text("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname = 'logged_calls' "
                   "AND pg_table_is_visible(oid)"),
              "fillfactor=90");
    // The trigram indexes are checked only when present, so a database without them still passes;
    // where present each must carry the pending-list limit.
    for (const char* index : {"ix_logged_calls_problem_trgm", "ix_logged_calls_solution_trgm"})
        if (number("SELECT COUNT(*) FROM pg_class WHERE relname = :ix AND pg_table_is_visible(oid)",
                   {Param("ix", Value(index))}) > 0)
            EXPECT_EQ(text("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname = :ix "
                                "AND pg_table_is_visible(oid)",
                           {Param("ix", Value(index))}),
                      "gin_pending_list_limit=64")
                << index;
    // Rows of about 800 bytes: ten fill a page to the brim, nine leave room
    // for a new version of one of them.
    const std::string problem(700, 'p');
    // Thirty calls inserted one by one fill consecutive pages, about nine rows each, under
    // fillfactor 90.
    for (int call = 1; call <= 30; ++call) {
        const Param p[] = {Param("n", Value(call)), Param("p", Value(problem))};
        ASSERT_EQ(trans().execute("INSERT INTO LOGGED_CALLS (CALL_NO, CALL_DESCRIPTION, PROBLEM) VALUES (:n, 'x', :p)",
                                  p),
                  0)
            << trans().sqlerrtext;
    }
    // The page a call's row is on, from its address (page, item). Read from
    // the row itself: the statistics views lag behind under other sessions.
    const auto page = [&](int call) {
        // CTID reads as "(page,item)"; cast to a point, element 0 is the page, so "(3,5)" gives 3.
        return number("SELECT (CTID::TEXT::POINT)[0] FROM LOGGED_CALLS WHERE CALL_NO = :n", {Param("n", Value(call))});
    };
    // The updates run in a transaction that is rolled back, so the rows are left as inserted.
    // Calls 1, 12 and 23 sit on different pages.
    ASSERT_EQ(trans().begin(), 0);
    for (int call : {1, 12, 23}) {
        const double before = page(call);
        ASSERT_EQ(trans().execute("UPDATE LOGGED_CALLS SET CALL_DESCRIPTION = 'saved', DATE_MODIFIED = "
                                  "CURRENT_TIMESTAMP WHERE CALL_NO = :n",
                                  std::vector<Param>{Param("n", Value(call))}),
                  0)
            << trans().sqlerrtext;
        // An unchanged page shows the new row version fit into the space fillfactor left free.
        EXPECT_EQ(page(call), before) << "call " << call;
    }
    ASSERT_EQ(trans().rollback(), 0);
}

// A database made before SYS_CONNECTIONS had its SESSION_TOKEN (and before
// SP_CHECKIN took a session) is completed by the next schema run, rows kept.
TEST_P(SchemaTest, AnEarlierSchemaGetsTheNewColumnAndProcedure) {
    // SYS_CONNECTIONS is rebuilt from today's definition minus its last column, SESSION_TOKEN. The
    // size check makes sure exactly that one column was dropped.
    create();
    db().exec("DROP TABLE SYS_CONNECTIONS");
    config::TableDef old = *config::find_table("SYS_CONNECTIONS");
    old.columns.pop_back();
    ASSERT_EQ(old.columns.size(), 7u);
    db().exec(config::create_table_sql(old, trans().dialect()));
    // Row 4 must survive the schema run and then be stamped by the new procedure.
    db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, WEB_CONNECTION) VALUES (4, 'DESK', 0)");
    // PostgreSQL gets the old four-argument procedure, which stamps nothing, in place of the
    // current one with the session argument.
    if (trans().dialect() == Dialect::PostgreSQL) {
        db().exec("DROP PROCEDURE sp_checkin(BIGINT, TIMESTAMP, TIMESTAMP, INTEGER, VARCHAR)");
        db().exec("CREATE PROCEDURE sp_checkin(p_connection_id BIGINT, p_now TIMESTAMP, p_cutoff TIMESTAMP, "
                  "INOUT p_stamped INTEGER) LANGUAGE plpgsql AS $$ BEGIN p_stamped := 0; END $$");
    }
    // The check-in is sent as other programs send it, against the old table and procedure.
    db().exec("EXECUTE SP_CHECKIN(4)");  // other programs' call works on the old table
    create();
    // The column is added with the existing row kept and its token NULL.
    EXPECT_EQ(number("SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = 4 AND SESSION_TOKEN IS NULL"), 1);
    db().exec("EXECUTE SP_CHECKIN(4)");
    EXPECT_EQ(trans().sqlnrows, 1) << "the new procedure, without ambiguity";
}

// A database made before USERS had its name keys gets the column, filled
// for every row by the program's rule (the same on both databases, which
// the column's collation is not), its index, and the triggers that clear a
// key nobody computed: a new row's, and a renamed row's.
TEST_P(SchemaTest, AnEarlierUsersTableGetsItsNameKeys) {
    // USERS is rebuilt without its last column, USER_NAME_KEY, and without foreign keys, to stand
    // for a table made before the key existed.
    create_and_seed();
    db().exec("DROP TABLE USERS");
    config::TableDef old = *config::find_table("USERS");
    ASSERT_EQ(old.columns.back().name, "USER_NAME_KEY");
    old.columns.pop_back();
    old.foreign_keys.clear();
    db().exec(config::create_table_sql(old, trans().dialect()));
    const std::pair<int, const char*> users[] = {
        {1, "Alice"}, {2, "B\u00adOB\ufff9"}, {3, "\uff23\uff41\uff52\uff4f\uff4c"}, {4, "\u30ab\u30a4"}};
    for (const auto& [id, name] : users)
        ASSERT_EQ(trans().execute("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (?, ?, 1)",
                                  std::vector<Param>{Value(id), Value(name)}),
                  0)
            << trans().sqlerrtext;
    // The rows are committed before create runs, so the backfill works on stored rows.
    ASSERT_EQ(trans().commit(), 0);
    create();
    const std::pair<int, const char*> keys[] = {{1, "alice"}, {2, "bob"}, {3, "carol"}, {4, "\u30ab\u30a4"}};
    for (const auto& [id, key] : keys)
        EXPECT_EQ(text("SELECT USER_NAME_KEY FROM USERS WHERE USER_ID = ?", {Value(id)}), key) << id;
    // The key finds the full-width name by its plain spelling "carol".
    EXPECT_EQ(number("SELECT COUNT(*) FROM USERS WHERE USER_NAME_KEY = ?", {Value("carol")}), 1);

    // Dave's row brings a key of 'alice' that was not computed for it; the insert trigger must
    // clear it.
    ASSERT_EQ(trans().execute("INSERT INTO USERS (USER_ID, USER_NAME, USER_NAME_KEY, USER_TYPE) VALUES (5, 'Dave', "
                              "'alice', 1)"),
              0)
        << trans().sqlerrtext;
    // A rename that leaves the key alone gets it cleared, while the rename of row 2 writes its own
    // key, and row 3 changes no name.
    ASSERT_EQ(trans().execute("UPDATE USERS SET USER_NAME = 'ALICE' WHERE USER_ID = 1"), 0);
    ASSERT_EQ(trans().execute("UPDATE USERS SET USER_NAME = 'Robert', USER_NAME_KEY = 'robert' WHERE USER_ID = 2"),
              0);
    ASSERT_EQ(trans().execute("UPDATE USERS SET USER_FULLNAME = 'Carol C.' WHERE USER_ID = 3"), 0);
    ASSERT_EQ(trans().commit(), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM USERS WHERE USER_NAME_KEY IS NULL AND USER_ID IN (1, 5)"), 2)
        << "a new row's key and a renamed row's are not trusted";
    EXPECT_EQ(number("SELECT COUNT(*) FROM USERS WHERE USER_NAME_KEY IS NOT NULL AND USER_ID IN (2, 3, 4)"), 3)
        << "a rename that writes its new key, and other changes, keep it";
    // Exactly the two cleared keys, rows 1 and 5, are filled again by the program's rule.
    EXPECT_EQ(config::fill_user_name_keys(trans()), 2);
    EXPECT_EQ(text("SELECT USER_NAME_KEY FROM USERS WHERE USER_ID = 5"), "dave");
    EXPECT_EQ(text("SELECT USER_NAME_KEY FROM USERS WHERE USER_ID = 1"), "alice");
}

// Every table refuses a second row with the same key (reported as
// "duplicatevalue" by the shipped tressd.ini); the keyless KB_SEARCH takes it.
TEST_P(SchemaTest, EveryKeyRefusesADuplicate) {
    // For each table an insert is built from its NOT NULL columns. A table with no key gets its
    // first column, even if nullable, so the statement names at least one column. Key columns must
    // be NOT NULL to be included.
    create();
    for (const config::TableDef& t : config::schema_tables()) {
        std::string cols, marks;
        std::vector<Param> params;
        for (const config::ColumnDef& c : t.columns) {
            if (!c.not_null && !(t.key.empty() && params.empty())) continue;
            cols += (params.empty() ? "" : ", ") + c.name;
            marks += params.empty() ? "?" : ", ?";
            // Text columns take "K", date-times the current time, and every other type 1, so a
            // second identical insert repeats the same key.
            switch (c.type) {
                case config::ColumnType::Text:
                case config::ColumnType::LongText: params.emplace_back(Value("K")); break;
                case config::ColumnType::DateTime: params.emplace_back(Value(platform::now_local())); break;
                default: params.emplace_back(Value(1)); break;
            }
        }
        const std::string sql = "INSERT INTO " + t.name + " (" + cols + ") VALUES (" + marks + ")";
        ASSERT_EQ(trans().execute(sql, params), 0) << sql << "\n" << trans().sqlerrtext;
        // Only the keyless table may take the same row twice; every keyed table must fail, and its
        // error must classify as "duplicatevalue".
        if (t.key.empty()) {
            EXPECT_EQ(trans().execute(sql, params), 0) << t.name;
        } else {
            EXPECT_EQ(trans().execute(sql, params), -1) << t.name;
            EXPECT_EQ(error_class(), "duplicatevalue") << t.name << ": " << trans().sqlerrtext;
        }
    }
}

// Neither a call nor a customer takes a NULL key. A customer product inserted without a serial
// number stores '' rather than NULL.
TEST_P(SchemaTest, KeysRefuseNullAndSerialNumbersDefaultToEmpty) {
    create();
    EXPECT_EQ(trans().execute("INSERT INTO LOGGED_CALLS (CALL_NO, PROBLEM) VALUES (NULL, 'x')"), -1);
    EXPECT_EQ(trans().execute("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (NULL, 'x')"), -1);
    ASSERT_EQ(trans().execute("INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (7, 'x')"), 0) << trans().sqlerrtext;
    ASSERT_EQ(trans().execute("INSERT INTO PRODUCTS (PRODUCT_NO, DESCRIPTION) VALUES (8, 'p')"), 0);
    ASSERT_EQ(trans().execute("INSERT INTO CUSTOMER_PRODUCTS (CUST_NO, PRODUCT_NO) VALUES (7, 8)"), 0)
        << trans().sqlerrtext;
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMER_PRODUCTS WHERE SERIAL_NO = ''"), 1);
    // A customer product of a customer that does not exist is refused.
    EXPECT_EQ(trans().execute("INSERT INTO CUSTOMER_PRODUCTS (CUST_NO, PRODUCT_NO) VALUES (99, 8)"), -1);
    EXPECT_EQ(error_class(), "foreignkey") << trans().sqlerrtext;
}

TEST_P(SchemaTest, SeedsTheRowsThePagesAssumeOnce) {
    // Seeding runs twice here: once in create_and_seed and once more below. The counts that follow
    // show the second run added nothing.
    create_and_seed();
    std::string error;
    ASSERT_TRUE(config::seed(trans(), &error)) << error;

    EXPECT_EQ(number("SELECT COUNT(*) FROM SYSPARAMS"), 1);
    EXPECT_EQ(text("SELECT SYSTEM_DATEFORMAT FROM SYSPARAMS"), "dd/mm/yyyy");
    EXPECT_EQ(text("SELECT WEB_TITLE FROM SYSPARAMS"), "<null>");  // the pages show their own title
    // Five counters, one per numbered table, all start at 0.
    EXPECT_EQ(number("SELECT COUNT(*) FROM NEXT_ID"), 5);
    for (auto [table, column] : {std::pair{"logged_calls", "call_no"},
                                 {"additional_calls", "additional_call_no"},
                                 {"call_activity", "call_activity_id"},
                                 {"customers", "cust_no"},
                                 {"products", "product_no"}})
        EXPECT_EQ(number("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = ? AND COLUMN_NAME = ?",
                         {Value(table), Value(column)}),
                  0)
            << table;
    // With SYSPARAMS down to one row, this cross join counts exactly the WEB_DEFAULTS rows for
    // type 'L', number 0.
    EXPECT_EQ(number("SELECT COUNT(*) FROM WEB_DEFAULTS, SYSPARAMS WHERE SYSTEM_TYPE = 'L' AND SYSTEM_NO = 0"), 1);

    // The call details page finds hidden fields by ".visible = '0'" between TABs.
    const std::string fields = text("SELECT VISIBLE_FIELDS FROM WEB_VIEWS WHERE USER_TYPE = 2");
    EXPECT_NE(fields.find("user_name.visible = '0'"), std::string::npos) << fields;
    // The tab after '1' shows that the entries are separated by TABs and that a visible field is
    // marked '1'.
    EXPECT_NE(fields.find("problem.visible = '1'\t"), std::string::npos) << fields;

    const std::string tech = text("SELECT ACCESS_RIGHTS FROM PROFILES WHERE PROFILE_NO = ?",
                                  {Value(config::kTechnicianProfile)});
    const std::string customer =
        text("SELECT ACCESS_RIGHTS FROM PROFILES WHERE PROFILE_NO = ?", {Value(config::kCustomerProfile)});
    const std::string open_only =
        text("SELECT ACCESS_RIGHTS FROM PROFILES WHERE PROFILE_NO = ?", {Value(config::kCustomerOpenCallsProfile)});
    // Positions are 1-based. The size is asserted first so that rights[position - 1] stays inside
    // the string: {tech, 41, '1'} reads rights[40].
    const struct {
        const std::string& rights;
        int position;  // 1-based
        char expected;
    } cases[] = {
        {tech, 1, '0'},      {tech, 40, '0'},      {tech, 41, '1'},      {tech, 81, '1'},  {tech, 82, '0'},
        {tech, 100, '0'},    {tech, 101, '1'},     {tech, 112, '1'},     {customer, 1, '1'}, {customer, 12, '1'},
        {customer, 13, '0'}, {customer, 41, '1'},  {customer, 81, '1'},  {customer, 92, '1'}, {customer, 93, '0'},
        {open_only, 1, '1'}, {open_only, 41, '0'}, {open_only, 81, '0'},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.rights.size(), static_cast<size_t>(c.position)) << c.rights;
        EXPECT_EQ(c.rights[c.position - 1], c.expected) << "position " << c.position << " of " << c.rights;
    }
}

// An insert that leaves SINGLE_ROW to its default fails while a row exists; explicit values 2 and
// 5 are refused by insert and update alike.
TEST_P(SchemaTest, SysparamsKeepsOneRow) {
    create_and_seed();
    EXPECT_EQ(trans().execute("INSERT INTO SYSPARAMS (DB_VERSION) VALUES (2)"), -1);
    EXPECT_EQ(trans().execute("INSERT INTO SYSPARAMS (DB_VERSION, SINGLE_ROW) VALUES (3, 2)"), -1);
    EXPECT_EQ(trans().execute("UPDATE SYSPARAMS SET SINGLE_ROW = 5"), -1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM SYSPARAMS"), 1);
    // The one row can still be replaced.
    ASSERT_EQ(trans().execute("DELETE FROM SYSPARAMS"), 0);
    // After a delete the same default insert succeeds, so the limit is one row, not a frozen row.
    EXPECT_EQ(trans().execute("INSERT INTO SYSPARAMS (DB_VERSION) VALUES (2)"), 0) << trans().sqlerrtext;
}

// USER_NAME compares without case: every casing of "Alice" finds user 1, "Alicia" finds none, and
// the unique key refuses "ALICE".
TEST_P(SchemaTest, UserNamesCompareWithoutCase) {
    create_and_seed();
    ASSERT_EQ(trans().execute("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (1, 'Alice', 1)"), 0)
        << trans().sqlerrtext;
    for (const char* typed : {"Alice", "ALICE", "alice", "aLiCe"})
        EXPECT_EQ(number("SELECT USER_ID FROM USERS WHERE USERS.USER_NAME = ?", {Value(typed)}), 1) << typed;
    EXPECT_EQ(number("SELECT COUNT(*) FROM USERS WHERE USER_NAME = ?", {Value("Alicia")}), 0);
    EXPECT_EQ(trans().execute("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (2, 'ALICE', 2)"), -1);
    EXPECT_EQ(error_class(), "duplicatevalue") << trans().sqlerrtext;
    // The check-in compares the connection's user with the user's row.
    ASSERT_EQ(trans().execute("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, WEB_CONNECTION) "
                              "VALUES (1, 'alice', 1)"),
              0);
    // The join matches 'alice' in SYS_CONNECTIONS with 'Alice' in USERS, so this comparison
    // ignores case as well.
    EXPECT_EQ(number("SELECT COUNT(*) FROM SYS_CONNECTIONS, USERS WHERE SYS_CONNECTIONS.CONNECTION_ID = 1 "
                     "AND SYS_CONNECTIONS.USER_NAME = USERS.USER_NAME AND USERS.USER_ID = 1"),
              1);
}

// Through the statement the pages send: expired web sessions go, desktop
// sessions and the caller's stay, the caller is stamped, and another
// connection sees it at once.
TEST_P(SchemaTest, CheckinProcedureEndsIdleWebSessions) {
    create_and_seed();
    // One captured now anchors every row, so the ages are exact relative to each other.
    const DateTime now = platform::now_local();
    const struct {
        long id;
        long web;
        Value last;
        bool stays;
    } rows[] = {
        {1, 1, Value(minutes_from(now, -5)), true},     // the caller
        {2, 1, Value(minutes_from(now, -120)), false},  // idle web session
        {3, 0, Value(minutes_from(now, -120)), true},   // desktop session
        {4, 1, Value(minutes_from(now, -10)), true},    // active web session
        {5, 1, Value(), true},                          // never checked in
    };
    // Every row logged in three hours ago; only LAST_CHECKIN and WEB_CONNECTION differ.
    for (const auto& r : rows)
        ASSERT_EQ(trans().execute("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, COMPUTER_NAME, "
                                  "LOGIN_DATE, LAST_CHECKIN, WEB_CONNECTION) VALUES (?, 'U', 1, ' ', ?, ?, ?)",
                                  std::vector<Param>{Value(r.id), Value(minutes_from(now, -180)), r.last,
                                                     Value(r.web)}),
                  0)
            << trans().sqlerrtext;

    // sqlnrows 1 means only the caller's row was stamped. Being out of a transaction afterwards
    // means the change was committed, not left open.
    ASSERT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(1)"), 0) << trans().sqlerrtext;
    EXPECT_EQ(trans().sqlnrows, 1);
    EXPECT_FALSE(trans().in_transaction());

    // A second connection reads the table, so the deletes and the stamp must already be visible to
    // others.
    auto other = db().connect_another();
    std::set<long> left;
    ASSERT_EQ(other->query("SELECT CONNECTION_ID FROM SYS_CONNECTIONS", {}, {},
                           [&](const std::vector<Value>& row) {
                               left.insert(static_cast<long>(row[0].num()));
                               return true;
                           }),
              0);
    // Expected ids are 1, 3, 4 and 5. Only the web session idle for 120 minutes goes, while 10
    // minutes idle and a never-stamped NULL both stay.
    std::set<long> expected;
    for (const auto& r : rows)
        if (r.stays) expected.insert(r.id);
    EXPECT_EQ(left, expected);
    std::vector<Value> out;
    // Asking for a DateTime lets the same comparison work on SQLite, where the column is TEXT, and
    // on PostgreSQL.
    const platform::db::Want as_datetime[] = {platform::db::Want::DateTime};
    ASSERT_EQ(other->select_into("SELECT LAST_CHECKIN FROM SYS_CONNECTIONS WHERE CONNECTION_ID = 1", {}, out,
                                 as_datetime),
              0);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].kind(), platform::Kind::DateTime);
    // A stamp within the minute before the captured now shows it was freshly written, not the
    // five-minute-old value inserted.
    EXPECT_GE(out[0].datetime(), minutes_from(now, -1));

    // Id 0 only ends sessions; an id without a row stamps nothing.
    ASSERT_EQ(trans().execute_immediate("EXECUTE SP_CHECKIN(0)"), 0);
    EXPECT_EQ(trans().sqlnrows, 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM SYS_CONNECTIONS"), static_cast<double>(expected.size()));
}

// Every check-in (each page request, each log-off) asks whether a web
// session has expired: an index answers it however many sessions are live.
// Read row by row, 65,536 owed log-offs took minutes to write.
TEST_P(SchemaTest, TheCheckInFindsExpiredSessionsThroughAnIndex) {
    // The index is checked on an empty table, so the plan text, not timing, is the evidence.
    create();
    const bool pg = trans().dialect() == Dialect::PostgreSQL;
    // On a small table the planner would read it all anyway: can it use the index?
    if (pg) ASSERT_EQ(trans().execute_immediate("SET enable_seqscan = off"), 0) << trans().sqlerrtext;
    // PostgreSQL needs the cutoff cast to TIMESTAMP, while SQLite compares the stored text
    // directly.
    const std::string sql = std::string(pg ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") +
                            "SELECT 1 FROM SYS_CONNECTIONS WHERE WEB_CONNECTION = 1 AND LAST_CHECKIN < " +
                            (pg ? "CAST('2000-01-01 00:00:00' AS TIMESTAMP)" : "'2000-01-01 00:00:00'");
    std::string plan;
    EXPECT_EQ(trans().query(sql, {}, {},
                            [&](const std::vector<Value>& row) {
                                for (const Value& v : row) plan += v.to_text() + " ";
                                plan += "\n";
                                return true;
                            }),
              0)
        << trans().sqlerrtext;
    if (pg) EXPECT_EQ(trans().execute_immediate("RESET enable_seqscan"), 0) << trans().sqlerrtext;
    // Plan rows are joined and upper-cased because PostgreSQL reports the index name in lower
    // case.
    std::string upper = plan;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(upper.find("IX_SYS_CONNECTIONS_CHECKIN"), std::string::npos) << plan;
}

TEST_P(SchemaTest, DemoDataLoadsOnceWithCountersAboveItsKeys) {
    create_and_seed();
    const DateTime now = platform::now_local();
    std::string error;
    // The demo needs the seed rows, hence create_and_seed; a second load must leave every counted
    // table unchanged.
    ASSERT_TRUE(config::load_demo(trans(), now, &error)) << error;
    const char* counted[] = {"LOGGED_CALLS", "ADDITIONAL_CALLS", "CALL_ACTIVITY", "CUSTOMERS", "CONTACTS",
                             "PRODUCTS",     "CUSTOMER_PRODUCTS", "CUSTOMER_CONTRACTS", "USERS", "CALL_TYPES",
                             "SYS_FIELDS"};
    std::vector<double> first;
    for (const char* table : counted) first.push_back(number(std::string("SELECT COUNT(*) FROM ") + table));
    // LOGGED_CALLS gets exactly 30 demo calls; every other counted table gets at least three rows.
    EXPECT_EQ(first[0], 30);
    for (size_t i = 1; i < first.size(); ++i) EXPECT_GE(first[i], 3) << counted[i];

    ASSERT_TRUE(config::load_demo(trans(), now, &error)) << error;
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(number(std::string("SELECT COUNT(*) FROM ") + counted[i]), first[i]) << counted[i];

    // The next key a page takes is free.
    const struct {
        const char* table;
        const char* column;
    } counters[] = {{"logged_calls", "call_no"},
                    {"additional_calls", "additional_call_no"},
                    {"call_activity", "call_activity_id"},
                    {"customers", "cust_no"},
                    {"products", "product_no"}};
    // NEXT_ID must be at least the highest key used, e.g. no less than 30 if the top CALL_NO is
    // 30, and a missing counter returns -1 and fails.
    for (const auto& c : counters) {
        const double last = number("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = ? AND COLUMN_NAME = ?",
                                   {Value(c.table), Value(c.column)});
        const double max = number(std::string("SELECT MAX(") + c.column + ") FROM " + c.table);
        EXPECT_GT(max, 0) << c.table;
        EXPECT_GE(last, max) << c.table;
    }
}

TEST_P(SchemaTest, DemoDataIsConsistent) {
    create_and_seed();
    const DateTime now = platform::now_local();
    std::string error;
    ASSERT_TRUE(config::load_demo(trans(), now, &error)) << error;

    // The demo technician is type 1 with the technician profile's rights, the demo customer is
    // type 2 tied to a customer, and no demo user has a password.
    EXPECT_EQ(number("SELECT USER_TYPE FROM USERS WHERE USER_NAME = ?", {Value(config::kDemoTechnician)}), 1);
    EXPECT_EQ(text("SELECT P.ACCESS_RIGHTS FROM USERS U, PROFILES P WHERE U.PROFILE_NO = P.PROFILE_NO "
                   "AND U.USER_NAME = ?",
                   {Value(config::kDemoTechnician)}),
              config::technician_rights());
    EXPECT_EQ(number("SELECT USER_TYPE FROM USERS WHERE USER_NAME = ?", {Value(config::kDemoCustomer)}), 2);
    EXPECT_GT(number("SELECT CUST_NO FROM USERS WHERE USER_NAME = ?", {Value(config::kDemoCustomer)}), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM USERS WHERE USER_PASSWORD IS NOT NULL"), 0);

    const Value at(now);
    const struct {
        const char* what;
        const char* sql;
        std::vector<Param> params;
        // Each check is one COUNT query: true cases need at least one row, false cases need none.
        bool some;  // true: at least one row; false: none
    } checks[] = {
        {"open calls", "SELECT COUNT(*) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0", {}, true},
        {"knowledge base",
         "SELECT COUNT(*) FROM LOGGED_CALLS WHERE CALL_CLOSED = 1 AND PUBLISH_TO_WEB = 1 AND SOLUTION <> ''", {}, true},
        {"calls on the web", "SELECT COUNT(*) FROM LOGGED_CALLS L, USERS U WHERE L.LOGGED_BY = U.USER_ID "
                             "AND U.USER_TYPE = 2 AND L.WEB_CALL = 1", {}, true},
        {"calls from the future", "SELECT COUNT(*) FROM LOGGED_CALLS WHERE DATE_LOGGED > ? OR DATE_CLOSED > ?",
         {at, at}, false},
        {"closed before logged", "SELECT COUNT(*) FROM LOGGED_CALLS WHERE DATE_CLOSED <= DATE_LOGGED", {}, false},
        {"further calls outside their call",
         "SELECT COUNT(*) FROM ADDITIONAL_CALLS A, LOGGED_CALLS L WHERE A.CALL_NO = L.CALL_NO AND "
         "(A.DATE_LOGGED <= L.DATE_LOGGED OR A.DATE_LOGGED >= L.DATE_CLOSED OR A.DATE_LOGGED > ?)", {at}, false},
        {"activity of unknown users",
         "SELECT COUNT(*) FROM CALL_ACTIVITY A WHERE NOT EXISTS (SELECT 1 FROM USERS U WHERE U.USER_ID = A.USER_ID)",
         {}, false},
        {"calls on products the customer lacks",
         "SELECT COUNT(*) FROM LOGGED_CALLS L WHERE NOT EXISTS (SELECT 1 FROM CUSTOMER_PRODUCTS P WHERE "
         "P.CUST_NO = L.CUST_NO AND P.PRODUCT_NO = L.PRODUCT_NO AND P.SERIAL_NO = COALESCE(L.SERIAL_NO, ''))",
         {}, false},
        {"current contracts", "SELECT COUNT(*) FROM CUSTOMER_CONTRACTS WHERE DATE_FROM <= ? AND DATE_TO >= ?",
         {Value(now.date), Value(now.date)}, true},
        {"web defaults naming lookups",
         "SELECT COUNT(*) FROM WEB_DEFAULTS D, CALL_TYPES T, CALL_CATEGORIES C, CALL_STATUS S, USERS U WHERE "
         "D.SYSTEM_TYPE = 'L' AND D.SYSTEM_NO = 0 AND T.CALL_TYPE = D.CALL_TYPE AND C.CALL_CATEGORY = "
         "D.CALL_CATEGORY AND S.STATUS_NO = D.CALL_STATUS AND U.USER_ID = D.ASSIGNED_TO AND U.USER_TYPE = 1",
         {}, true},
        {"sub-categories outside their category",
         "SELECT COUNT(*) FROM LOGGED_CALLS L WHERE NOT EXISTS (SELECT 1 FROM CATEGORY_SUB_CATEGORIES C WHERE "
         "C.CALL_CATEGORY = L.CALL_CATEGORY AND C.SUB_CATEGORY_ID = L.SUB_CATEGORY_ID)", {}, false},
    };
    for (const auto& c : checks) {
        const double n = number(c.sql, c.params);
        if (c.some)
            EXPECT_GT(n, 0) << c.what;
        else
            EXPECT_EQ(n, 0) << c.what;
    }

    // Customers with calls and contacts cannot be deleted; the page reports it.
    EXPECT_EQ(trans().execute("DELETE FROM CUSTOMERS WHERE CUST_NO = 1"), -1);
    EXPECT_EQ(error_class(), "foreignkey") << trans().sqlerrtext;
}

// Without the seed rows the demo load fails with an error naming the seed, inserts no customer and
// leaves no transaction open.
TEST_P(SchemaTest, DemoNeedsTheSeedRows) {
    create();
    std::string error;
    EXPECT_FALSE(config::load_demo(trans(), platform::now_local(), &error));
    EXPECT_NE(error.find("seed"), std::string::npos) << error;
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMERS"), 0);
    EXPECT_FALSE(trans().in_transaction());
}

// Every TEST_P of SchemaTest runs only through this instantiation.
HD_INSTANTIATE_DB_TEST(SchemaTest);

// A default-constructed Transaction is not connected; each entry point must refuse it with "not
// connected", and the error is cleared between calls so each check sees its own message.
TEST(SchemaWithoutDatabase, RefusesAnUnconnectedTransaction) {
    Transaction t;
    std::string error;
    EXPECT_FALSE(config::create_schema(t, &error));
    EXPECT_NE(error.find("not connected"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(config::seed(t, &error));
    EXPECT_NE(error.find("not connected"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(config::load_demo(t, platform::now_local(), &error));
    EXPECT_NE(error.find("not connected"), std::string::npos) << error;
}

// The same definition gives each database its own types.
TEST(SchemaWithoutDatabase, RendersTypesPerDatabase) {
    // find_table matches "users" regardless of case. The one definition renders LOGIN_DATE as TEXT
    // for SQLite and as a timestamp for PostgreSQL, and renders USER_NAME with each database's
    // case-insensitive collation.
    const config::TableDef* users = config::find_table("users");
    ASSERT_NE(users, nullptr);
    const std::string sqlite = config::create_table_sql(*users, Dialect::SQLite);
    const std::string pg = config::create_table_sql(*users, Dialect::PostgreSQL);
    EXPECT_NE(sqlite.find("LOGIN_DATE TEXT"), std::string::npos) << sqlite;
    EXPECT_NE(pg.find("LOGIN_DATE TIMESTAMP(0) WITHOUT TIME ZONE"), std::string::npos) << pg;
    EXPECT_NE(sqlite.find("USER_NAME VARCHAR(50) COLLATE NOCASE NOT NULL"), std::string::npos) << sqlite;
    EXPECT_NE(pg.find("USER_NAME VARCHAR(50) COLLATE HD_NOCASE NOT NULL"), std::string::npos) << pg;
    EXPECT_EQ(config::find_table("NO_SUCH_TABLE"), nullptr);
}

}  // namespace
