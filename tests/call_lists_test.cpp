// The call lists, the search panel, the call details page and the further-
// calls list, reached as the web host reaches them: components of the
// hdcalls library called with a logged-on user's argument string on a demo
// install, on both databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "component_test_util.h"
#include "config/admin/admin_install.h"
#include "config/schema/schema.h"
#include "html_test_util.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/dw/html/html.h"
#include "test_db.h"

// See call_page_test.cpp: the sanitizer runtimes misread a loaded library's
// TLS block without this.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace pa = platform::automation;
using pa::Component;
using pa::Variant;
using platform::Value;
using hdtest::has;

pa::Client& client() {
    static hdtest::TempFolder dir;
    static pa::Client* c = [] {
        hdtest::use_private_secret();
        auto* cl = new pa::Client(dir.file("registry.tsv"));
        EXPECT_EQ(cl->register_library(HD_TEST_LIB_HDCALLS), 0) << cl->last_error();
        return cl;
    }();
    return *c;
}

// Demo users (config/schema/schema_demo.h) and their connections in this suite.
constexpr int kTech = 1, kSupport = 2, kCustomer = 3, kNorthfield = 4;
constexpr int kTechConn = 20, kSupportConn = 21, kCustomerConn = 22, kNorthfieldConn = 23;

// One call of a component's onetripex: its answer, or "failure <code>".
std::string call(const char* progid, const std::string& args, const std::string& selflink,
                 const std::string& action = "", const std::string& context = "",
                 const std::string& object = "dwClient") {
    Component page;
    EXPECT_EQ(client().create(progid, page), 0) << client().last_error();
    std::vector<Variant> in = {Variant(object), Variant(args), Variant("Mozilla/5.0"), Variant(selflink),
                               Variant(""), Variant(action), Variant(context)};
    Variant result;
    const int32_t rc = page.call("onetripex", in, &result);
    return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
}

// The call numbers a list shows, in its order.
std::vector<long> shown_calls(const std::string& page) {
    static const std::regex cell("id=\"dwClient_call_no_\\d+\"[^>]*>(?:<a [^>]*>)?(\\d+)<");
    std::vector<long> out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), cell); it != std::sregex_iterator(); ++it)
        out.push_back(std::stol((*it)[1]));
    return out;
}

// The total the search panel shows (-1 without one).
long panel_total(const std::string& page) {
    static const std::regex cell("id=\"dwSearch_cf_total_calls\"[^>]*>(\\d+)<");
    std::smatch m;
    return std::regex_search(page, m, cell) ? std::stol(m[1]) : -1;
}

// The address a shown call number links to ("" without a link).
std::string call_link(const std::string& page, long call_no) {
    const std::regex cell("id=\"dwClient_call_no_\\d+\"[^>]*>(?:<a href=\"([^\"]*)\">)?" + std::to_string(call_no) + "<");
    std::smatch m;
    return std::regex_search(page, m, cell) ? std::string(m[1]) : std::string();
}

std::string args3(int user, int conn, int tz = 0) {
    return std::to_string(user) + "\n" + std::to_string(conn) + "\n" + std::to_string(tz);
}

// The fifteen fields of a search: the twelve criteria, then user, connection, offset.
std::string args15(const std::vector<std::string>& criteria, int user, int conn) {
    std::string out;
    for (size_t i = 0; i < 12; ++i) out += (i < criteria.size() ? criteria[i] : "") + "\n";
    return out + args3(user, conn);
}

class CallLists : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        client();
        ASSERT_TRUE(hdtest::demo_database(trans()));
        const std::string now = hdtest::local_now();
        for (auto [id, name, type] :
             {std::tuple{kTechConn, "TECH", 1}, std::tuple{kSupportConn, "SUPPORT", 1},
              std::tuple{kCustomerConn, "CUSTOMER", 2}, std::tuple{kNorthfieldConn, "NORTHFIELD", 2}})
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION) VALUES (" + std::to_string(id) + ", '" + name + "', " + std::to_string(type) +
                      ", '" + now + "', 1)");
        registry_.install_dir(dir_.path());
        hdtest::write_tressa(dir_, db().dbparm());
        hdtest::write_text(dir_.file("tressd.ini"), config::tressd_ini_text());
    }

    // Gives user the rights string with "1" exactly at the positions given.
    void rights(int user, std::vector<int> positions) {
        std::string r(130, '0');
        for (int p : positions) r[static_cast<size_t>(p - 1)] = '1';
        const std::string profile = std::to_string(100 + user);
        db().exec("INSERT INTO PROFILES (PROFILE_NO, DESCRIPTION, ACCESS_RIGHTS) VALUES (" + profile + ", 'test', '" +
                  r + "')");
        db().exec("UPDATE USERS SET PROFILE_NO = " + profile + " WHERE USER_ID = " + std::to_string(user));
    }

    long number(const std::string& sql) {
        std::vector<Value> row{Value()};
        // A failure leaves the null in place, answered as -1.
        (void)trans().select_into(sql, {}, row, std::vector<platform::db::Want>{platform::db::Want::Number});
        return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : -1;
    }
    // Call numbers of a query, in its order.
    std::vector<long> calls(const std::string& sql) {
        std::vector<long> out;
        EXPECT_GE(trans().query(sql, {}, std::vector<platform::db::Want>{platform::db::Want::Number},
                                [&](const std::vector<Value>& r) {
                                    out.push_back(static_cast<long>(r[0].num()));
                                    return true;
                                }),
                  0)
            << trans().sqlerrtext << "\n" << sql;
        return out;
    }
    static std::string newest_first(const std::string& where) {
        return "SELECT CALL_NO FROM LOGGED_CALLS WHERE " + where + " ORDER BY DATE_LOGGED DESC, CALL_NO DESC";
    }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
};

// ---- the lists -----------------------------------------------------------------------

