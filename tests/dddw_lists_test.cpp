// The shared drop-down lists on both databases over the demo data: each
// list's rows in order with its placeholder, rows out of use left out, the
// placeholder only while the list's own table has rows, the texts a null
// argument shows, and the lists as children of a page form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "component_test_util.h"
#include "config/schema/schema.h"
#include "html_test_util.h"
#include "pagebase_util.h"
#include "platform/dw/datastore.h"
#include "platform/dw/definition/registry.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Param;

// Every shared list, spelled independently of the definitions.
const std::set<std::string> kLists = {
    "dddw_all_products",       "dddw_call_categories",  "dddw_call_priority",
    "dddw_call_status",        "dddw_call_types",       "dddw_customer",
    "dddw_customer_contracts", "dddw_customer_group",   "dddw_customer_product_status",
    "dddw_customer_products",  "dddw_customer_status",  "dddw_product",
    "dddw_products",           "dddw_serial_nos",       "dddw_sub_categories",
    "dddw_system_fields_dropdown_values", "dddw_users_with_null",
};

// Fixture shared by every test below and run once per database by HD_INSTANTIATE_DB_TEST; each
// test starts from the schema and seed rows only, and load_demo adds the demo data on top where a
// test needs it.
class DddwLists : public hdtest::DbTest {
protected:
    // The ASSERT stops the test before its body runs if the schema or seed fails, so no case runs
    // on a half-built database.
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::schema_and_seed(trans()));
    }
    // env_ is released before the base teardown runs, so a page built by a test is gone before
    // DbTest::TearDown does its part.
    void TearDown() override {
        env_.reset();
        DbTest::TearDown();
    }
    // Loads the demo data with the current local time as its clock; on failure the loader's error
    // text is printed with the assertion.
    void load_demo() {
        std::string error;
        ASSERT_TRUE(config::load_demo(trans(), platform::now_local(), &error)) << error;
    }

    // Retrieves list with args; each row as its shown expressions joined by
    // "|" (null shows as ""). Fails the test on a retrieval error.
    std::vector<std::string> rows(const std::string& list, std::vector<Param> args,
                                  const std::vector<std::string>& shown) {
        // A fresh DataStore per call keeps one case's dataobject, arguments and rows from leaking
        // into the next.
        platform::dw::DataStore ds;
        EXPECT_TRUE(ds.set_dataobject(list)) << list;
        // set_trans_object reports success as 1, which is why the result is compared with 1 rather
        // than tested as a boolean.
        EXPECT_EQ(ds.set_trans_object(&trans()), 1);
        // retrieve gives the row count, negative on an error; with n below zero the loop below
        // runs no times and an empty vector comes back beside the failed expectation.
        const long n = ds.retrieve(args);
        EXPECT_GE(n, 0) << list << ": " << trans().sqlerrtext;
        std::vector<std::string> out;
        // DataStore rows are numbered from 1, so r runs 1..n inclusive.
        for (long r = 1; r <= n; ++r) {
            std::string line;
            for (size_t i = 0; i < shown.size(); ++i) {
                Value v;
                std::string error;
                // Each shown entry is an expression evaluated on row r, so it can be a plain
                // column, a computed field or an expression such as IsNull(product_no).
                EXPECT_TRUE(ds.evaluate(shown[i], r, v, &error)) << list << " " << shown[i] << ": " << error;
                // The separator goes only before the second and later values, so three values give
                // "1|New|new.gif" and a single value gives just "1".
                line += (i ? "|" : "") + v.to_text();
            }
            out.push_back(line);
        }
        return out;
    }

    // Held by the fixture rather than a local so that TearDown controls when the page is
    // destroyed.
    std::unique_ptr<hdtest::PageInInstance> env_;
};

// One row-by-row check: the list to retrieve, the arguments in the list's declared order, the
// expressions joined into each row, and the exact rows expected.
struct ListCase {
    const char* list;
    std::vector<Param> args;
    std::vector<std::string> shown;     // data column, display column, icon
    std::vector<std::string> expected;  // rows in order
};

