// The data generator (config/admin/admin_generate.h) on both databases: the same
// rows from the same seed, on either database; keys after the rows already
// there and counters moved past them; rows that hang together; nothing
// written when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/admin/admin_generate.h"
#include "config/password.h"
#include "config/schema/schema.h"
#include "config/schema/schema_call_sets.h"
#include "test_db.h"

namespace {

using platform::Value;
using platform::db::Transaction;

config::GenerateOptions small_set(uint64_t seed = 7) {
    config::GenerateOptions o;
    o.calls = 600;
    o.customers = 40;
    o.products = 15;
    o.technicians = 5;
    o.years = 2;
    o.seed = seed;
    o.today = platform::Date{2024, 3, 15};
    o.analyze = false;
    o.values_per_statement = 60;  // quick under the sanitizers
    return o;
}

double number(Transaction& t, const std::string& sql) {
    std::vector<Value> out;
    EXPECT_EQ(t.select_into(sql, {}, out), 0) << sql << "\n" << t.sqlerrtext;
    return out.empty() || out[0].is_null() ? -1 : out[0].num();
}

// Every row of the call tables and the reference tables in key order, as
// text: equal texts mean equal data.
std::string contents(Transaction& t) {
    const char* queries[] = {
        "SELECT * FROM LOGGED_CALLS ORDER BY CALL_NO",
        "SELECT * FROM ADDITIONAL_CALLS ORDER BY ADDITIONAL_CALL_NO",
        "SELECT * FROM CALL_ACTIVITY ORDER BY CALL_ACTIVITY_ID",
        "SELECT * FROM CUSTOMERS ORDER BY CUST_NO",
        "SELECT * FROM CONTACTS ORDER BY CUST_NO, CONTACT_NAME",
        "SELECT * FROM CUSTOMER_PRODUCTS ORDER BY CUST_NO, PRODUCT_NO, SERIAL_NO",
        "SELECT * FROM CUSTOMER_CONTRACTS ORDER BY CUSTOMER_CONTRACT_NO",
        "SELECT USER_ID, USER_NAME, USER_TYPE, PROFILE_NO, CUST_NO, CONTACT_NAME FROM USERS ORDER BY USER_ID",
        "SELECT * FROM PRODUCTS ORDER BY PRODUCT_NO",
        "SELECT * FROM CONTRACT_PRODUCTS ORDER BY CONTRACT_NO, PRODUCT_NO",
    };
    std::string out;
    for (const char* q : queries) {
        EXPECT_EQ(t.query(q, {}, {},
                          [&](const std::vector<Value>& row) {
                              for (const Value& v : row) out += v.to_text() + "|";
                              out += "\n";
                              return true;
                          }),
                  0)
            << q << "\n"
            << t.sqlerrtext;
    }
    return out;
}

class GenerateTest : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        ASSERT_TRUE(config::seed(trans(), &error)) << error;
    }
    config::GenerateCounts generate(const config::GenerateOptions& o) {
        config::GenerateCounts n;
        std::string error;
        EXPECT_TRUE(config::generate_data(trans(), o, n, &error)) << error;
        return n;
    }
    double count(const std::string& sql) { return number(trans(), sql); }
};

TEST_P(GenerateTest, FillsEveryKindOfRowWithTheAskedSpread) {
    const config::GenerateCounts n = generate(small_set());
    EXPECT_EQ(n.calls, 600);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS"), 600);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERS"), 40);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PRODUCTS"), 15);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ADDITIONAL_CALLS"), n.additional_calls);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALL_ACTIVITY"), n.activities);
    EXPECT_GT(n.additional_calls, 400);
    EXPECT_GT(n.activities, 400);
    EXPECT_GT(n.contacts, 40);
    EXPECT_GT(n.customer_products, 40);
    EXPECT_GT(n.customer_contracts, 20);
    // About a fifth open; published calls are closed ones.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0"), n.open);
    EXPECT_GT(n.open, 80);
    EXPECT_LT(n.open, 160);
    EXPECT_GT(n.published, 20);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS WHERE PUBLISH_TO_WEB = 1 AND CALL_CLOSED = 1"), n.published);
    EXPECT_GT(count("SELECT MIN(LENGTH(PROBLEM)) FROM LOGGED_CALLS WHERE PUBLISH_TO_WEB = 1"), 200);
    // Users of both kinds; customer users belong to a customer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE USER_TYPE = 1"), 5);
    EXPECT_GT(count("SELECT COUNT(*) FROM USERS WHERE USER_TYPE = 2 AND CUST_NO IS NOT NULL"), 5);
    // Calls are numbered in the order they were logged, up to the end of today.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS a, LOGGED_CALLS b WHERE b.CALL_NO = a.CALL_NO + 1 "
                    "AND b.DATE_LOGGED < a.DATE_LOGGED"),
              0);
    std::vector<Value> last;
    ASSERT_EQ(trans().select_into("SELECT MAX(DATE_LOGGED), MIN(DATE_LOGGED) FROM LOGGED_CALLS", {}, last), 0);
    EXPECT_LT(last[0].to_text(), "2024-03-16");
    EXPECT_GE(last[1].to_text(), "2022-03-16");
}