TEST(CallListComponents, MembersFollowTheInterfaceOrder) {
    const struct {
        const char* progid;
        std::vector<const char*> members;
    } classes[] = {
        {"Pelto.nv_view_all_calls",
         {"ii_accessoption", "success", "failure", "is_default_library_list", "onetripex", "of_translate",
          "of_init_tech_access", "of_init_customer_access", "of_getbuttonclickedjavascript", "of_getjavascript",
          "of_gettitlebar", "of_generate_search", "of_gettitle", "of_setsqlstatement", "generate"}},
        {"Pelto.nv_opened_calls",
         {"ii_accessoption", "success", "failure", "is_default_library_list", "onetripex", "of_translate",
          "of_init_tech_access", "of_init_customer_acccess", "of_getbuttonclickedjavascript", "of_getjavascript",
          "of_generate_search", "of_gettitle", "of_setsqlstatement", "generate"}},
        {"Pelto.nv_search_calls",
         {"ii_accessoption", "success", "failure", "is_default_library_list", "is_ini", "is_dateformat",
          "ib_all_calls", "ii_selection", "onetripex", "of_translate", "of_getitemchangedjavascript",
          "of_getsetfocusjavascript", "of_setdateformat", "of_getitemerrorjavascript", "of_getjavascript",
          "of_populatealldddws", "of_getbuttonclickedjavascript", "of_settitle", "of_insert_blank_row",
          "of_getaccess", "of_setdefaults", "of_getfieldswitchedjavascript", "generate"}},
        {"Pelto.nv_call_details.1.0",
         {"ii_accessoption", "success", "failure", "is_default_library_list", "onetripex", "of_translate",
          "of_sortobjects", "of_setpositions", "of_display_additional_calls", "of_isvisible", "of_gettitle",
          "of_gettabs", "of_gettabsjava", "generate"}},
        {"Pelto.nv_view_additional_calls",
         {"ii_accessoption", "success", "failure", "is_default_library_list", "onetripex", "of_translate",
          "of_getbuttonclickedjavascript", "of_iscallopen", "of_setcolumnlinks", "of_get_hyperlinks",
          "of_getjavascript", "of_gettitle", "of_gettabs", "of_gettabsjava", "of_check_rights",
          "of_display_additional_calls", "generate"}},
    };
    for (const auto& c : classes) {
        Component page;
        ASSERT_EQ(client().create(c.progid, page), 0) << c.progid << ": " << client().last_error();
        const std::vector<std::string> names = hdtest::member_names(*page.type_info());
        for (size_t i = 0; i < c.members.size(); ++i) EXPECT_EQ(names.at(i), c.members[i]) << c.progid << " " << i;
    }
}

TEST_P(CallLists, TechnicianPagesThroughEveryCallWithTheSearchPanelAbove) {
    const std::string page = call("Pelto.nv_view_all_calls", args3(kTech, kTechConn), "qvViewAllCalls.asp");
    const std::vector<long> all = calls(newest_first("1 = 1"));
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(shown_calls(page), std::vector<long>(all.begin(), all.begin() + 20)) << page.substr(0, 500);
    // The panel is embedded as dwSearch, counts every call and leads GO back here.
    EXPECT_TRUE(has(page, "id=\"dwSearch_dataForm\""));
    EXPECT_TRUE(has(page, "\"page\":\"qvViewAllCalls.asp\""));
    EXPECT_TRUE(has(page, "Total Calls : ")) << "the panel's total";
    EXPECT_TRUE(has(page, ">30<"));
    EXPECT_TRUE(has(page, "id=cb_next")) << "more than 20 rows: the chrome's Prior and Next";
    EXPECT_TRUE(has(page, "function dwClient_ButtonClicked"));
    // With EDITCALLDETAILS open calls lead to the edit page, closed ones to the view.
    EXPECT_EQ(call_link(page, all[0]), "qvEditACall.asp?call_no=" + std::to_string(all[0]));
    const std::string second = call("Pelto.nv_view_all_calls", args3(kTech, kTechConn), "qvViewAllCalls.asp",
                                    "PageNext", hdtest::context_of(page.substr(page.find("dwClient_dw"))));
    EXPECT_EQ(shown_calls(second), std::vector<long>(all.begin() + 20, all.end()));
    EXPECT_EQ(call_link(second, 10), "qvViewACall.asp?call_no=10") << "a closed call";
    // Next past the last page stays on it.
    const std::string again = call("Pelto.nv_view_all_calls", args3(kTech, kTechConn), "qvViewAllCalls.asp",
                                   "PageNext", hdtest::context_of(second.substr(second.find("dwClient_dw"))));
    EXPECT_EQ(shown_calls(again), shown_calls(second));

    const std::string open = call("Pelto.nv_opened_calls", args3(kTech, kTechConn), "qvViewOpenCalls.asp");
    EXPECT_EQ(shown_calls(open), calls(newest_first("CALL_CLOSED = 0")));
    EXPECT_FALSE(has(open, "id=cb_next")) << "18 rows fit one page";
    EXPECT_TRUE(has(open, "\"page\":\"qvViewOpenCalls.asp\""));
}

// Next shows the total of the search it pages through, counted when its
// first page was made: a call logged in between does not move it (no count
// ran), a new search counts it, and a context of another search counts again.
TEST_P(CallLists, NextKeepsTheSearchsTotal) {
    const std::string search = args15({"3", "", "", "1", "100000"}, kTech, kTechConn);
    const std::string page = call("Pelto.nv_view_all_calls", search, "qvViewAllCalls.asp");
    const std::vector<long> all = calls(newest_first("1 = 1"));
    ASSERT_EQ(all.size(), 30u);
    ASSERT_EQ(panel_total(page), 30);
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, DATE_LOGGED, CUST_NO, CALL_CLOSED) VALUES (900, '" +
              hdtest::local_now() + "', 1, 0)");
    const std::string context = hdtest::context_of(page.substr(page.find("dwClient_dw")));
    const std::string second = call("Pelto.nv_view_all_calls", search, "qvViewAllCalls.asp", "PageNext", context);
    EXPECT_EQ(panel_total(second), 30) << "the first page's total";
    EXPECT_EQ(shown_calls(second), std::vector<long>(all.begin() + 20, all.end())) << "the calls after those shown";

    EXPECT_EQ(panel_total(call("Pelto.nv_view_all_calls", search, "qvViewAllCalls.asp")), 31) << "a new search";
    const std::string other = call("Pelto.nv_view_all_calls", args15({"3", "", "", "1", "25"}, kTech, kTechConn),
                                   "qvViewAllCalls.asp", "PageNext", context);
    EXPECT_EQ(panel_total(other), 25) << "another search's context counts again";
}