// Rows the demo data does not have: out of use, not assignable, icons, a
// customer product with its own status, serial numbers that repeat or are
// blank, a customer contract of an unknown contract.
void add_edge_rows(hdtest::TestDatabase& db) {
    // The 90 keys all carry OUT_OF_USE = 1 and must never appear in the expected rows; user 5 is
    // out of use and user 6 may not be assigned calls, so neither shows in dddw_users_with_null.
    // The second CUSTOMER_PRODUCTS row of customer 2 for product 1 must merge into one list row,
    // and the blank serial must be left out of dddw_serial_nos. Customer contract 5 points at
    // contract 77, which has no description, so it shows "5||77".
    for (const char* sql : {
             "INSERT INTO CALL_CATEGORIES (CALL_CATEGORY, DESCRIPTION, OUT_OF_USE) VALUES (90, 'Retired', 1)",
             "INSERT INTO SUB_CATEGORIES (SUB_CATEGORY_ID, DESCRIPTION, OUT_OF_USE) VALUES (90, 'Retired', 1)",
             "INSERT INTO CALL_STATUS (STATUS_NO, DESCRIPTION, ICON, OUT_OF_USE) VALUES (90, 'Retired', 'r.gif', 1)",
             "UPDATE CALL_STATUS SET ICON = 'new.gif' WHERE STATUS_NO = 1",
             "INSERT INTO CALL_PRIORITY (PRIORITY_NO, DESCRIPTION, OUT_OF_USE) VALUES (90, 'Retired', 1)",
             "INSERT INTO CUSTOMER_GROUPS (GROUP_NO, DESCRIPTION, OUT_OF_USE) VALUES (90, 'Retired', 1)",
             "INSERT INTO CUSTOMER_STATUS (STATUS_NO, DESCRIPTION, OUT_OF_USE) VALUES (90, 'Retired', 1)",
             "INSERT INTO PRODUCT_STATUS (STATUS_NO, DESCRIPTION, OUT_OF_USE) VALUES (90, 'Retired', 1)",
             "UPDATE PRODUCT_STATUS SET ICON = 'supported.gif' WHERE STATUS_NO = 1",
             "UPDATE PRODUCT_STATUS SET ICON = 'warranty.gif' WHERE STATUS_NO = 2",
             "UPDATE PRODUCT_STATUS SET ICON = 'eol.gif' WHERE STATUS_NO = 3",
             "UPDATE CUSTOMER_PRODUCTS SET STATUS_NO = 3 WHERE CUST_NO = 3 AND PRODUCT_NO = 4",
             "INSERT INTO CUSTOMER_PRODUCTS (CUST_NO, PRODUCT_NO, SERIAL_NO) VALUES (2, 1, 'LJ4-1001')",
             "INSERT INTO CUSTOMER_PRODUCTS (CUST_NO, PRODUCT_NO, SERIAL_NO) VALUES (1, 4, '   ')",
             "INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE, ALLOWED_ASSIGN_CALLS, OUT_OF_USE) "
             "VALUES (5, 'RETIRED', 1, 1, 1)",
             "INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE, ALLOWED_ASSIGN_CALLS, OUT_OF_USE) "
             "VALUES (6, 'NOASSIGN', 1, 0, 0)",
             "INSERT INTO CUSTOMER_CONTRACTS (CUSTOMER_CONTRACT_NO, CUST_NO, CONTRACT_NO) VALUES (5, 3, 77)",
         })
        db.exec(sql);
}