TEST_P(GenerateTest, RowsHangTogether) {
    generate(small_set());
    // Closed calls were closed by someone, after they were logged; open ones not.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS WHERE CALL_CLOSED = 1 AND (CLOSED_BY IS NULL OR "
                    "DATE_CLOSED < DATE_LOGGED OR SOLUTION IS NULL OR STATUS_NO <> 5)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS WHERE CALL_CLOSED = 0 AND (DATE_CLOSED IS NOT NULL OR "
                    "STATUS_NO = 5)"),
              0);
    // Further calls and activity fall within their call's life.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ADDITIONAL_CALLS a INNER JOIN LOGGED_CALLS c ON c.CALL_NO = a.CALL_NO "
                    "WHERE a.DATE_LOGGED < c.DATE_LOGGED OR (c.CALL_CLOSED = 1 AND a.DATE_LOGGED > c.DATE_CLOSED)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALL_ACTIVITY a LEFT OUTER JOIN LOGGED_CALLS c ON c.CALL_NO = a.CALL_NO "
                    "WHERE c.CALL_NO IS NULL OR a.ACTIVITY_DATE < c.DATE_LOGGED"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CALL_ACTIVITY a LEFT OUTER JOIN ADDITIONAL_CALLS f "
                    "ON f.ADDITIONAL_CALL_NO = a.ADDITIONAL_CALL_NO WHERE a.ADDITIONAL_CALL_NO IS NOT NULL AND "
                    "(f.CALL_NO IS NULL OR f.CALL_NO <> a.CALL_NO)"),
              0);
    // A call's contract is one of its customer's, current on the day it was logged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS c LEFT OUTER JOIN CUSTOMER_CONTRACTS k "
                    "ON k.CUSTOMER_CONTRACT_NO = c.CUSTOMER_CONTRACT_NO WHERE c.CUSTOMER_CONTRACT_NO IS NOT NULL AND "
                    "(k.CUST_NO IS NULL OR k.CUST_NO <> c.CUST_NO OR c.DATE_LOGGED < k.DATE_FROM)"),
              0);
    EXPECT_GT(count("SELECT COUNT(*) FROM LOGGED_CALLS WHERE CUSTOMER_CONTRACT_NO IS NOT NULL"), 100);
    // A serial number on a call is one the customer holds for that product.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS c WHERE c.SERIAL_NO IS NOT NULL AND NOT EXISTS (SELECT 1 "
                    "FROM CUSTOMER_PRODUCTS p WHERE p.CUST_NO = c.CUST_NO AND p.PRODUCT_NO = c.PRODUCT_NO AND "
                    "p.SERIAL_NO = c.SERIAL_NO)"),
              0);
    // Some customers hold current contracts, some have expired ones.
    EXPECT_GT(count("SELECT COUNT(*) FROM CUSTOMER_CONTRACTS WHERE DATE_TO >= '2024-03-15'"), 5);
    EXPECT_GT(count("SELECT COUNT(*) FROM CUSTOMER_CONTRACTS WHERE DATE_TO < '2024-03-15'"), 5);
    // The load ran without the triggers; the calls' change log's are back
    // as the install makes them (on PostgreSQL firing always), or no host
    // could keep its sets of calls.
    std::vector<Value> triggers;
    ASSERT_EQ(trans().select_into("SELECT " + config::call_changes_triggers_sql(trans().dialect(), true), {},
                                  triggers),
              0)
        << trans().sqlerrtext;
    EXPECT_FALSE(triggers.at(0).is_null());
}

// On top of the demo data: the keys follow the demo's, the demo rows stay,
// and the counters hand out keys after the generated ones.
TEST_P(GenerateTest, FollowsTheRowsThereAndMovesTheCounters) {
    std::string error;
    ASSERT_TRUE(config::load_demo(trans(), platform::now_local(), &error)) << error;
    const double demo_calls = count("SELECT COUNT(*) FROM LOGGED_CALLS");
    generate(small_set());
    generate(small_set(8));
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS"), demo_calls + 1200);
    EXPECT_EQ(count("SELECT MIN(CALL_NO) FROM LOGGED_CALLS WHERE CALL_NO > 30"), 31);
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE USER_NAME = 'TECH'"), 1);
    const struct {
        const char* table;
        const char* column;
        const char* max;
    } counters[] = {
        {"logged_calls", "call_no", "SELECT MAX(CALL_NO) FROM LOGGED_CALLS"},
        {"additional_calls", "additional_call_no", "SELECT MAX(ADDITIONAL_CALL_NO) FROM ADDITIONAL_CALLS"},
        {"call_activity", "call_activity_id", "SELECT MAX(CALL_ACTIVITY_ID) FROM CALL_ACTIVITY"},
        {"customers", "cust_no", "SELECT MAX(CUST_NO) FROM CUSTOMERS"},
        {"products", "product_no", "SELECT MAX(PRODUCT_NO) FROM PRODUCTS"},
    };
    for (const auto& c : counters)
        EXPECT_EQ(count(std::string("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = '") + c.table +
                        "' AND COLUMN_NAME = '" + c.column + "'"),
                  count(c.max))
            << c.table;
}