// The sets of calls answer the technicians' searches (the component reads
// HD_CALL_SETS when it first looks for them: each test is a process of its
// own under ctest): the calls, the total and the next page are those of a
// plain reading, and Next keeps the total of the first page while a call
// is logged in between.
TEST_P(CallLists, TheSetsOfCallsAnswerTheSearches) {
    ASSERT_EQ(setenv("HD_CALL_SETS", "at_once", 1), 0);
    const struct {
        std::vector<std::string> criteria;
        const char* where;
    } searches[] = {
        {{"3", "", "", "1", "100000"}, "1 = 1"},
        {{"1", "", "", "", "", "-1", "-1", "2", "-1", "-1", "-1", "2"}, "CUST_NO = 2 AND STATUS_NO = 2"},
        {{"2", "2000-01-01", "2099-12-31", "", "", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}, "DATE_LOGGED IS NOT NULL"},
        {{"1", "", "", "", "", "-1", "-1", "-1", "-1", "-1", "-1", "99"}, "1 = 0"},
    };
    for (const auto& s : searches)
    for (const bool open : {false, true}) {
        SCOPED_TRACE(std::string(s.where) + (open ? " (open calls)" : ""));
        const char* progid = open ? "Pelto.nv_opened_calls" : "Pelto.nv_view_all_calls";
        const char* page = open ? "qvViewOpenCalls.asp" : "qvViewAllCalls.asp";
        const std::vector<long> want = calls(newest_first(std::string(s.where) + (open ? " AND CALL_CLOSED = 0" : "")));
        const std::string search = args15(s.criteria, kTech, kTechConn);
        const std::string one = call(progid, search, page);
        EXPECT_EQ(panel_total(one), static_cast<long>(want.size()));
        const size_t cut = std::min<size_t>(want.size(), 20);
        EXPECT_EQ(shown_calls(one), std::vector<long>(want.begin(), want.begin() + static_cast<long>(cut)));
        if (want.size() <= 20) continue;
        const std::string two = call(progid, search, page, "PageNext", hdtest::context_of(one.substr(one.find("dwClient_dw"))));
        EXPECT_EQ(shown_calls(two), std::vector<long>(want.begin() + 20, want.end()));
    }
    const std::string search = args15({"3", "", "", "1", "100000"}, kTech, kTechConn);
    const std::string first = call("Pelto.nv_view_all_calls", search, "qvViewAllCalls.asp");
    ASSERT_EQ(panel_total(first), 30);
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, DATE_LOGGED, CUST_NO, CALL_CLOSED) VALUES (900, '" +
              hdtest::local_now() + "', 1, 0)");
    const std::string next = call("Pelto.nv_view_all_calls", search, "qvViewAllCalls.asp", "PageNext",
                                  hdtest::context_of(first.substr(first.find("dwClient_dw"))));
    EXPECT_EQ(panel_total(next), 30) << "the first page's total";
    EXPECT_EQ(panel_total(call("Pelto.nv_view_all_calls", search, "qvViewAllCalls.asp")), 31) << "a new search";
    ASSERT_EQ(unsetenv("HD_CALL_SETS"), 0);
}

TEST_P(CallLists, SearchCriteriaNarrowTheTechnicianList) {
    // Customer 2 and the status "In Progress" (2): the statement binds them.
    const std::string page = call("Pelto.nv_view_all_calls",
                                  args15({"1", "", "", "", "", "-1", "-1", "2", "-1", "-1", "-1", "2"}, kTech, kTechConn),
                                  "qvViewAllCalls.asp?range=1");
    EXPECT_EQ(shown_calls(page), calls(newest_first("CUST_NO = 2 AND STATUS_NO = 2")));
    EXPECT_FALSE(shown_calls(page).empty());
    // The panel shows the customer chosen and the customer field first.
    EXPECT_TRUE(has(page, "\"selection\":1"));
    // A call range upside down, dates that are no dates: an empty list, no error.
    for (const auto& criteria : {std::vector<std::string>{"3", "", "", "20", "10"},
                                 std::vector<std::string>{"2", "no date", "31/02/x"},
                                 std::vector<std::string>{"3", "", "", "abc", "12x"}}) {
        const std::string empty = call("Pelto.nv_view_all_calls", args15(criteria, kTech, kTechConn),
                                       "qvViewAllCalls.asp");
        EXPECT_TRUE(has(empty, "id=\"dwSearch_dataForm\"")) << empty.substr(0, 300);
        EXPECT_TRUE(shown_calls(empty).empty());
    }
    // A call range whose upper end is left empty is open above.
    const std::string open_above = call("Pelto.nv_view_all_calls",
                                        args15({"3", "", "", "28", ""}, kTech, kTechConn), "qvViewAllCalls.asp");
    EXPECT_EQ(shown_calls(open_above), calls(newest_first("CALL_NO >= 28")));
    EXPECT_FALSE(shown_calls(open_above).empty());
    // The all-calls page notes the account manager of each search.
    EXPECT_TRUE(has(hdtest::read_text(dir_.file("Pelto.log")), "Account Manager 0"));
}