// Compares each list's whole result, order and count included, after the demo data and the edge
// rows are in place.
TEST_P(DddwLists, RowsPlaceholderAndOrderOverTheDemoData) {
    load_demo();
    add_edge_rows(db());
    // The placeholder row shows its argument text with data value -1, as in "-1|(Nothing)"; other
    // cases pass other texts to show the row follows the argument.
    const Value none("(Nothing)");
    // For dddw_customer_products the customer number comes first and the placeholder text second;
    // Value(99) is a customer with no holdings and Value() a null customer, both leaving only the
    // placeholder.
    const std::vector<ListCase> cases = {
        {"dddw_call_types", {none}, {"call_type", "cf_call_type"},
         // The placeholder sorts by its SQL text "(None)", whatever it shows.
         {"-1|(Nothing)", "4|Complaint", "1|Fault", "2|Question", "3|Request"}},
        {"dddw_call_categories", {none}, {"call_category", "cf_call_category"},
         {"-1|(Nothing)", "4|Accounts", "1|Hardware", "3|Network", "2|Software"}},
        {"dddw_sub_categories", {none}, {"sub_category", "cf_sub_category"},
         {"-1|(Nothing)", "6|Bug", "4|Installation", "9|Invoice", "2|Laptop", "5|Licence", "1|Printer",
          "3|Server", "8|VPN", "7|Wi-Fi"}},
        {"dddw_call_status", {none}, {"status_no", "cf_call_status", "cf_status_icon"},
         {"-1|(Nothing)|", "3|Awaiting Customer|", "5|Closed|", "2|In Progress|", "1|New|new.gif",
          "4|Resolved|"}},
        {"dddw_call_priority", {none}, {"priority_no", "cf_call_priority"},
         {"-1|(Nothing)", "3|High", "1|Low", "2|Normal", "4|Urgent"}},
        {"dddw_customer_group", {none}, {"group_no", "cf_cust_group"},
         {"-1|(Nothing)", "2|Manufacturing", "3|Public Sector", "1|Retail"}},
        {"dddw_customer_status", {none}, {"status_no", "cf_status"},
         {"-1|(Nothing)", "1|Active", "3|Former", "2|On Hold"}},
        {"dddw_customer_product_status", {Value("(Product Default)")}, {"status_no", "cf_customer_product_status"},
         {"-1|(Product Default)", "3|End of Life", "1|Supported", "2|Under Warranty"}},
        {"dddw_users_with_null", {Value("(Nobody)")}, {"user_id", "cf_user"},
         {"-1|(Nobody)", "2|SUPPORT", "1|TECH"}},
        {"dddw_customer", {Value("(Please Select)")}, {"cust_no", "cf_customer"},
         {"-1|(Please Select)", "1|Harbour Bakery Ltd", "2|Northfield Engineering", "3|Riverside Council"}},
        {"dddw_product", {none}, {"product_no", "cf_product"},
         {"-1|(Nothing)", "1|LaserJet 400 Printer", "3|Ledger Accounts Suite", "4|Office Router",
          "2|ProBook 15 Laptop"}},
        {"dddw_all_products", {Value("(Every)")}, {"product_no", "cf_product"},
         {"-1|(Every)", "1|LaserJet 400 Printer", "3|Ledger Accounts Suite", "4|Office Router",
          "2|ProBook 15 Laptop"}},
        // The placeholder's value is null: choosing it leaves the column null.
        {"dddw_products", {Value("(Every)")}, {"product_no", "cf_product", "IsNull(product_no)"},
         {"|(Every)|1", "1|LaserJet 400 Printer|0", "3|Ledger Accounts Suite|0", "4|Office Router|0",
          "2|ProBook 15 Laptop|0"}},
        // Two serial numbers of one product give one row; a holding without
        // a status shows its product's status icon, one with a status its own.
        {"dddw_customer_products", {Value(2), none}, {"product_no", "cf_product", "cf_product_status_icon"},
         {"-1|(Nothing)|", "1|LaserJet 400 Printer|supported.gif", "4|Office Router|supported.gif",
          "2|ProBook 15 Laptop|warranty.gif"}},
        {"dddw_customer_products", {Value(3), none}, {"product_no", "cf_product", "cf_product_status_icon"},
         {"-1|(Nothing)|", "1|LaserJet 400 Printer|supported.gif", "3|Ledger Accounts Suite|supported.gif",
          "4|Office Router|eol.gif"}},
        // No out-of-use filter: the customer still holds the retired product.
        {"dddw_customer_products", {Value(4), none}, {"product_no", "cf_product", "cf_product_status_icon"},
         {"-1|(Nothing)|", "5|Legacy Fax Server|eol.gif"}},
        {"dddw_customer_products", {Value(99), none}, {"product_no", "cf_product"}, {"-1|(Nothing)"}},
        {"dddw_customer_products", {Value(), none}, {"product_no", "cf_product"}, {"-1|(Nothing)"}},
        {"dddw_serial_nos", {none}, {"drop_down_serial_no", "cf_serial_no"},
         {"-1|(Nothing)", "LJ4-1001|LJ4-1001", "LJ4-3001|LJ4-3001", "PB-2001|PB-2001", "PB-2002|PB-2002",
          "RT-3001|RT-3001"}},
        // The placeholder's customer contract is null: it shows the SQL's
        // "(None)", never the page's text, and sorts first.
        {"dddw_customer_contracts", {none}, {"customer_contract_no", "cf_contracts", "contract_no"},
         {"|(None)|-1", "1|Gold Support|1", "2|Silver Support|2", "3|Pay As You Go|3", "4|Silver Support|2",
          "5||77"}},
        {"dddw_system_fields_dropdown_values", {Value("L"), Value(2)}, {"display_value", "sys_field_no"},
         {"Branch|2", "Head Office|2", "Warehouse|2"}},
        {"dddw_system_fields_dropdown_values", {Value("L"), Value(3)}, {"display_value"}, {}},
        {"dddw_system_fields_dropdown_values", {Value("C"), Value(2)}, {"display_value"}, {}},
    };
    // Vector equality makes any missing, extra or reordered row fail, and the list name is printed
    // to tell the cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(rows(c.list, c.args, c.shown), c.expected) << c.list;
}

