// The call page's customer lists through the web host
// (qvCallCustomerLists.asp, host/customer_lists.cpp,
// calls/form/nv_call_customer_lists.cpp): one customer's rows as JSON for a
// technician who may log new calls, and plain refusals for everyone and
// every customer number else.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "config/schema/schema.h"
#include "host_test_util.h"
#include "test_db.h"

namespace {

using hdtest::Browser;
using hdtest::has;

// The empty subclass gives these tests a suite of their own; the macro at the end instantiates it
// over the fixture's parameters, so every test here runs once for each of them.
class HostCustomerLists : public hdtest::HostFixture {};

// The lists page is only read, by query string: the last test expects a POST to it to get 405.
constexpr const char* kLists = "/qvCallCustomerLists.asp";

TEST_P(HostCustomerLists, ATechnicianGetsTheCustomersRowsOnly) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    // Customer 1 of the seeded data has one serial, one contract and one warning row, so every
    // list below has something in it to compare.
    auto r = b.get(std::string(kLists) + "?cust_no=1");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    // The charset is part of the expected header, so a bare application/json would fail this
    // check.
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
    // The lists belong to one session and one customer, so the answer must not be kept by the
    // browser or any cache between.
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    // The page's script may read the host's own answers, nobody else's.
    EXPECT_TRUE(has(r->get_header_value("Content-Security-Policy"), "connect-src 'self'"));
    // parse throws on a body that is not JSON, which fails the test here rather than at a later
    // index.
    const nlohmann::json lists = nlohmann::json::parse(r->body);
    // Each row is an array of strings, numbers included: the expected value holds "1", not 1, so a
    // numeric column sent as a JSON number would not compare equal.
    EXPECT_EQ(lists["serials"], nlohmann::json({{"1", "1", "LJ4-1001"}}));
    ASSERT_EQ(lists["contracts"].size(), 1u);
    EXPECT_EQ(lists["contracts"][0][1], "Gold Support");
    // Six contract types for this customer, as the seeded data has them.
    EXPECT_EQ(lists["contract_types"].size(), 6u);
    EXPECT_EQ(lists["customers_to_warn"], nlohmann::json({{"1", "1", "2"}}));
    // A customer without a warning or contracts of his own kinds' products.
    auto other = b.get(std::string(kLists) + "?cust_no=3");
    ASSERT_TRUE(other);
    ASSERT_EQ(other->status, 200);
    const nlohmann::json third = nlohmann::json::parse(other->body);
    // The empty case is an empty JSON array, not null and not a missing key: the script reading it
    // can loop without a check.
    EXPECT_EQ(third["customers_to_warn"], nlohmann::json::array());
    EXPECT_EQ(third["contracts"][0][1], "Pay As You Go");
}

TEST_P(HostCustomerLists, OthersAndOtherCustomersAreRefused) {
    ASSERT_TRUE(start());
    Browser tech(host_->port()), customer(host_->port()), nobody(host_->port());
    ASSERT_EQ(tech.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(customer.logon("CUSTOMER", "cust-pw-1"), 303);
    // The case holds a reference to the Browser, so one table covers the technician, the customer
    // user and a browser with no session at all.
    struct Case {
        Browser& who;
        std::string query;
        const char* why;
    } cases[] = {
        {tech, "?cust_no=4", "a customer out of use, never offered on a new call"},
        {tech, "?cust_no=99", "no such customer"},
        {tech, "?cust_no=abc", "not a number"},
        {tech, "?cust_no=0", "no customer"},
        {tech, "?cust_no=-1", "the placeholder"},
        {tech, "?cust_no=", "empty"},
        {tech, "", "no customer number"},
        {tech, "?cust_no=99999999999", "out of range"},
        {tech, "?cust_no=1%20OR%201%3D1", "text after the number"},
        {tech, "?cust_no=1%0A2", "a line feed, which would add a field"},
        {tech, "?cust_no=01", "a leading zero: a key has one spelling"},
        {tech, "?cust_no=%2B1", "a plus sign"},
        {tech, "?cust_no=%201", "a blank before"},
        {tech, "?cust_no=1%0A", "a line end after"},
        {tech, "?cust_no=1e0", "an exponent"},
        {customer, "?cust_no=1", "a customer user, even for his own firm"},
        {nobody, "?cust_no=1", "no session"},
    };
    // Every refusal must look alike: 403, plain text, and none of customer 1's contract names in
    // the body, whatever the reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto r = c.who.get(kLists + c.query);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
        EXPECT_TRUE(has(r->get_header_value("Content-Type"), "text/plain")) << r->body;
        EXPECT_FALSE(has(r->body, "Gold Support")) << r->body;
    }
    // Read, never posted to.
    auto form = tech.get("/qvLogACall.asp");
    ASSERT_TRUE(form);
    // The post carries a valid token taken from the log-a-call form, so the 405 comes from the
    // method alone and not from a failed token check.
    auto posted = tech.post(kLists, {{"hd_csrf", Browser::token_of(form->body)}, {"cust_no", "1"}});
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);

    // A technician who may edit calls but not log new ones (position 102).
    std::string rights = config::technician_rights();
    rights[101] = '0';
    // The change is written straight into the profile with the technician already logged on; the
    // 403 below shows the right is read again on this request, with no new logon.
    db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + rights + "' WHERE PROFILE_NO = 1");
    auto refused = tech.get(std::string(kLists) + "?cust_no=1");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
}

HD_INSTANTIATE_DB_TEST(HostCustomerLists);

}  // namespace