TEST_P(CallLists, RightsDecideTheTechniciansLinksAndAccess) {
    // LOGSUPPORTCALL and VIEWALLCALLS, no EDITCALLDETAILS: every call opens the view.
    rights(kSupport, {101, 105});
    const std::string page = call("Pelto.nv_view_all_calls", args3(kSupport, kSupportConn), "qvViewAllCalls.asp");
    const std::vector<long> shown = shown_calls(page);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(call_link(page, shown[0]), "qvViewACall.asp?call_no=" + std::to_string(shown[0]));
    // Without VIEWOPENCALLS the open list is the message page, titled with 0 calls.
    const std::string refused = call("Pelto.nv_opened_calls", args3(kSupport, kSupportConn), "qvViewOpenCalls.asp");
    EXPECT_TRUE(has(refused, "Insufficient Rights"));
    EXPECT_TRUE(has(refused, "View Open Calls - ( Total Calls: 0 )"));
    EXPECT_TRUE(has(refused, "qvUserInfoPage.asp"));
    // EDITCALLDETAILS without LOGSUPPORTCALL: no links at all.
    db().exec("UPDATE USERS SET PROFILE_NO = 1 WHERE USER_ID = 2");
    db().exec("DELETE FROM PROFILES WHERE PROFILE_NO = 102");
    rights(kSupport, {103, 104, 105});
    const std::string unlinked = call("Pelto.nv_opened_calls", args3(kSupport, kSupportConn), "qvViewOpenCalls.asp");
    EXPECT_FALSE(shown_calls(unlinked).empty());
    EXPECT_EQ(call_link(unlinked, shown_calls(unlinked)[0]), "");
}

TEST_P(CallLists, CustomersSeeTheirOwnCallsByTheirSettings) {
    struct Case {
        const char *user_calls, *web_calls;
        const char* rule;  // the calls of customer 1 that CUSTOMER (user 3) sees
    } cases[] = {
        {"0", "0", "1 = 1"},
        {"1", "1", "LOGGED_BY = 3"},
        {"1", "0", "(LOGGED_BY = 3 OR CONTACT_NAME = 'Carol Baker')"},
        {"0", "1", "WEB_CALL = 1"},
        // An unset setting satisfies no branch that asks for it.
        {"1", "NULL", "LOGGED_BY = 3"},
        {"NULL", "0", "CONTACT_NAME = 'Carol Baker'"},
        {"NULL", "NULL", "1 = 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("USER_CALLS ") + c.user_calls + ", WEB_CALLS " + c.web_calls);
        db().exec(std::string("UPDATE USERS SET USER_CALLS = ") + c.user_calls + ", WEB_CALLS = " + c.web_calls +
                  " WHERE USER_ID = 3");
        const std::vector<long> want = calls(newest_first("CUST_NO = 1 AND " + std::string(c.rule)));
        ASSERT_LE(want.size(), 20u);
        const std::string all = call("Pelto.nv_view_all_calls", args3(kCustomer, kCustomerConn), "qvViewAllCalls.asp");
        EXPECT_EQ(shown_calls(all), want);
        EXPECT_TRUE(has(all, "View All Calls - ( Total Calls: " + std::to_string(want.size()) + " )"));
        EXPECT_FALSE(has(all, "dwSearch_dataForm")) << "customers get no search panel";
        const std::string open =
            call("Pelto.nv_opened_calls", args3(kCustomer, kCustomerConn), "qvViewOpenCalls.asp");
        const std::vector<long> open_calls = calls(newest_first("CUST_NO = 1 AND CALL_CLOSED = 0 AND " + std::string(c.rule)));
        EXPECT_EQ(shown_calls(open), open_calls);
        EXPECT_TRUE(has(open, "View Open Calls - ( Total Calls: " + std::to_string(open_calls.size()) + " )"));
    }
    // A customer user attached to no customer sees no call in the lists.
    db().exec("UPDATE USERS SET USER_CALLS = 0, WEB_CALLS = 0, CUST_NO = NULL WHERE USER_ID = 3");
    const std::string none = call("Pelto.nv_view_all_calls", args3(kCustomer, kCustomerConn), "qvViewAllCalls.asp");
    EXPECT_TRUE(shown_calls(none).empty());
    EXPECT_TRUE(has(none, "View All Calls - ( Total Calls: 0 )"));
    db().exec("UPDATE USERS SET CUST_NO = 1 WHERE USER_ID = 3");
    // Criteria in a customer's request are read but not applied.
    const std::string searched = call("Pelto.nv_view_all_calls", args15({"3", "", "", "1", "2"}, kCustomer, kCustomerConn),
                                      "qvViewAllCalls.asp");
    EXPECT_EQ(shown_calls(searched), calls(newest_first("CUST_NO = 1")));
}

TEST_P(CallLists, ACustomerWithOpenCallRightsOnlyOpensOpenCalls) {
    // NORTHFIELD's profile grants the open-call block only (1 to 12).
    db().exec("UPDATE USERS SET USER_CALLS = 0, WEB_CALLS = 0 WHERE USER_ID = 4");
    const std::string all = call("Pelto.nv_view_all_calls", args3(kNorthfield, kNorthfieldConn), "qvViewAllCalls.asp");
    const std::vector<long> shown = shown_calls(all);
    ASSERT_EQ(shown, calls(newest_first("CUST_NO = 2")));
    for (long no : shown) {
        const bool closed = number("SELECT CALL_CLOSED FROM LOGGED_CALLS WHERE CALL_NO = " + std::to_string(no)) == 1;
        EXPECT_EQ(call_link(all, no), closed ? "" : "qvViewACall.asp?call_no=" + std::to_string(no)) << no;
    }
    const std::string open = call("Pelto.nv_opened_calls", args3(kNorthfield, kNorthfieldConn), "qvViewOpenCalls.asp");
    for (long no : shown_calls(open)) EXPECT_EQ(call_link(open, no), "qvViewACall.asp?call_no=" + std::to_string(no));
}

// A list that cannot be read says so; an empty one would read as "no calls".
TEST_P(CallLists, AListThatCannotBeReadShowsTheFailure) {
    db().exec("ALTER TABLE LOGGED_CALLS RENAME COLUMN CALL_DESCRIPTION TO CALL_DESCRIPTION_GONE");
    const struct {
        const char* progid;
        const char* selflink;
        int user, conn;
    } cases[] = {
        {"Pelto.nv_view_all_calls", "qvViewAllCalls.asp", kTech, kTechConn},
        {"Pelto.nv_opened_calls", "qvViewOpenCalls.asp", kTech, kTechConn},
        {"Pelto.nv_view_all_calls", "qvViewAllCalls.asp", kCustomer, kCustomerConn},
        {"Pelto.nv_opened_calls", "qvViewOpenCalls.asp", kCustomer, kCustomerConn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.progid) + " as user " + std::to_string(c.user));
        const std::string page = call(c.progid, args3(c.user, c.conn), c.selflink);
        EXPECT_FALSE(page.empty());
        EXPECT_NE(page, "SessionEnded");
        EXPECT_FALSE(has(page, "Total Calls")) << "no list, no count: " << page.substr(0, 300);
    }
}

