// Only what a user may see reaches the browser: every page kind, as each
// user type that may open it, on a demo install whose rows carry a marker
// text in each column worth keeping back. A marker may appear in an answer
// only where the page draws its column for that user; every other marker
// must be absent from the whole answer (form, client rows, scripts, links).
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "component_test_util.h"
#include "config/admin/admin_install.h"
#include "html_test_util.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "test_db.h"

// See call_page_test.cpp: the sanitizer's TLS interception misreads a loaded
// library's block.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace pa = platform::automation;

pa::Client& client() {
    static hdtest::TempFolder dir;
    static pa::Client* c = [] {
        hdtest::use_private_secret();
        auto* cl = new pa::Client(dir.file("registry.tsv"));
        for (const char* lib : {HD_TEST_LIB_HDCALLS, HD_TEST_LIB_HDRECORDS, HD_TEST_LIB_HDFRAME, HD_TEST_LIB_HDINFO})
            EXPECT_EQ(cl->register_library(lib), 0) << cl->last_error();
        return cl;
    }();
    return *c;
}

// Demo users (config/schema/schema_demo.h) and their connections in this suite.
constexpr int kTech = 1, kCustomer = 3, kNorthfield = 4;
constexpr int kTechConn = 30, kCustomerConn = 31, kNorthfieldConn = 32;

// The markers, each the whole value of one column in every row of its
// table (or in the rows `where` picks).
struct Marker {
    const char* table;
    const char* column;
    const char* text;
    const char* where = "";
};
constexpr Marker kMarkers[] = {
    {"LOGGED_CALLS", "PROBLEM", "zqProblem"},
    {"LOGGED_CALLS", "SOLUTION", "zqSolution"},
    {"LOGGED_CALLS", "CALL_DESCRIPTION", "zqDescription"},
    {"LOGGED_CALLS", "SERIAL_NO", "zqCallSerial"},
    {"LOGGED_CALLS", "CALL_DURATION", "987654"},
    {"LOGGED_CALLS", "TOTAL_DURATION", "876543"},
    {"ADDITIONAL_CALLS", "COMMENTS", "zqFurther"},
    {"CALL_ACTIVITY", "ACTIVITY_COMMENT", "zqActivity"},
    {"CONTRACTS", "DESCRIPTION", "zqContract"},
    {"CUSTOMER_CONTRACTS", "NOTES", "zqContractNotes"},
    {"CUSTOMERS", "ADDRESS_1", "zqAddress1"},
    {"CUSTOMERS", "ADDRESS_2", "zqAddress2"},
    {"CUSTOMERS", "ADDRESS_3", "zqAddress3"},
    {"CUSTOMERS", "WEBSITE", "zqWebsite"},
    {"CUSTOMERS", "FAX_NO", "zqCustomerFax"},
    {"CUSTOMERS", "NOTES", "zqCustomerNotes"},
    {"CONTACTS", "CONTACT_TITLE", "zqContactTitle"},
    {"CONTACTS", "FAX_NO", "zqContactFax"},
    {"CONTACTS", "MOBILE_NO", "zqContactMobile"},
    {"CONTACTS", "PHONE_NO", "zqContactPhone"},
    {"PRODUCTS", "NOTES", "zqProductNotes"},
    {"PRODUCTS", "PRODUCT_REF", "zqProductRef"},
    {"CUSTOMER_PRODUCTS", "NOTES", "zqHoldingNotes"},
    {"USERS", "USER_FULLNAME", "zqFullName"},
    {"USERS", "USER_EMAIL", "zqUserEmail"},
    {"USERS", "USER_NAME", "zqSupportName", "USER_ID = 2"},
    {"CUSTOMERS", "CUST_NAME", "zqNorthfield", "CUST_NO = 2"},
    {"SYS_FIELDS_VALUES", "VALUE_1", "zqFieldValue"},
};

