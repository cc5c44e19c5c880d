// The customer-product pages reached as the web host reaches them:
// components of the hdrecords library called with a logged-on user's
// argument string on a demo install, and saved with the context and browser
// part a browser would post.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_pages_test_util.h"

// See call_page_test.cpp: the sanitizer's TLS interception misreads a loaded
// library's block.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace pa = platform::automation;
using pa::Component;
using pa::Variant;
using platform::Value;
using namespace hdtest;

const char* const kHolding = "Pelto.nv_mnt_customer_products";
const char* const kList = "Pelto.nv_list_customer_products";

const char* const kNotOffered = "Please choose one of the values offered";

constexpr int kAdd = 44, kEdit = 45, kDelete = 46;

pa::Client& client() { return record_client(HD_TEST_LIB_HDRECORDS); }

// Demo holdings: customer 2 holds product 2 ("ProBook 15 Laptop") as
// PB-2001 and PB-2002; customer 1 holds products 1 and 3; product 5 is out
// of use.
class CustomerProducts : public RecordPagesTest {
protected:
    CustomerProducts() : RecordPagesTest(HD_TEST_LIB_HDRECORDS) {}

    // Posts the holding page's own context with a browser part.
    std::string post(const std::string& args, const std::string& page, const std::string& action,
                     const std::string& browser_part = "") {
        return RecordPagesTest::post(kHolding, args, page, action, browser_part);
    }

    // A column of one holding as text ("" for null); "(none)" without the row.
    std::string holding(long cust, long product, const std::string& serial, const std::string& column) {
        std::vector<Value> row{Value()};
        const platform::db::Param params[] = {platform::db::Param("c", Value(cust)),
                                              platform::db::Param("p", Value(product)),
                                              platform::db::Param("s", Value(serial))};
        const long n = trans().select_into("SELECT " + column +
                                               " FROM CUSTOMER_PRODUCTS WHERE CUST_NO = :c AND PRODUCT_NO = :p "
                                               "AND SERIAL_NO = :s",
                                           params, row);
        if (trans().sqlcode == 100 || n == 100) return "(none)";
        return row[0].to_text();
    }
    long holdings(long cust) {
        return number("SELECT COUNT(*) FROM CUSTOMER_PRODUCTS WHERE CUST_NO = " + std::to_string(cust));
    }
    // Gives customer cust product 2 under a serial number (URL-encoded) as TECH.
    void add_holding(long cust, const std::string& encoded_serial) {
        const std::string args = tech(std::to_string(cust));
        ASSERT_EQ(post(args, request(kHolding, args), "Update",
                       "products_description_0=2&serial_no_0=" + encoded_serial),
                  "SUCCESS");
    }
};

// The rights each page looks up sit at 40 + N of the profile's column mntN.
TEST(CustomerProductsComponent, RightsLookupByName) {
    const std::pair<const char*, int> cases[] = {{"ADDCUSTPRODUCT", 44},  {"EDITCUSTPRODUCT", 45},
                                                 {"DELETECUSTPRODUCT", 46}, {"EDITCUSTOMER", 42},
                                                 {"addcustproduct", 0},   {"", 0}};
    expect_access_indexes(client(), {kHolding, kList}, cases);
}