TEST_P(CallLists, BadArgumentStringsEndTheSession) {
    for (const std::string& args : {std::string(""), std::string("1\n20"), std::string("1\n20\n0\n4"),
                                    args15({}, kTech, kTechConn) + "\nextra", std::string("x\ny\nz")}) {
        EXPECT_EQ(call("Pelto.nv_view_all_calls", args, "qvViewAllCalls.asp"), "SessionEnded") << args;
        EXPECT_EQ(call("Pelto.nv_opened_calls", args, "qvViewOpenCalls.asp"), "SessionEnded") << args;
    }
}

// ---- the search panel -------------------------------------------------------------

TEST_P(CallLists, SearchPanelOnItsOwn) {
    auto panel = [&](const std::vector<std::string>& criteria, const std::string& selflink, int user = kTech,
                     int conn = kTechConn) {
        std::string args = std::to_string(user) + "\n" + std::to_string(conn);
        for (size_t i = 0; i < 12; ++i) args += "\n" + (i < criteria.size() ? criteria[i] : "");
        return call("Pelto.nv_search_calls", args + "\n7", selflink, "", "", "dwSearch");
    };
    // Capitals in the self link: open calls.
    const std::string open = panel({}, "QVVIEWOPENCALLS.ASP");
    EXPECT_TRUE(has(open, "\"page\":\"qvViewOpenCalls.asp\""));
    EXPECT_TRUE(has(open, "View Open Calls"));
    EXPECT_FALSE(has(open, "<html")) << "a form, never a whole page";
    // A self link that names neither list: no title, GO to all calls.
    EXPECT_TRUE(has(panel({}, "qvSomething.asp"), "\"page\":\"qvViewAllCalls.asp\""));
    // Customer and group given: the customer is shown first; only a manager: the manager.
    EXPECT_TRUE(has(panel({"1", "", "", "", "", "", "", "2", "3"}, "qvViewAllCalls.asp"), "\"selection\":1"));
    EXPECT_TRUE(has(panel({"1", "", "", "", "", "", "2"}, "qvViewAllCalls.asp"), "\"selection\":3"));
    EXPECT_TRUE(has(panel({"1", "", "", "", "", "", "", "", "3"}, "qvViewAllCalls.asp"), "\"selection\":2"));
    // A call-number range shows as it was given, past 32 bits too.
    const std::string far = panel({"3", "", "", "4294967290", "4294967300"}, "qvViewAllCalls.asp");
    EXPECT_TRUE(has(far, "value=\"4294967290\"")) << far;
    EXPECT_TRUE(has(far, "value=\"4294967300\""));
    // Every drop-down offers "(All)"; the call count shows.
    const std::string all = panel({}, "qvViewAllCalls.asp");
    EXPECT_TRUE(has(all, ">(All)<"));
    EXPECT_TRUE(has(all, ">7<"));
    // The ends of the call range as given; one left empty stays empty, as
    // when none is given, never the 0 it reads as.
    const auto shown = [](const std::string& page, const std::string& input) {
        const size_t at = page.find("name=\"" + input + "_0\"");
        if (at == std::string::npos) return std::string("<no input>");
        const std::string tag = page.substr(page.rfind('<', at), page.find('>', at) - page.rfind('<', at));
        const size_t value = tag.find("value=\"");
        return value == std::string::npos ? std::string() : tag.substr(value + 7, tag.find('"', value + 7) - value - 7);
    };
    for (const auto& [criteria, from, to] :
         {std::tuple{std::vector<std::string>{"3", "", "", "25", ""}, "25", ""},
          std::tuple{std::vector<std::string>{"3", "", "", " ", "30"}, "", "30"},
          std::tuple{std::vector<std::string>{"3", "", "", "0", "0"}, "0", "0"},
          std::tuple{std::vector<std::string>{}, "", ""}}) {
        const std::string page = panel(criteria, "qvViewAllCalls.asp");
        EXPECT_EQ(shown(page, "call_from"), from) << page.substr(0, 300);
        EXPECT_EQ(shown(page, "call_to"), to);
    }
    // A customer has no viewing right: the refusal page; a short string ends the session.
    EXPECT_TRUE(has(panel({}, "qvViewAllCalls.asp", kCustomer, kCustomerConn), "Insufficient Rights"));
    EXPECT_EQ(call("Pelto.nv_search_calls", "1\n20\n1", "qvViewAllCalls.asp"), "SessionEnded");
}