// One page as one user: the markers its drawn controls show him.
struct Case {
    const char* what;
    const char* progid;
    std::string args;
    std::set<std::string> shown;
};

std::string lines(std::initializer_list<std::string> fields) {
    std::string out;
    for (const std::string& f : fields) out += f + "\n";
    out.pop_back();
    return out;
}
std::string n(long v) { return std::to_string(v); }

// Where the marker stands as a value of its own (not inside a longer word
// or number, such as a sum that starts with its digits); npos when nowhere.
size_t find_marker(const std::string& page, const std::string& marker) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        const size_t end = at + marker.size();
        if ((at == 0 || !word(page[at - 1])) && (end == page.size() || !word(page[end]))) return at;
    }
    return std::string::npos;
}

class HiddenFields : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        client();
        ASSERT_TRUE(hdtest::demo_database(trans()));
        const std::string now = hdtest::local_now();
        for (auto [id, name, type] : {std::tuple{kTechConn, "TECH", 1}, std::tuple{kCustomerConn, "CUSTOMER", 2},
                                      std::tuple{kNorthfieldConn, "NORTHFIELD", 2}})
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION) VALUES (" +
                      n(id) + ", '" + name + "', " + n(type) + ", '" + now + "', 1)");
        for (const Marker& m : kMarkers)
            db().exec(std::string("UPDATE ") + m.table + " SET " + m.column + " = '" + m.text + "'" +
                      (*m.where ? std::string(" WHERE ") + m.where : ""));
        registry_.install_dir(dir_.path());
        hdtest::write_tressa(dir_, db().dbparm());
        hdtest::write_text(dir_.file("tressd.ini"), config::tressd_ini_text());
    }

    std::string request(const Case& c) {
        pa::Component page;
        EXPECT_EQ(client().create(c.progid, page), 0) << client().last_error();
        std::vector<pa::Variant> in = {pa::Variant("dwClient"), pa::Variant(c.args), pa::Variant("Mozilla/5.0"),
                                       pa::Variant("qvPage.asp"), pa::Variant(""), pa::Variant(""),
                                       pa::Variant("")};
        pa::Variant result;
        const int32_t rc = page.call("onetripex", in, &result);
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }

    // Every marker the case does not show is absent; those it shows are
    // there (so the fixture reaches the page).
    void walk(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string page = request(c);
            EXPECT_GT(page.size(), 200u) << page;
            for (const Marker& m : kMarkers) {
                const size_t at = find_marker(page, m.text);
                if (c.shown.count(m.text)) {
                    EXPECT_NE(at, std::string::npos) << m.text << " is drawn";
                } else {
                    EXPECT_EQ(at, std::string::npos)
                        << m.text << " reached the browser: ..." << page.substr(at < 200 ? 0 : at - 200, 300);
                }
            }
        }
    }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
};

// A user's fields of the argument strings (host/pages.cpp): his customer,
// "user\nconnection" and "connection\nuser".
struct User {
    int cust;
    std::string who, cu;
};
User user(int id, int conn, int cust) { return {cust, n(id) + "\n" + n(conn), n(conn) + "\n" + n(id)}; }
const User kTechUser = user(kTech, kTechConn, 0);
const User kCustomerUser = user(kCustomer, kCustomerConn, 1);
const User kNorthfieldUser = user(kNorthfield, kNorthfieldConn, 2);

std::string call_form(const User& u, const std::string& call) {
    return n(u.cust) + "\n" + u.who + (call.empty() ? "" : "\n" + call) + "\n0";
}
std::string call_view(const User& u, long call, bool confirm) {
    return n(call) + "\n" + u.who + "\n" +
           (confirm ? "d_view_call_confirmation" : "d_view_weblogged_call_header_info") + "\n0";
}