// Keys of any size an INTEGER key column holds come back whole (a cast to
// four digits overflowed on PostgreSQL from 10,000 on).
TEST_P(DddwLists, WideKeysComeBackWhole) {
    // Only the demo data is loaded; the wide keys below sit beside its rows.
    load_demo();
    // 2000000000 is below 2147483647, the largest value a 32-bit INTEGER holds, and 12345 is past
    // four digits, so both test keys wider than the demo's.
    for (const char* sql : {
             "INSERT INTO PRODUCTS (PRODUCT_NO, DESCRIPTION, OUT_OF_USE) VALUES (12345, 'Wide Product', 0)",
             "INSERT INTO PRODUCTS (PRODUCT_NO, DESCRIPTION, OUT_OF_USE) VALUES (2000000000, 'Widest Product', 0)",
             "INSERT INTO CUSTOMER_PRODUCTS (CUST_NO, PRODUCT_NO, SERIAL_NO) VALUES (2, 12345, 'W-1')",
             "INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME) VALUES (2000000000, 'Wide Customer')",
             "INSERT INTO CALL_TYPES (CALL_TYPE, DESCRIPTION) VALUES (2000000000, 'Wide')",
             "INSERT INTO CALL_CATEGORIES (CALL_CATEGORY, DESCRIPTION) VALUES (2000000000, 'Wide')",
             "INSERT INTO SUB_CATEGORIES (SUB_CATEGORY_ID, DESCRIPTION) VALUES (2000000000, 'Wide')",
             "INSERT INTO CALL_STATUS (STATUS_NO, DESCRIPTION) VALUES (2000000000, 'Wide')",
             "INSERT INTO CALL_PRIORITY (PRIORITY_NO, DESCRIPTION) VALUES (2000000000, 'Wide')",
             "INSERT INTO CUSTOMER_GROUPS (GROUP_NO, DESCRIPTION) VALUES (2000000000, 'Wide')",
             "INSERT INTO CUSTOMER_STATUS (STATUS_NO, DESCRIPTION) VALUES (2000000000, 'Wide')",
             "INSERT INTO PRODUCT_STATUS (STATUS_NO, DESCRIPTION) VALUES (2000000000, 'Wide')",
         })
        db().exec(sql);
    const Value none("(Nothing)");
    // Only the wide rows are named here; the placeholder and the demo rows are not checked.
    const std::vector<ListCase> cases = {
        {"dddw_product", {none}, {"product_no", "cf_product"}, {"12345|Wide Product", "2000000000|Widest Product"}},
        {"dddw_all_products", {none}, {"product_no", "cf_product"},
         {"12345|Wide Product", "2000000000|Widest Product"}},
        {"dddw_products", {none}, {"product_no", "cf_product"}, {"12345|Wide Product", "2000000000|Widest Product"}},
        {"dddw_customer_products", {Value(2), none}, {"product_no", "cf_product"}, {"12345|Wide Product"}},
        {"dddw_customer", {none}, {"cust_no", "cf_customer"}, {"2000000000|Wide Customer"}},
        {"dddw_call_types", {none}, {"call_type", "cf_call_type"}, {"2000000000|Wide"}},
        {"dddw_call_categories", {none}, {"call_category", "cf_call_category"}, {"2000000000|Wide"}},
        {"dddw_sub_categories", {none}, {"sub_category", "cf_sub_category"}, {"2000000000|Wide"}},
        {"dddw_call_status", {none}, {"status_no", "cf_call_status"}, {"2000000000|Wide"}},
        {"dddw_call_priority", {none}, {"priority_no", "cf_call_priority"}, {"2000000000|Wide"}},
        {"dddw_customer_group", {none}, {"group_no", "cf_cust_group"}, {"2000000000|Wide"}},
        {"dddw_customer_status", {none}, {"status_no", "cf_status"}, {"2000000000|Wide"}},
        {"dddw_customer_product_status", {none}, {"status_no", "cf_customer_product_status"}, {"2000000000|Wide"}},
    };
    // Each expected row is looked for with std::find, so the other rows in the list and their
    // order do not matter for this test.
    for (const auto& c : cases) {
        const std::vector<std::string> got = rows(c.list, c.args, c.shown);
        for (const std::string& row : c.expected)
            EXPECT_NE(std::find(got.begin(), got.end(), row), got.end()) << c.list << " lacks " << row;
    }
}