// The panel's drop-downs come from the list cache, and the browser fills
// them from nv_search_lists at an address of the lists' version; a change
// another program makes to their tables shows on the next request: another
// address, the new rows.
TEST_P(CallLists, ThePanelShowsAChangeMadeElsewhereOnTheNextRequest) {
    const auto address = [&] {
        const std::string page = call("Pelto.nv_view_all_calls", args3(kTech, kTechConn), "qvViewAllCalls.asp");
        const std::string mark = "data-hd-list=\"qvSearchLists.asp?list=customer_no&amp;v=";
        const size_t at = page.find(mark);
        EXPECT_NE(at, std::string::npos) << page.substr(0, 300);
        return at == std::string::npos ? std::string() : page.substr(at, page.find('"', at + mark.size()) - at);
    };
    const auto list = [&](const char* column) {
        return call("Pelto.nv_search_lists", std::to_string(kTech) + "\n" + std::to_string(kTechConn) + "\n" + column,
                    "");
    };
    const std::string before = address();
    EXPECT_TRUE(has(list("customer_no"), "\"Northfield Engineering\""));
    EXPECT_TRUE(has(list("assigned_to"), "\"SUPPORT\""));
    db().exec("UPDATE CUSTOMERS SET CUST_NAME = 'Northfield Works' WHERE CUST_NO = 2");
    db().exec("UPDATE USERS SET ALLOWED_ASSIGN_CALLS = 0 WHERE USER_ID = 2");
    EXPECT_NE(address(), before) << "a new version, a new address";
    const std::string customers = list("customer_no");
    EXPECT_TRUE(has(customers, "\"Northfield Works\""));
    EXPECT_FALSE(has(customers, "\"Northfield Engineering\""));
    EXPECT_FALSE(has(list("assigned_to"), "\"SUPPORT\"")) << "no longer assigned calls";
    db().exec("INSERT INTO CALL_STATUS (STATUS_NO, DESCRIPTION, OUT_OF_USE) VALUES (40, 'Waiting for Parts', 0)");
    EXPECT_TRUE(has(list("call_status"), "\"Waiting for Parts\""));
}

// Every list address a browser gets, by list name: the search panel's, the
// call form's (both kinds of user) and the knowledge base's. A list's
// address moves only with the tables that list reads: a logon (USERS.
// LOGIN_DATE) moves none, a shown column moves those that show its table.
TEST_P(CallLists, AListAddressMovesOnlyWithTheTablesItShows) {
    const auto addresses = [&] {
        const std::string conn = std::to_string(kTechConn), cconn = std::to_string(kCustomerConn);
        const std::string pages[] = {
            call("Pelto.nv_view_all_calls", args3(kTech, kTechConn), "qvViewAllCalls.asp"),
            call("Pelto.nv_logged_calls", "0\n" + std::to_string(kTech) + "\n" + conn + "\n0", "qvEditACall.asp"),
            call("Pelto.nv_logged_calls", "1\n" + std::to_string(kCustomer) + "\n" + cconn + "\n0",
                 "qvEditACall.asp"),
            call("Pelto.nv_kb_results", "printer\n\n1\n1\n0\n" + conn + "\n" + std::to_string(kTech) + "\n0",
                 "qvKnowledgeBase.asp")};
        static const std::regex list("data-hd-list=\"qvSearchLists\\.asp\\?list=([^&]+)&amp;v=([0-9a-f]+)\"");
        std::map<std::string, std::string> out;
        for (const std::string& page : pages)
            for (auto it = std::sregex_iterator(page.begin(), page.end(), list); it != std::sregex_iterator(); ++it)
                out[(*it)[1]] = (*it)[2];
        return out;
    };
    const auto moved = [](const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
        std::set<std::string> out;
        for (const auto& [name, v] : a)
            if (!b.count(name) || b.at(name) != v) out.insert(name);
        return out;
    };
    const std::map<std::string, std::string> start = addresses();
    for (const char* name : {"customer_no", "assigned_to", "product_no", "call.cust_name", "call.user_name",
                             "call.call_type_description", "kb.product_no"})
        EXPECT_TRUE(start.count(name)) << name;

    struct Case {
        const char* what;
        const char* sql;
        std::set<std::string> moves;
    } cases[] = {
        {"a logon", "UPDATE USERS SET LOGIN_DATE = '2026-01-02 03:04:05' WHERE USER_ID = 1", {}},
        {"a customer renamed", "UPDATE CUSTOMERS SET CUST_NAME = 'Northfield Works' WHERE CUST_NO = 2",
         {"customer_no", "call.cust_name"}},
        {"a user renamed", "UPDATE USERS SET USER_FULLNAME = 'Tech Two' WHERE USER_ID = 1",
         {"assigned_to", "logged_by", "account_manager", "call.user_name"}},
        {"a product renamed", "UPDATE PRODUCTS SET DESCRIPTION = 'Router Two' WHERE PRODUCT_NO = 1",
         {"product_no", "call.product_description", "kb.product_no"}},
    };
    std::map<std::string, std::string> before = start;
    for (const Case& c : cases) {
        db().exec(c.sql);
        const std::map<std::string, std::string> after = addresses();
        EXPECT_EQ(after.size(), start.size()) << c.what;
        std::set<std::string> expected;
        for (const std::string& name : c.moves)
            if (start.count(name)) expected.insert(name);
        EXPECT_EQ(moved(before, after), expected) << c.what;
        before = after;
    }
}

// ---- the call details page ---------------------------------------------------------

std::string details_args(long call_no, int user, int conn, const std::string& view = "d_view_weblogged_call_header_info") {
    return std::to_string(call_no) + "\n" + std::to_string(user) + "\n" + std::to_string(conn) + "\n" + view + "\n0";
}

TEST_P(CallLists, DetailsShowEveryFieldToATechnician) {
    const std::string page = call("Pelto.nv_call_details", details_args(3, kTech, kTechConn), "qvViewACall.asp");
    EXPECT_TRUE(has(page, "Call Details - Call Number: 3")) << page.substr(0, 400);
    for (const char* control : {"dwClient_cust_name_0", "dwClient_solution_0", "dwClient_cf_serial_no_0",
                                "dwClient_call_priority_description_0", "dwClient_cf_total_duration_0"})
        EXPECT_TRUE(has(page, control)) << control;
    EXPECT_TRUE(has(page, "qvListAdditionalCalls.asp?call_no=3"));
    EXPECT_TRUE(has(page, "Call Extras")) << "the call's custom-field tab";
    // Call 3 is closed: its custom fields open read-only.
    EXPECT_TRUE(has(page, "qvViewCustomFields.asp?system_type=L&amp;system_no=3"));
    const std::string open = call("Pelto.nv_call_details", details_args(20, kTech, kTechConn), "qvViewACall.asp");
    EXPECT_TRUE(has(open, "qvCustomFields.asp?system_type=L&amp;system_no=20"));
    // The confirmation after a new call.
    const std::string confirmed = call("Pelto.nv_call_details",
                                       details_args(20, kTech, kTechConn, "d_view_call_confirmation"), "qvViewACall.asp");
    EXPECT_TRUE(has(confirmed, "Your call has been logged with the following details"));
}