// Demo calls: 18 open, the bakery's (customer 1), logged by CUSTOMER, with
// further calls 11 (CUSTOMER's own, a web entry) and 12 (a technician's)
// and activity 12; 6 closed, the bakery's, not published; 3 closed and
// published, the bakery's; 16 open, Northfield's (customer 2). NORTHFIELD
// opens open calls only: call 3's header shows him nothing.
TEST_P(HiddenFields, CallPages) {
    const char* form = "Pelto.nv_logged_calls";
    const char* view = "Pelto.nv_call_details";
    walk({
        // The customers and users lists come from their shared address.
        {"technician, new call", form, call_form(kTechUser, ""), {}},
        {"technician, call 18", form, call_form(kTechUser, "18"),
         {"zqProblem", "zqSolution", "zqDescription", "zqCallSerial", "zqContract", "zqSupportName"}},
        {"customer, new call", form, call_form(kCustomerUser, ""), {}},
        {"customer, call 18", form, call_form(kCustomerUser, "18"), {"zqProblem", "zqDescription"}},
        {"technician views call 6", view, call_view(kTechUser, 6, false),
         {"zqProblem", "zqSolution", "zqDescription", "zqCallSerial", "zqContract", "zqSupportName"}},
        {"customer views call 6", view, call_view(kCustomerUser, 6, false),
         {"zqProblem", "zqSolution", "zqDescription", "zqSupportName"}},
        {"customer views call 18", view, call_view(kCustomerUser, 18, false),
         {"zqProblem", "zqSolution", "zqDescription", "zqSupportName"}},
        {"customer confirms call 18", view, call_view(kCustomerUser, 18, true), {"zqProblem", "zqDescription"}},
        {"customer confirms call 3", view, call_view(kCustomerUser, 3, true), {"zqProblem", "zqDescription"}},
        {"another firm views published call 3", view, call_view(kNorthfieldUser, 3, false), {}},
        {"another firm confirms published call 3", view, call_view(kNorthfieldUser, 3, true),
         {"zqProblem", "zqDescription"}},
        {"northfield views call 16", view, call_view(kNorthfieldUser, 16, false),
         {"zqProblem", "zqSolution", "zqDescription"}},
    });
}

TEST_P(HiddenFields, FurtherCallAndActivityPages) {
    const char* list = "Pelto.nv_view_additional_calls";
    const char* details = "Pelto.nv_additional_call_details";
    const char* form = "Pelto.nv_mnt_additional_call";
    const char* activity = "Pelto.nv_call_activity";
    const std::string cancel = "qvEditACall.asp?call_no=18";
    walk({
        {"technician lists further calls of 18", list, lines({"18", kTechUser.cu, "0"}),
         {"zqFurther", "zqSupportName"}},
        {"customer lists further calls of 18", list, lines({"18", kCustomerUser.cu, "0"}),
         {"zqFurther", "zqSupportName"}},
        {"technician views further call 12", details, lines({"12", kTechUser.who, "0"}),
         {"zqFurther", "zqSupportName"}},
        {"customer views further call 11", details, lines({"11", kCustomerUser.who, "0"}), {"zqFurther"}},
        {"technician adds a further call", form, lines({"18", kTechUser.cu, "0"}), {"zqSupportName"}},
        {"technician edits further call 12", form, lines({"18", "12", kTechUser.cu, "0"}),
         {"zqFurther", "zqSupportName"}},
        {"customer adds a further call", form, lines({"18", kCustomerUser.cu, "0"}), {}},
        {"technician, new activity", activity, lines({"0", "18", "0", kTechUser.who, "0", cancel}), {"zqFullName"}},
        {"technician, activity 12", activity, lines({"12", "18", "11", kTechUser.who, "0", cancel}),
         {"zqActivity", "zqFullName"}},
    });
}