// Generated users log on by database password: with a password given each
// holds its own salted hash of it, else none (set one with hdadmin password).
TEST_P(GenerateTest, UsersLogOnByDatabasePassword) {
    std::string error;
    ASSERT_TRUE(config::load_demo(trans(), platform::now_local(), &error)) << error;
    const double demo_users = count("SELECT COUNT(*) FROM USERS");
    const double demo_calls = count("SELECT COUNT(*) FROM LOGGED_CALLS");
    config::GenerateOptions o = small_set();
    o.calls = 0;  // users for a load test on the demo's calls
    o.customers = 12;
    o.users_password = "load-test secret";
    generate(o);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOGGED_CALLS"), demo_calls);
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE LOGIN_TYPE IS NULL OR LOGIN_TYPE <> 0"), 0);
    std::vector<std::string> stored;
    ASSERT_EQ(trans().query("SELECT USER_PASSWORD FROM USERS WHERE USER_ID > " + std::to_string(long(demo_users)) +
                                " ORDER BY USER_ID",
                            {}, {},
                            [&](const std::vector<Value>& row) {
                                stored.push_back(row[0].is_null() ? "" : row[0].to_text());
                                return true;
                            }),
              0);
    ASSERT_GT(stored.size(), 5u);
    for (const std::string& s : stored) {
        EXPECT_TRUE(config::password_verify("load-test secret", s)) << s;
        EXPECT_EQ(std::count(stored.begin(), stored.end(), s), 1) << "each its own salt";
    }
    EXPECT_FALSE(config::password_verify("load-test", stored[0]));
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE USER_ID <= " + std::to_string(long(demo_users)) +
                    " AND USER_PASSWORD IS NOT NULL"),
              0)
        << "the demo users are left as they were";

    o.users_password.reset();
    o.seed = 9;
    generate(o);
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE USER_PASSWORD IS NULL"),
              count("SELECT COUNT(*) FROM USERS") - static_cast<double>(stored.size()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE LOGIN_TYPE IS NULL OR LOGIN_TYPE <> 0"), 0);
}

TEST_P(GenerateTest, FailsWholeAndSaysWhy) {
    // The name the generator gives its second technician is taken: it
    // fails after writing the products, which go too.
    db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (1, 'TECH3', 1)");
    config::GenerateCounts n;
    std::string error;
    EXPECT_FALSE(config::generate_data(trans(), small_set(), n, &error));
    EXPECT_NE(error.find("USERS"), std::string::npos) << error;
    EXPECT_EQ(count("SELECT COUNT(*) FROM PRODUCTS"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS"), 1);
    EXPECT_EQ(count("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = 'logged_calls'"), 0);

    config::GenerateOptions none = small_set();
    none.technicians = 0;
    EXPECT_FALSE(config::generate_data(trans(), none, n, &error));
    EXPECT_NE(error.find("technician"), std::string::npos) << error;

    db().exec("DELETE FROM USERS");
    config::GenerateOptions empty_password = small_set();
    empty_password.users_password = "";
    EXPECT_FALSE(config::generate_data(trans(), empty_password, n, &error));
    EXPECT_NE(error.find("password"), std::string::npos) << error;
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS"), 0);
}

TEST_P(GenerateTest, NeedsTheSeedRows) {
    db().exec("DELETE FROM NEXT_ID");
    config::GenerateCounts n;
    std::string error;
    EXPECT_FALSE(config::generate_data(trans(), small_set(), n, &error));
    EXPECT_NE(error.find("seed"), std::string::npos) << error;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERS"), 0);
}

HD_INSTANTIATE_DB_TEST(GenerateTest);

// The same seed gives the same rows on SQLite and on PostgreSQL; another
// seed gives other rows.
TEST(GenerateSeed, SameRowsOnEitherDatabase) {
    std::string data[3];
    const char* kinds[] = {"sqlite", "postgres", "sqlite"};
    for (int i = 0; i < 3; ++i) {
        hdtest::TestDatabase db(kinds[i]);
        std::string error;
        ASSERT_TRUE(config::create_schema(db.trans(), &error)) << error;
        ASSERT_TRUE(config::seed(db.trans(), &error)) << error;
        config::GenerateCounts n;
        ASSERT_TRUE(config::generate_data(db.trans(), small_set(i == 2 ? 8 : 7), n, &error)) << error;
        data[i] = contents(db.trans());
    }
    EXPECT_GT(data[0].size(), 100000u);
    EXPECT_TRUE(data[0] == data[1]) << "SQLite and PostgreSQL differ";
    EXPECT_FALSE(data[0] == data[2]) << "another seed gave the same rows";
}

}  // namespace