TEST_P(CallLists, DetailsShowACustomerOnlyWhatHeMaySee) {
    // Customer 1's open call 15 and closed call 6 (not published), another customer's calls 16 and 1 (published).
    const std::string open = call("Pelto.nv_call_details", details_args(15, kCustomer, kCustomerConn), "qvViewACall.asp");
    EXPECT_TRUE(has(open, "dwClient_call_description_0")) << open.substr(0, 300);
    for (const char* hidden : {"dwClient_cust_name_0", "dwClient_cf_serial_no_0", "dwClient_call_closed_0",
                               "dwClient_sub_category_description_0", "dwClient_cf_total_duration_0"})
        EXPECT_FALSE(has(open, hidden)) << hidden;
    EXPECT_FALSE(has(open, "Call Extras")) << "no custom-field tab for customers";
    EXPECT_EQ(call("Pelto.nv_call_details", details_args(16, kCustomer, kCustomerConn), "qvViewACall.asp"),
              "CallNotFound");
    EXPECT_NE(call("Pelto.nv_call_details", details_args(1, kCustomer, kCustomerConn), "qvViewACall.asp"),
              "CallNotFound")
        << "a published call is open to every customer";
    // The confirmation view keeps to the same rule.
    EXPECT_EQ(call("Pelto.nv_call_details", details_args(16, kCustomer, kCustomerConn, "d_view_call_confirmation"),
                   "qvViewACall.asp"),
              "CallNotFound");
    // With an empty WEB_VIEWS a customer's confirmation shows number, description and problem only.
    db().exec("UPDATE WEB_VIEWS SET VISIBLE_FIELDS = NULL WHERE USER_TYPE = 2");
    const std::string confirmed = call("Pelto.nv_call_details",
                                       details_args(15, kCustomer, kCustomerConn, "d_view_call_confirmation"),
                                       "qvViewACall.asp");
    for (const char* shown : {"dwClient_cf_callno_0", "dwClient_call_description_0", "dwClient_problem_0"})
        EXPECT_TRUE(has(confirmed, shown)) << shown;
    for (const char* hidden : {"dwClient_contact_name_0", "dwClient_solution_0", "dwClient_user_name_0"})
        EXPECT_FALSE(has(confirmed, hidden)) << hidden;
    // No rights string: the title and the tabs, no field at all.
    db().exec("UPDATE USERS SET PROFILE_NO = NULL WHERE USER_ID = 3");
    const std::string bare = call("Pelto.nv_call_details", details_args(15, kCustomer, kCustomerConn), "qvViewACall.asp");
    EXPECT_TRUE(has(bare, "Call Number: 15"));
    EXPECT_FALSE(has(bare, "dwClient_call_description_0"));
    // DISPLAY_ADDITIONAL_CALLS 0 hides the Additional Calls tab from customers only.
    db().exec("UPDATE SYSPARAMS SET DISPLAY_ADDITIONAL_CALLS = 0");
    EXPECT_FALSE(has(call("Pelto.nv_call_details", details_args(15, kCustomer, kCustomerConn), "qvViewACall.asp"),
                     "Additional Calls"));
    EXPECT_TRUE(has(call("Pelto.nv_call_details", details_args(15, kTech, kTechConn), "qvViewACall.asp"),
                    "Additional Calls"));
}

TEST_P(CallLists, DetailsRefuseWhatIsNotAView) {
    EXPECT_EQ(call("Pelto.nv_call_details", details_args(3, kTech, kTechConn, "d_mnt_weblogged_call_tech"),
                   "qvViewACall.asp"),
              "CallNotFound");
    EXPECT_EQ(call("Pelto.nv_call_details", details_args(999, kTech, kTechConn), "qvViewACall.asp"), "CallNotFound");
    EXPECT_EQ(call("Pelto.nv_call_details", details_args(0, kTech, kTechConn), "qvViewACall.asp"), "CallNotFound");
    for (const std::string& args : {std::string("3\n1\n20\nd_view_call_confirmation"),
                                    details_args(3, kTech, kTechConn) + "\n6", std::string("3\n1\n20\nx\n")})
        EXPECT_EQ(call("Pelto.nv_call_details", args, "qvViewACall.asp"), "SessionEnded") << args;
    // A posted Update is not taken: the view is read only.
    const std::string page = call("Pelto.nv_call_details", details_args(3, kTech, kTechConn), "qvViewACall.asp",
                                  "Update", "junk");
    EXPECT_TRUE(has(page, "Call Number: 3"));
}

// ---- the further-calls list ---------------------------------------------------------

std::string further_args(long call_no, int conn, int user) {
    return std::to_string(call_no) + "\n" + std::to_string(conn) + "\n" + std::to_string(user) + "\n0";
}