TEST_P(HiddenFields, ListsHomeAndKnowledgeBase) {
    const char* all = "Pelto.nv_view_all_calls";
    const char* open = "Pelto.nv_opened_calls";
    const char* kb = "Pelto.nv_kb_results";
    const char* home = "Pelto.nv_user_info_page";
    // The search panel's user lists come from their own address
    // (qvSearchLists.asp), so the list pages draw no user names.
    walk({
        {"technician, all calls", all, lines({kTechUser.who, "0"}), {"zqDescription", "zqNorthfield"}},
        {"technician, open calls", open, lines({kTechUser.who, "0"}), {"zqDescription", "zqNorthfield"}},
        {"customer, all calls", all, lines({kCustomerUser.who, "0"}), {"zqDescription"}},
        {"customer, open calls", open, lines({kCustomerUser.who, "0"}), {"zqDescription"}},
        {"northfield, all calls", all, lines({kNorthfieldUser.who, "0"}), {"zqDescription"}},
        {"technician, knowledge base", kb, lines({"zqproblem", "", "1", "1", "0", kTechUser.cu, "0"}),
         {"zqDescription"}},
        {"customer, knowledge base", kb, lines({"zqproblem", "", "1", "1", "1", kCustomerUser.cu, "0"}),
         {"zqDescription"}},
        {"technician, home", home, kTechUser.who, {"zqFullName"}},
        {"customer, home", home, kCustomerUser.who, {"zqContract"}},
        {"northfield, home", home, kNorthfieldUser.who, {"zqContract", "zqNorthfield"}},
    });
}

// The record pages are technicians' pages: a customer is refused.
TEST_P(HiddenFields, RecordAndFramePages) {
    const std::string tech = kTechUser.cu, customer = kCustomerUser.cu;
    walk({
        {"customers", "Pelto.nv_list_customers", tech, {"zqAddress1", "zqNorthfield"}},
        {"customer 1", "Pelto.nv_mnt_customers", lines({"1", tech}),
         {"zqAddress1", "zqAddress2", "zqAddress3", "zqWebsite", "zqCustomerFax", "zqSupportName"}},
        {"contacts of customer 1", "Pelto.nv_list_customer_contacts", lines({"1", tech}), {"zqContactPhone"}},
        {"contact Carol Baker", "Pelto.nv_mnt_customer_contacts", lines({"1", "Carol Baker", tech}),
         {"zqContactTitle", "zqContactFax", "zqContactMobile", "zqContactPhone"}},
        {"notes of customer 1", "Pelto.nv_mnt_customer_notes", lines({"1", tech}), {"zqCustomerNotes"}},
        {"products", "Pelto.nv_list_products", tech, {}},
        {"product 1", "Pelto.nv_mnt_products", lines({"1", tech}), {"zqProductRef"}},
        {"notes of product 1", "Pelto.nv_mnt_product_notes", lines({"1", tech}), {"zqProductNotes"}},
        {"products of customer 1", "Pelto.nv_list_customer_products", lines({"1", tech}), {}},
        {"customer product 1/1", "Pelto.nv_mnt_customer_products", lines({"1", "1", "LJ4-1001", tech}),
         {"zqHoldingNotes"}},
        {"technician, custom fields of call 30", "Pelto.nv_mnt_custom_fields", lines({"L", "30", tech}),
         {"zqFieldValue"}},
        {"technician, custom fields of customer 1", "Pelto.nv_view_custom_fields", lines({"C", "1", tech}),
         {"zqFieldValue"}},
        {"customer, custom fields of call 30", "Pelto.nv_view_custom_fields", lines({"L", "30", customer}),
         {"zqFieldValue"}},
        {"customer, customers", "Pelto.nv_list_customers", customer, {}},
        {"customer, customer 1", "Pelto.nv_mnt_customers", lines({"1", customer}), {}},
        {"technician, change password", "Pelto.nv_change_password", kTechUser.who, {}},
        {"customer, change password", "Pelto.nv_change_password", kCustomerUser.who, {}},
        {"customer, about", "Pelto.nv_about", kCustomerUser.who, {}},
    });
}

HD_INSTANTIATE_DB_TEST(HiddenFields);

}  // namespace