// With a null argument the placeholder row's display shows either a fixed text chosen by the list
// or the null itself as an empty text.
TEST_P(DddwLists, ANullTextShowsTheFixedTextWhereTheListAllowsIt) {
    load_demo();
    const struct {
        const char* list;
        const char* display;
        const char* shown;
    } cases[] = {
        {"dddw_call_status", "cf_call_status", "(None)"},
        {"dddw_call_priority", "cf_call_priority", "(None)"},
        {"dddw_users_with_null", "cf_user", "(Not Assigned)"},
        {"dddw_customer", "cf_customer", "Please Select"},
        {"dddw_serial_nos", "cf_serial_no", "-1"},
        // Lists without the null test show the null argument: an empty text.
        {"dddw_call_types", "cf_call_type", ""},
        {"dddw_product", "cf_product", ""},
    };
    // The demo data is loaded, so every list has rows and a placeholder to inspect.
    for (const auto& c : cases) {
        // Value() is null, and only the display expression is joined, so each result line is just
        // the shown text.
        const auto got = rows(c.list, {Value()}, {c.display});
        // ASSERT stops this test before front() could be called on an empty vector.
        ASSERT_FALSE(got.empty()) << c.list;
        // The placeholder is expected as the first row, as it sorts first in the row-by-row test.
        EXPECT_EQ(got.front(), c.shown) << c.list;
    }
}