// A technician gives a customer one product under two serial numbers, with
// quotes and tags in one; the list links each line with its serial number,
// and the page of one serial number edits and deletes that one only.
TEST_P(CustomerProducts, TwoSerialNumbersOfOneProduct) {
    const std::string fresh = request(kHolding, tech("1"));
    ASSERT_EQ(fresh.rfind("\n", 0), 0u) << fresh.substr(0, 300);
    EXPECT_TRUE(has(fresh, "NEW"));
    EXPECT_TRUE(has(fresh, "CB_SUBMIT"));
    EXPECT_FALSE(has(fresh, "CB_DELETE"));
    EXPECT_TRUE(has(fresh, "Product Details - <")) << "a new holding names no product";
    EXPECT_TRUE(has(fresh, "(Please Select)"));
    EXPECT_TRUE(has(fresh, "(Product Default)"));

    const std::string quoted = "SN'<b>\"1";
    ASSERT_EQ(post(tech("1"), fresh, "Update",
                   "products_description_0=2&serial_no_0=SN%27%3Cb%3E%221&status_description_0=2"
                   "&expiry_date_0=2027-03-01%2009%3A30%3A00&cust_no_0=3&user_created_0=2"),
              "SUCCESS");
    add_holding(1, "SN-2");
    EXPECT_EQ(holding(1, 2, quoted, "STATUS_NO"), "2");
    EXPECT_TRUE(has(holding(1, 2, quoted, "EXPIRY_DATE"), "2027-03-01")) << holding(1, 2, quoted, "EXPIRY_DATE");
    EXPECT_EQ(holding(1, 2, quoted, "USER_CREATED"), std::to_string(kTech)) << "the session's user, not the post's";
    EXPECT_EQ(holding(1, 2, "SN-2", "STATUS_NO"), "") << "no status of its own";
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMER_PRODUCTS WHERE CUST_NO = 3 AND PRODUCT_NO = 2"), 0);

    // The list: each line links its own serial number; texts escaped.
    const std::string list = request(kList, tech("1"));
    EXPECT_TRUE(has(list, "Customer Products - Harbour Bakery Ltd")) << list.substr(0, 400);
    EXPECT_TRUE(has(list, "SN&#39;&lt;b&gt;&quot;1") || has(list, "SN'&lt;b&gt;&quot;1")) << list;
    EXPECT_FALSE(has(list, "SN'<b>"));
    EXPECT_TRUE(has(list, "serial_no=SN%27%3Cb%3E%221")) << list;
    EXPECT_TRUE(has(list, "serial_no=SN-2"));
    EXPECT_TRUE(has(list, "Under Warranty"));
    EXPECT_TRUE(has(list, "(Product Default)"));

    // Without a serial number the page holds both lines.
    const std::string both = request(kHolding, tech("1\n2"));
    EXPECT_TRUE(has(both, "SN-2"));
    EXPECT_TRUE(has(both, "SN&#39;&lt;b&gt;") || has(both, "SN'&lt;b&gt;") || has(both, "SN\\u0027\\u003cb"));

    // The page of SN-2 shows that line alone and edits it alone.
    const std::string sn2_args = tech("1\n2\nSN-2");
    const std::string sn2 = request(kHolding, sn2_args);
    EXPECT_TRUE(has(sn2, "Product Details - ProBook 15 Laptop")) << sn2.substr(0, 400);
    EXPECT_TRUE(has(sn2, "CB_DELETE"));
    EXPECT_FALSE(has(sn2, "SN\\u0027") || has(sn2, "SN&#39;") || has(sn2, "SN'&lt;")) << "the other line";
    EXPECT_TRUE(has(sn2, "confirm('Delete from your list of customer products?')")) << "the prompt names nothing";
    ASSERT_EQ(post(sn2_args, sn2, "Update", "notes_0=Edited&status_description_0=3"), "SUCCESS");
    EXPECT_EQ(holding(1, 2, "SN-2", "NOTES"), "Edited");
    EXPECT_EQ(holding(1, 2, "SN-2", "STATUS_NO"), "3");
    EXPECT_EQ(holding(1, 2, quoted, "NOTES"), "");
    EXPECT_EQ(holding(1, 2, quoted, "STATUS_NO"), "2");

    // The quoted line's page, reached by its serial number, deletes it alone.
    const std::string q_args = tech("1\n2\n" + quoted);
    const std::string q = request(kHolding, q_args);
    EXPECT_FALSE(has(q, "SN-2"));
    EXPECT_FALSE(has(q, "SN'<b>"));
    ASSERT_EQ(post(q_args, q, "deleterow"), "SUCCESS");
    EXPECT_EQ(holding(1, 2, quoted, "NOTES"), "(none)");
    EXPECT_EQ(holding(1, 2, "SN-2", "NOTES"), "Edited");

    // A holding's serial number can be changed on its page.
    ASSERT_EQ(post(sn2_args, request(kHolding, sn2_args), "Update", "serial_no_0=SN-3"), "SUCCESS");
    EXPECT_EQ(holding(1, 2, "SN-2", "NOTES"), "(none)");
    EXPECT_EQ(holding(1, 2, "SN-3", "NOTES"), "Edited");
}