TEST_P(CallLists, FurtherCallsOfOneCall) {
    // Call 18 (open, customer 1) has two further calls.
    const std::string page = call("Pelto.nv_view_additional_calls", further_args(18, kTechConn, kTech),
                                  "qvListAdditionalCalls.asp");
    EXPECT_TRUE(has(page, "Additional Calls - Call Number: 18")) << page.substr(0, 300);
    EXPECT_TRUE(has(page, "qvEditAdditionalCall.asp?additional_call_no="));
    EXPECT_TRUE(has(page, "qvAddAdditionalCall.asp?call_no=18")) << "the New box";
    EXPECT_TRUE(has(page, "qvEditACall.asp?call_no=18")) << "the Call Details tab of an open call";
    EXPECT_TRUE(has(page, "function dwClient_ButtonClicked"));
    // A closed call: view links, no New box.
    const std::string closed = call("Pelto.nv_view_additional_calls", further_args(6, kTechConn, kTech),
                                    "qvListAdditionalCalls.asp");
    EXPECT_TRUE(has(closed, "qvViewAdditionalCall.asp?additional_call_no="));
    EXPECT_FALSE(has(closed, "qvAddAdditionalCall.asp"));
    // An open call without entries: the New box carries the call number.
    const std::string empty = call("Pelto.nv_view_additional_calls", further_args(13, kTechConn, kTech),
                                   "qvListAdditionalCalls.asp");
    EXPECT_TRUE(has(empty, "qvAddAdditionalCall.asp?call_no=13"));
    // A customer: his own customer's call, no paging script, view links;
    // another customer's call is not found.
    const std::string mine = call("Pelto.nv_view_additional_calls", further_args(18, kCustomerConn, kCustomer),
                                  "qvListAdditionalCalls.asp");
    EXPECT_TRUE(has(mine, "qvViewAdditionalCall.asp?additional_call_no="));
    EXPECT_FALSE(has(mine, "dwClient_ButtonClicked"));
    EXPECT_EQ(call("Pelto.nv_view_additional_calls", further_args(16, kCustomerConn, kCustomer),
                   "qvListAdditionalCalls.asp"),
              "CallNotFound");
    EXPECT_EQ(call("Pelto.nv_view_additional_calls", "18\n20\n1", "qvListAdditionalCalls.asp"), "SessionEnded");
    // A call that is not there, or a number that is none, is not found, not
    // an empty list with a New link to it.
    for (const char* number : {"abc", "0", "-3", "999999"})
        EXPECT_EQ(call("Pelto.nv_view_additional_calls", std::string(number) + "\n" + std::to_string(kTechConn) +
                                                             "\n" + std::to_string(kTech) + "\n0",
                       "qvListAdditionalCalls.asp"),
                  "CallNotFound")
            << number;
}

// The list and the details page keep one rule for a customer: an entry is
// listed exactly when its details open. Another customer's published call
// shows neither its list nor its entries.
TEST_P(CallLists, FurtherCallsListAndDetailsAgree) {
    // 900 on Northfield's published call 1, 901 logged by NORTHFIELD on his
    // firm's open call 16; 10 is a technician's on call 16, 11 CUSTOMER's web
    // entry and 12 a technician's on the bakery's open call 18.
    db().exec("INSERT INTO ADDITIONAL_CALLS (ADDITIONAL_CALL_NO, CALL_NO, LOGGED_BY, DATE_LOGGED, CALL_DURATION, "
              "COMMENTS, ASSIGNED_TO, WEB_ADDITIONAL_CALL) VALUES (900, 1, 1, '2030-01-01 10:00:00', 60, "
              "'Northfield internal note', 1, 1), (901, 16, 4, '2030-01-01 10:00:00', 0, 'From Dan', NULL, 1)");
    const struct {
        int user, conn;
        long entry, call_no;
        bool sees;
    } cases[] = {
        {kCustomer, kCustomerConn, 11, 18, true},      {kCustomer, kCustomerConn, 12, 18, true},
        {kCustomer, kCustomerConn, 900, 1, false},     {kCustomer, kCustomerConn, 10, 16, false},
        {kNorthfield, kNorthfieldConn, 901, 16, true}, {kNorthfield, kNorthfieldConn, 10, 16, false},
        {kNorthfield, kNorthfieldConn, 900, 1, false}, {kNorthfield, kNorthfieldConn, 11, 18, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("user " + std::to_string(c.user) + ", further call " + std::to_string(c.entry));
        const std::string list = call("Pelto.nv_view_additional_calls", further_args(c.call_no, c.conn, c.user),
                                      "qvListAdditionalCalls.asp");
        EXPECT_EQ(has(list, "additional_call_no=" + std::to_string(c.entry) + "&amp;"), c.sees);
        EXPECT_FALSE(has(list, "Northfield internal note"));
        const std::string details = call("Pelto.nv_additional_call_details",
                                         std::to_string(c.entry) + "\n" + args3(c.user, c.conn),
                                         "qvViewAdditionalCall.asp");
        EXPECT_EQ(details != "CallNotFound", c.sees);
    }
}

TEST_P(CallLists, FurtherCallCommentsAndPages) {
    const std::string thirty(30, 'x');
    const struct {
        std::string comment;
        std::string shown;
    } comments[] = {
        {thirty, thirty},
        {thirty + "y", thirty + " ..."},
        {"The engineer replaced the pickup roller today", "The engineer replaced the ..."},
        {"Line one\r\nline two is longer than thirty", "Line one ..."},
    };
    int day = 0;
    for (const auto& c : comments) {
        ++day;
        db().exec("INSERT INTO ADDITIONAL_CALLS (ADDITIONAL_CALL_NO, CALL_NO, LOGGED_BY, DATE_LOGGED, COMMENTS, "
                  "WEB_ADDITIONAL_CALL) VALUES (" + std::to_string(1000 + day) + ", 13, 1, '2030-01-0" +
                  std::to_string(day) + " 10:00:00', '" + c.comment + "', 0)");
    }
    for (int i = 0; i < 20; ++i)
        db().exec("INSERT INTO ADDITIONAL_CALLS (ADDITIONAL_CALL_NO, CALL_NO, LOGGED_BY, DATE_LOGGED, COMMENTS) "
                  "VALUES (" + std::to_string(2000 + i) + ", 13, 1, '2020-01-01 10:00:00', 'older')");
    const std::string page = call("Pelto.nv_view_additional_calls", further_args(13, kTechConn, kTech),
                                  "qvListAdditionalCalls.asp");
    for (const auto& c : comments) EXPECT_TRUE(has(page, ">" + c.shown + "<")) << c.shown;
    EXPECT_TRUE(has(page, "id=cb_next")) << "24 entries: the page's own Prior and Next";
    EXPECT_TRUE(has(page, "Page 1 / 2"));
}

HD_INSTANTIATE_DB_TEST(CallLists);

}  // namespace