// The placeholder comes from the list's own table (the products for a
// customer's products): with no row there the list is empty; with rows
// that are all left out, only the placeholder remains.
TEST_P(DddwLists, ThePlaceholderNeedsARowInTheListsOwnTable) {
    // No load_demo here, so only the seed from SetUp is present; the first loop expects each of
    // these lists to give no rows at all, the placeholder included.
    const struct {
        const char* list;
        std::vector<Param> args;
        const char* data;
    } cases[] = {
        {"dddw_call_types", {Value("x")}, "call_type"},
        {"dddw_call_categories", {Value("x")}, "call_category"},
        {"dddw_sub_categories", {Value("x")}, "sub_category"},
        {"dddw_call_status", {Value("x")}, "status_no"},
        {"dddw_call_priority", {Value("x")}, "priority_no"},
        {"dddw_customer_group", {Value("x")}, "group_no"},
        {"dddw_customer_status", {Value("x")}, "status_no"},
        {"dddw_customer_product_status", {Value("x")}, "status_no"},
        {"dddw_users_with_null", {Value("x")}, "user_id"},
        {"dddw_customer", {Value("x")}, "cust_no"},
        {"dddw_product", {Value("x")}, "product_no"},
        {"dddw_all_products", {Value("x")}, "product_no"},
        {"dddw_products", {Value("x")}, "product_no"},
        {"dddw_customer_products", {Value(2), Value("x")}, "product_no"},
        {"dddw_serial_nos", {Value("x")}, "drop_down_serial_no"},
    };
    // Only the data column is joined, which is enough to tell the placeholder row from an empty
    // result.
    for (const auto& c : cases) EXPECT_TRUE(rows(c.list, c.args, {c.data}).empty()) << c.list;
    // Customer contracts are checked empty only here and are not part of the second loop, so their
    // placeholder on a table full of left-out rows is not tested.
    EXPECT_TRUE(rows("dddw_customer_contracts", {Value("x")}, {"contract_no"}).empty());

    // One row per list's table, each of a kind the list leaves out: OUT_OF_USE = 1, a user of type
    // 2, a customer out of use, a product out of use, and a customer product held by customer 1
    // with an empty serial number, while the case asks for customer 2.
    for (const char* sql : {
             "INSERT INTO CALL_TYPES (CALL_TYPE, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO CALL_CATEGORIES (CALL_CATEGORY, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO SUB_CATEGORIES (SUB_CATEGORY_ID, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO CALL_STATUS (STATUS_NO, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO CALL_PRIORITY (PRIORITY_NO, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO CUSTOMER_GROUPS (GROUP_NO, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO CUSTOMER_STATUS (STATUS_NO, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO PRODUCT_STATUS (STATUS_NO, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE, ALLOWED_ASSIGN_CALLS) VALUES (1, 'CUST', 2, 1)",
             "INSERT INTO CUSTOMERS (CUST_NO, CUST_NAME, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO PRODUCTS (PRODUCT_NO, DESCRIPTION, OUT_OF_USE) VALUES (1, 'Old', 1)",
             "INSERT INTO CUSTOMER_PRODUCTS (CUST_NO, PRODUCT_NO, SERIAL_NO) VALUES (1, 1, '')",
         })
        db().exec(sql);
    // Rows that are all left out (out of use, a customer, held by another
    // customer, without a serial number): only the placeholder remains.
    for (const auto& c : cases) {
        // dddw_products has a null placeholder value, which shows as "" (as in "|(Every)|1"
        // above); every other list's placeholder value is -1.
        const std::string placeholder = std::string(c.list) == "dddw_products" ? "" : "-1";
        // Exactly one row must remain, so a left-out row that slipped through would add a second
        // line and fail.
        EXPECT_EQ(rows(c.list, c.args, {c.data}), std::vector<std::string>{placeholder}) << c.list;
    }
}