// The actions posted are checked against the rights of the user who posts
// them, whatever the form offered; customer users get no page at all.
TEST_P(CustomerProducts, RightsPerPostedAction) {
    const std::string one = support("2\n2\nPB-2001");
    const std::string fresh_args = support("2");
    struct Case {
        const char* name;
        std::string rights;
        bool submit_new, submit_existing, delete_existing, add_link;
    };
    const Case cases[] = {
        {"add only", rights({kAdd}), true, false, false, true},
        {"edit only", rights({kEdit}), true, true, false, false},
        {"delete only", rights({kDelete}), false, false, true, false},
        {"none", rights({}), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support_rights(c.rights);
        const std::string fresh = request(kHolding, fresh_args);
        const std::string existing = request(kHolding, one);
        EXPECT_EQ(has(fresh, "CB_SUBMIT"), c.submit_new);
        EXPECT_EQ(has(existing, "CB_SUBMIT"), c.submit_existing);
        EXPECT_EQ(has(existing, "CB_DELETE"), c.delete_existing);
        EXPECT_EQ(has(request(kList, support("2")), "id=\"dwClient_t_newproduct\""), c.add_link);
        if (!c.submit_existing) {
            EXPECT_TRUE(has(post(one, existing, "Update", "notes_0=Taken"), kNoRights));
        }
        if (!c.delete_existing) {
            EXPECT_TRUE(has(post(one, existing, "deleterow"), kNoRights));
            EXPECT_TRUE(has(post(one, existing, "DeleteRow"), kNoRights));
        }
        if (!c.submit_new) {
            EXPECT_TRUE(has(post(fresh_args, fresh, "Update", "products_description_0=3"), kNoRights));
        }
        EXPECT_EQ(holding(2, 2, "PB-2001", "NOTES"), "");
        EXPECT_EQ(holding(2, 3, "", "NOTES"), "(none)");
    }

    // Add only: a new holding is saved; delete only: the read-only form deletes.
    support_rights(rights({kAdd}));
    EXPECT_EQ(post(fresh_args, request(kHolding, fresh_args), "Update", "products_description_0=3"), "SUCCESS");
    EXPECT_EQ(holding(2, 3, "", "USER_CREATED"), std::to_string(kSupport));
    support_rights(rights({kDelete}));
    EXPECT_EQ(post(one, request(kHolding, one), "deleterow"), "SUCCESS");
    EXPECT_EQ(holding(2, 2, "PB-2001", "NOTES"), "(none)");
    EXPECT_EQ(holding(2, 2, "PB-2002", "NOTES"), "") << "the other serial number stays";

    // A customer user is refused on every page, whatever the string holds.
    for (const auto& [progid, argstring] :
         {std::pair{kList, customer_user("1")}, std::pair{kHolding, customer_user("1")},
          std::pair{kHolding, customer_user("1\n1")}, std::pair{kHolding, customer_user("1\n1\nLJ4-1001")}}) {
        const std::string page = request(progid, argstring);
        EXPECT_TRUE(has(page, kNoRights)) << progid << ": " << page.substr(0, 300);
        EXPECT_FALSE(has(page, "CB_SUBMIT")) << progid;
    }
    EXPECT_TRUE(has(request(kHolding, customer_user("1"), "Update", "x|row=1&products_description_0=2"), kNoRights));
    EXPECT_EQ(holdings(1), 2);

    // A form of one customer's holding posted to another customer's page writes nothing.
    const std::string other = tech("1\n1");
    const std::string theirs = request(kHolding, tech("2\n2\nPB-2002"));
    EXPECT_NE(request(kHolding, other, "Update", hdtest::context_of(theirs) + "|row=1&notes_0=Moved"), "SUCCESS");
    EXPECT_EQ(holding(2, 2, "PB-2002", "NOTES"), "");
}

// The database's refusals are told in the words of tressd.ini's classes.
TEST_P(CustomerProducts, DuplicateAndRowChanged) {
    // A second holding of one product without a serial number.
    add_holding(3, "");
    const std::string dup =
        post(tech("3"), request(kHolding, tech("3")), "Update", "products_description_0=2");
    EXPECT_TRUE(has(dup, kExists)) << dup.substr(0, 600);
    EXPECT_TRUE(has(dup, "<P id=hd_refusal><B>")) << "the form again, as typed";
    EXPECT_EQ(number("SELECT COUNT(*) FROM CUSTOMER_PRODUCTS WHERE CUST_NO = 3 AND PRODUCT_NO = 2"), 1);

    // Two technicians edit one holding: the second save is refused.
    support_rights(rights({kEdit}));
    const std::string first = request(kHolding, tech("2\n2\nPB-2001"));
    const std::string second = request(kHolding, support("2\n2\nPB-2001"));
    ASSERT_EQ(post(tech("2\n2\nPB-2001"), first, "Update", "notes_0=First"), "SUCCESS");
    const std::string lost = post(support("2\n2\nPB-2001"), second, "Update", "notes_0=Second");
    EXPECT_TRUE(has(lost, kRowChanged)) << lost.substr(0, 600);
    EXPECT_EQ(holding(2, 2, "PB-2001", "NOTES"), "First");
    // The same form posted twice is refused the second time.
    EXPECT_TRUE(has(post(tech("2\n2\nPB-2001"), first, "Update", "notes_0=Again"), kRowChanged));
    EXPECT_EQ(holding(2, 2, "PB-2001", "NOTES"), "First");
    // A stale form's delete is refused too, and leads back to that holding.
    const std::string stale = post(tech("2\n2\nPB-2001"), first, "deleterow");
    EXPECT_TRUE(has(stale, kRowChanged)) << stale.substr(stale.size() > 600 ? stale.size() - 600 : 0);
    EXPECT_TRUE(has(stale, "qvMntCustomerProduct.asp?cust_no=2&amp;prod_no=2&amp;serial_no=PB-2001") ||
                has(stale, "qvMntCustomerProduct.asp?cust_no=2&prod_no=2&serial_no=PB-2001"));
    EXPECT_EQ(holding(2, 2, "PB-2001", "NOTES"), "First");
}

// A user who may only delete sees the read-only form; its delete acts on
// the holding as the form showed it: one saved by someone else since is
// refused with the row-changed text and stays.
TEST_P(CustomerProducts, AReadOnlyFormDeletesOnlyTheRowItShowed) {
    const std::string one = "2\n2\nPB-2001";
    support_rights(rights({kDelete}));
    const std::string shown = request(kHolding, support(one));
    ASSERT_TRUE(has(shown, "CB_DELETE")) << shown.substr(0, 300);
    ASSERT_FALSE(has(shown, "CB_SUBMIT"));
    ASSERT_EQ(post(tech(one), request(kHolding, tech(one)), "Update", "notes_0=Changed"), "SUCCESS");
    const std::string refused = post(support(one), shown, "deleterow");
    EXPECT_TRUE(has(refused, kRowChanged)) << refused.substr(refused.size() > 600 ? refused.size() - 600 : 0);
    EXPECT_EQ(holding(2, 2, "PB-2001", "NOTES"), "Changed");
    EXPECT_EQ(post(support(one), request(kHolding, support(one)), "deleterow"), "SUCCESS");
    EXPECT_EQ(holding(2, 2, "PB-2001", "NOTES"), "(none)");
    EXPECT_EQ(holding(2, 2, "PB-2002", "PRODUCT_NO"), "2");
}

// Sibling holdings share customer and product: the form of one serial
// number posted to the other's address changes and deletes neither, from
// the editable form or the read-only one; both still work at home.
TEST_P(CustomerProducts, AHoldingsFormWritesOnlyAtItsSerialNumber) {
    const std::string first = "2\n2\nPB-2001", second = "2\n2\nPB-2002";
    const std::string first_notes = holding(2, 2, "PB-2001", "NOTES"), second_notes = holding(2, 2, "PB-2002", "NOTES");
    const std::string refused = "The posted form belongs to another record.";
    for (const char* action : {"Update", "deleterow"}) {
        SCOPED_TRACE(action);
        const std::string answer = post(tech(second), request(kHolding, tech(first)), action, "notes_0=Moved");
        EXPECT_TRUE(has(answer, refused)) << answer.substr(0, 300);
        EXPECT_EQ(holding(2, 2, "PB-2001", "NOTES"), first_notes);
        EXPECT_EQ(holding(2, 2, "PB-2002", "NOTES"), second_notes);
    }
    support_rights(rights({kDelete}));
    const std::string read_only = post(support(second), request(kHolding, support(first)), "deleterow");
    EXPECT_TRUE(has(read_only, refused)) << read_only.substr(0, 300);
    EXPECT_EQ(holding(2, 2, "PB-2001", "PRODUCT_NO"), "2");
    EXPECT_EQ(holding(2, 2, "PB-2002", "PRODUCT_NO"), "2");

    EXPECT_EQ(post(tech(first), request(kHolding, tech(first)), "Update", "notes_0=Home"), "SUCCESS");
    EXPECT_EQ(holding(2, 2, "PB-2001", "NOTES"), "Home");
    EXPECT_EQ(post(support(second), request(kHolding, support(second)), "deleterow"), "SUCCESS");
    EXPECT_EQ(holding(2, 2, "PB-2002", "NOTES"), "(none)");
}

// A new holding's form belongs to the customer it was made for: posted to
// another customer's address it writes nothing, for either customer.
TEST_P(CustomerProducts, ANewHoldingFormWritesOnlyForItsCustomer) {
    const long before1 = holdings(1), before2 = holdings(2);
    const std::string form = request(kHolding, tech("1"));
    EXPECT_NE(post(tech("2"), form, "Update", "products_description_0=3&serial_no_0=MOVED"), "SUCCESS");
    EXPECT_EQ(holdings(1), before1);
    EXPECT_EQ(holdings(2), before2);
    EXPECT_EQ(post(tech("1"), form, "Update", "products_description_0=3&serial_no_0=KEPT"), "SUCCESS");
    EXPECT_EQ(holding(1, 3, "KEPT", "CUST_NO"), "1");
}

// Product and status take only codes the lists offered; a holding needs a
// product; an expiry date that is no date and a serial number wider than
// its column are refused, naming the field; nothing is written.
TEST_P(CustomerProducts, RefusedInput) {
    const std::string args = tech("2\n2\nPB-2002");
    struct Case {
        std::string part;
        const char* message;
    };
    const Case cases[] = {
        {"products_description_0=99", kNotOffered},
        {"products_description_0=5", kNotOffered},  // out of use
        {"products_description_0=abc", kNotOffered},
        {"status_description_0=99", kNotOffered},
        {"products_description_0=-1", "Please enter a value for &#39;Description&#39;"},
        // The field as the form labels it, never its column.
        {"expiry_date_0=not%20a%20date", "Invalid &#39;Warranty Expiry Date&#39;"},
        {"expiry_date_0=2027-02-30%2000%3A00%3A00", "Invalid &#39;Warranty Expiry Date&#39;"},
        {"serial_no_0=" + std::string(51, 's'), "&#39;Serial Number&#39; takes at most 50 characters."},
    };
    for (const Case& c : cases) {
        const std::string refused = post(args, request(kHolding, args), "Update", c.part + "&notes_0=W");
        EXPECT_NE(refused, "SUCCESS") << c.part;
        EXPECT_TRUE(has(refused, c.message)) << c.part << ": " << refused.substr(refused.size() > 600 ? refused.size() - 600 : 0);
        EXPECT_EQ(holding(2, 2, "PB-2002", "NOTES"), "") << c.part;
    }
    EXPECT_EQ(holding(2, 2, "PB-2002", "PRODUCT_NO"), "2");
    // A new holding without a product is refused too.
    const std::string none = post(tech("2"), request(kHolding, tech("2")), "Update", "serial_no_0=X");
    EXPECT_TRUE(has(none, "Please enter a value for")) << none.substr(0, 600);
    EXPECT_EQ(holdings(2), 3);

    // The placeholder of the status stores null.
    ASSERT_EQ(post(args, request(kHolding, args), "Update", "status_description_0=-1"), "SUCCESS");
    EXPECT_EQ(holding(2, 2, "PB-2002", "STATUS_NO"), "");
}

// The list: oldest first, the add link only with the right, even without rows.
TEST_P(CustomerProducts, ListWithAndWithoutRows) {
    const std::string list = request(kList, tech("2"));
    const size_t a = list.find("PB-2001"), b = list.find("PB-2002");
    ASSERT_NE(a, std::string::npos) << list.substr(0, 400);
    EXPECT_LT(a, b);
    EXPECT_TRUE(has(list, "qvMntCustomerProduct.asp?cust_no=2&amp;prod_no=2&amp;serial_no=PB-2001") ||
                has(list, "qvMntCustomerProduct.asp?cust_no=2&prod_no=2&serial_no=PB-2001"))
        << list;

    const std::string empty = request(kList, tech("987"));
    EXPECT_TRUE(has(empty, "Customer Products - <")) << "no customer, no name";
    EXPECT_TRUE(has(empty, "qvAddCustomerProduct.asp?cust_no=987"));
    EXPECT_EQ(request(kList, "2\n99\n1"), "SessionEnded");
    EXPECT_EQ(request(kHolding, "2\n2\nPB\nx\n99\n1"), "SessionEnded") << "six fields";
}

HD_INSTANTIATE_DB_TEST(CustomerProducts);

}  // namespace