// Every list is registered, parses, and its statement, sort and computed
// fields run on this database with arguments of its declared types.
TEST_P(DddwLists, EveryListParsesAndRunsWithItsArguments) {
    // The registry is scanned for names starting with "dddw_"; rfind with position 0 only matches
    // at the start, so it is a prefix test.
    std::set<std::string> found;
    for (const std::string& name : platform::dw::registered_definition_names())
        if (name.rfind("dddw_", 0) == 0) found.insert(name);
    // Set equality fails both for a registered list missing from kLists and for a name in kLists
    // that is not registered.
    EXPECT_EQ(found, kLists);
    load_demo();
    for (const std::string& name : kLists) {
        std::string error;
        const platform::dw::Definition* def = platform::dw::find_definition(name, &error);
        ASSERT_NE(def, nullptr) << name << ": " << error;
        // What Describe("datawindow.syntax") gives a page reads back equal.
        const auto again = platform::dw::parse_definition(platform::dw::write_definition(*def), error);
        ASSERT_NE(again, nullptr) << name << ": " << error;
        EXPECT_TRUE(*again == *def) << name;
        std::vector<Param> args;
        // Number arguments get 2 and all others "L"; these match the demo rows that make
        // dddw_customer_products and dddw_system_fields_dropdown_values return rows, as the
        // row-by-row test shows.
        for (const auto& a : def->arguments) args.push_back(a.type == "number" ? Value(2) : Value("L"));
        platform::dw::DataStore ds;
        ASSERT_TRUE(ds.set_dataobject(name));
        ASSERT_EQ(ds.set_trans_object(&trans()), 1);
        // At least one row is required, since the computed fields below are evaluated on row 1.
        ASSERT_GT(ds.retrieve(args), 0) << name << ": " << trans().sqlerrtext;
        // The sort and every computed field evaluate on the rows.
        EXPECT_EQ(ds.sort(), 1) << name;
        // Only Compute objects are evaluated; each one's expression property is evaluated on row 1
        // of the retrieved rows.
        for (const auto& obj : def->objects) {
            if (obj.kind != platform::dw::ObjectKind::Compute) continue;
            Value v;
            EXPECT_TRUE(ds.evaluate(obj.props.at("expression").value, 1, v, &error)) << name << ": " << error;
        }
    }
}

// A page fills its form's drop-down columns from its argument string; the
// options carry the data column and show the display column.
TEST_P(DddwLists, APageFillsItsDropDownColumns) {
    load_demo();
    hdtest::use_private_secret();
    // Kept in env_ so TearDown destroys the page before the database goes.
    env_ = std::make_unique<hdtest::PageInInstance>();
    auto& p = *env_->page;
    // Both calls report success as 1; the form must be set before the transaction so the drop-down
    // columns exist to fill.
    ASSERT_EQ(p.setdwobjectex("t_dd_call_form"), 1);
    ASSERT_EQ(p.settrans("ODBC", db().dbparm(), "", "", "", "", ""), 1);
    // The returned count includes the placeholder: five here is "(Nothing)" plus the four call
    // types seen in the row-by-row test.
    EXPECT_EQ(p.of_populatedddw("call_type", "(Nothing)"), 5);
    // The argument string is split at the newline into the list's arguments in order: customer 2,
    // then the placeholder text.
    EXPECT_EQ(p.of_populatedddw("product_no", "2\n(Nothing)"), 3);
    EXPECT_EQ(p.of_populatedddw("serial_no", "(Nothing)"), 6);
    // A text where the customer number belongs leaves only the placeholder, so the count is 1.
    EXPECT_EQ(p.of_populatedddw("product_no", "not a number\n(Nothing)"), 1) << "no such customer: placeholder";
    // The HTML is generated after all four fills, so the last fill of product_no is what its
    // options reflect.
    const std::string html = p.generate();
    // Each option's value is the data column and its text the display column; two of them must
    // also carry selected.
    for (const char* option : {"<option value=\"-1\">(Nothing)</option>", "<option value=\"4\">Complaint</option>",
                               "<option value=\"2\" selected>Question</option>",
                               "<option value=\"PB-2001\" selected>PB-2001</option>"})
        EXPECT_NE(html.find(option), std::string::npos) << option << "\n" << html;
}

// Registers every TEST_P above once per database parameter.
HD_INSTANTIATE_DB_TEST(DddwLists);

}  // namespace
