// The knowledge-base and home pages reached as the web host reaches them:
// Pelto.nv_kb_results and Pelto.nv_user_info_page created from the hdcalls
// library and called with a logged-on user's argument string, on the demo
// install with calls and contracts of each case.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "component_test_util.h"
#include "config/admin/admin_install.h"
#include "config/language_defaults.h"
#include "config/schema/schema.h"
#include "html_test_util.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/dw/html/html.h"
#include "platform/value.h"
#include "test_db.h"

// See tests/call_page_test.cpp: the sanitizer runtimes and a loaded library's TLS.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

namespace pa = platform::automation;
using hdtest::has;
using pa::Component;
using pa::Variant;
using platform::Value;

// One client serves the whole process. On first use it points the context secret at the tests' key
// file and registers the hdcalls library in a registry file kept in its own temporary folder; it
// is never deleted.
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

// Demo users (config/schema/schema_demo.h) and the connections this suite gives them.
constexpr int kTech = 1, kCustomer = 3;
constexpr int kTechConn = 10, kCustomerConn = 11;

// A technician's rights string granting the support rights at these positions.
std::string tech_rights(std::initializer_list<int> positions) {
    // Rights are a 200-character string of '0' and '1' in which position p, counted from 1, is
    // character p - 1; for example tech_rights({101}) sets index 100.
    std::string r(200, '0');
    for (int p : positions) r[static_cast<size_t>(p - 1)] = '1';
    return r;
}
constexpr int kLogSupportCall = 101, kEditCallDetails = 103, kKnowledgeBase = 108;

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Each search starts one character after the last match, so overlapping matches are counted
    // too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class KbPages : public hdtest::DbTest {
protected:
    // Each test starts from the demo database with a technician and a customer web connection
    // checked in now, and with calls, their extras and customer contracts deleted, so a test sees
    // only the rows it adds.
    void SetUp() override {
        DbTest::SetUp();
        // Called first so that the library is registered and the secret set before any page is
        // created.
        client();
        ASSERT_TRUE(hdtest::demo_database(trans()));
        const std::string now = hdtest::local_now();
        for (auto [id, name, type] : {std::tuple{kTechConn, "TECH", 1}, std::tuple{kCustomerConn, "CUSTOMER", 2}})
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION) VALUES (" + std::to_string(id) + ", '" + name + "', " +
                      std::to_string(type) + ", '" + now + "', 1)");
        for (const char* table : {"CALL_ACTIVITY", "ADDITIONAL_CALLS", "SYS_FIELDS_VALUES", "LOGGED_CALLS",
                                  "CUSTOMER_CONTRACTS"})
            ASSERT_GE(trans().execute(std::string("DELETE FROM ") + table), 0) << trans().sqlerrtext;
        // The registry points the install at the test folder, which then gets the database
        // settings and a default language file.
        registry_.install_dir(dir_.path());
        hdtest::write_tressa(dir_, db().dbparm());
        hdtest::write_text(dir_.file("language.ini"), config::language_ini_text(""));
    }

    // Creates a new page component for each request and hands it the session token when one is
    // set. It then calls onetripex with the client name, the argument string, a browser
    // identifier, the script name, an empty value, the action and the context. A failed call comes
    // back as "failure" plus its code, so tests can find it in the text.
    std::string request(const char* progid, const std::string& argstring, const std::string& action = "",
                        const std::string& context = "") {
        Component page;
        EXPECT_EQ(client().create(progid, page), 0) << client().last_error();
        if (!token_.empty()) {
            std::vector<Variant> token = {Variant(token_)};
            EXPECT_EQ(page.call("of_setsessiontoken", token, nullptr), 0);
        }
        std::vector<Variant> args = {Variant("dwClient"), Variant(argstring), Variant("Mozilla/5.0"),
                                     Variant("qvKnowledgeBase.asp"), Variant(""), Variant(action), Variant(context)};
        Variant result;
        const int32_t rc = page.call("onetripex", args, &result);
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }
    // The knowledge-base page: search text, product, options, the user's
    // connection and user, the offset in minutes.
    std::string search(const std::string& text, const std::string& product, const std::string& search_option,
                       const std::string& keyword_option, int user, int conn, const std::string& offset = "0") {
        // The argument string has eight newline-separated fields: text, product, search option,
        // keyword option, a fixed 0, connection, user and time offset.
        return request("Pelto.nv_kb_results", text + "\n" + product + "\n" + search_option + "\n" + keyword_option +
                                                  "\n0\n" + std::to_string(conn) + "\n" + std::to_string(user) + "\n" +
                                                  offset);
    }
    std::string home(int user, int conn) {
        // The home page takes only the user and the connection.
        return request("Pelto.nv_user_info_page", std::to_string(user) + "\n" + std::to_string(conn));
    }

    void add_call(int no, int cust, const std::string& problem, int closed, int published, int logged_by = kTech,
                  const std::string& contact = "", int web_call = 0, const Value& contract = Value(),
                  long duration = 0) {
        // Bound parameters carry the values, so problem texts and contact names need no quoting;
        // every call gets the same logging time and an empty solution.
        const std::vector<platform::db::Param> p = {
            {"n", Value(no)},         {"c", Value(cust)},         {"p", Value(problem)},
            {"closed", Value(closed)}, {"pub", Value(published)}, {"by", Value(logged_by)},
            {"contact", Value(contact)}, {"web", Value(web_call)}, {"cc", contract},
            {"d", Value(duration)}};
        ASSERT_EQ(trans().execute("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM, SOLUTION, "
                                  "CALL_CLOSED, PUBLISH_TO_WEB, LOGGED_BY, CONTACT_NAME, WEB_CALL, "
                                  "CUSTOMER_CONTRACT_NO, TOTAL_DURATION) VALUES (:n, :c, {ts '2026-03-01 10:00:00'}, "
                                  ":p, '', :closed, :pub, :by, :contact, :web, :cc, :d)",
                                  p),
                  0)
            << trans().sqlerrtext;
    }
    void set_tech_rights(const std::string& rights) {
        // Rights are written on the technician profile row, not on the user row.
        db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + rights + "' WHERE PROFILE_NO = " +
                  std::to_string(config::kTechnicianProfile));
    }
    void set_customer_rights(const std::string& rights) {
        db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + rights + "' WHERE PROFILE_NO = " +
                  std::to_string(config::kCustomerProfile));
    }
    long number(const std::string& sql) {
        std::vector<Value> row{Value()};
        // A failure leaves the null in place, answered as -1.
        (void)trans().select_into(sql, {}, row, std::vector<platform::db::Want>{platform::db::Want::Number});
        return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : -1;
    }
    // A date-time days from today, as the database's text.
    static std::string day(int days) {
        // Counted from the local date, so contract periods stay relative to the day of the run;
        // for example day(-1) is yesterday at midnight.
        const platform::Date d = platform::civil_from_days(platform::days_from_civil(platform::today_local()) + days);
        return platform::format_date_iso(d) + " 00:00:00";
    }
    void add_contract(int no, const char* description, int from_days, int to_days, int allowance, const char* type,
                      int value) {
        // CONTRACTS rows get the number plus 100, and every customer contract belongs to customer
        // 1; the clean-up in ContractsPanelWithoutCurrentContract deletes only contract numbers
        // above 100.
        db().exec("INSERT INTO CONTRACTS (CONTRACT_NO, DESCRIPTION) VALUES (" + std::to_string(100 + no) + ", '" +
                  description + "')");
        db().exec("INSERT INTO CUSTOMER_CONTRACTS (CUSTOMER_CONTRACT_NO, CUST_NO, CONTRACT_NO, DATE_FROM, DATE_TO, "
                  "CONTRACT_ALLOWANCE, ALLOWANCE_TYPE, ALLOWANCE_VALUE) VALUES (" +
                  std::to_string(no) + ", 1, " + std::to_string(100 + no) + ", {ts '" + day(from_days) + "'}, {ts '" +
                  day(to_days) + "'}, " + std::to_string(allowance) + ", '" + type + "', " + std::to_string(value) +
                  ")");
    }

    // The call numbers a page links to, in its order.
    static std::vector<long> shown(const std::string& page) {
        std::vector<long> out;
        const std::string link = "qvViewACall.asp?call_no=";
        // Each link yields the number that stol reads after it, in page order, so a call linked
        // twice is listed twice.
        for (size_t at = page.find(link); at != std::string::npos; at = page.find(link, at + 1))
            out.push_back(std::stol(page.substr(at + link.size())));
        return out;
    }
    std::vector<long> listed(const std::string& order) {
        // Reads the call numbers straight from the database in the given order, the reference that
        // paged results are compared with.
        std::vector<long> out;
        (void)trans().query("SELECT CALL_NO FROM LOGGED_CALLS ORDER BY " + order, {}, {},
                            [&](const std::vector<Value>& r) {
                                out.push_back(static_cast<long>(r[0].num()));
                                return true;
                            });
        return out;
    }
    static std::string next_context(const std::string& page) {
        // Searching from "dwClient_dw" skips any earlier sealed context on the page and takes the
        // results form's own.
        return hdtest::context_of(page.substr(page.find("dwClient_dw")));
    }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
    std::string token_;  // the request's session token, "" for none
};

// ---- the knowledge-base page ---------------------------------------------------

TEST_P(KbPages, TechnicianRightsDecideRefusalAndLinks) {
    // Call 1 is closed and call 2 is open; both are published and match "printer".
    add_call(1, 1, "printer jams", 1, 1);
    add_call(2, 1, "printer offline", 0, 1);
    struct Case {
        const char* name;
        std::string rights;
        bool refused;
        const char* closed_link;  // link of the closed call 1, "" none
        const char* open_link;    // link of the open call 2
    };
    // Without the knowledge-base right the page is refused and links back home. With that right
    // alone calls are listed without links. Adding the log right links both calls to the view
    // page, and adding the edit right as well sends the open call to the edit page.
    const Case cases[] = {
        {"NoKnowledgeBase", tech_rights({kLogSupportCall, kEditCallDetails}), true, "", ""},
        {"KnowledgeBaseOnly", tech_rights({kKnowledgeBase}), false, "", ""},
        {"LogWithoutEdit", tech_rights({kKnowledgeBase, kLogSupportCall}), false, "qvViewACall.asp?call_no=1",
         "qvViewACall.asp?call_no=2"},
        {"LogAndEdit", tech_rights({kKnowledgeBase, kLogSupportCall, kEditCallDetails}), false,
         "qvViewACall.asp?call_no=1", "qvEditACall.asp?call_no=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_tech_rights(c.rights);
        const std::string page = search("printer", "", "1", "1", kTech, kTechConn);
        EXPECT_EQ(has(page, "Insufficient Rights"), c.refused) << page.substr(0, 300);
        if (c.refused) {
            EXPECT_TRUE(has(page, "qvUserInfoPage.asp"));
            EXPECT_FALSE(has(page, "dwSearch"));
            continue;
        }
        EXPECT_TRUE(has(page, "dwSearch_ButtonClicked"));
        // Each case gives two call links, or none when no link is expected.
        EXPECT_EQ(count_of(page, "?call_no="), std::string(c.closed_link).empty() ? 0u : 2u) << page;
        if (*c.closed_link) {
            EXPECT_TRUE(has(page, std::string("href=\"") + c.closed_link + "\""));
            EXPECT_TRUE(has(page, std::string("href=\"") + c.open_link + "\""));
        }
    }
    // No search, refused or not, may leave rows in KB_SEARCH.
    EXPECT_EQ(number("SELECT COUNT(*) FROM KB_SEARCH"), 0);
}

TEST_P(KbPages, CustomersFindPublishedClosedCallsAndLinkByTheirRight) {
    add_call(1, 1, "printer jams", 1, 1);
    add_call(2, 1, "printer offline", 0, 1);   // open
    add_call(3, 2, "printer smokes", 1, 0);    // not published
    add_call(4, 2, "printer of another", 1, 1);  // another customer's, published: found
    for (char right : {'0', '1'}) {
        std::string rights(200, '1');
        // With every customer right set, index 80 (right 81) alone decides whether found calls
        // link to the view page.
        rights[80] = right;
        set_customer_rights(rights);
        const std::string page = search("printer", "", "1", "1", kCustomer, kCustomerConn);
        EXPECT_FALSE(has(page, "Insufficient Rights"));
        // Call 1 must appear either as its number or in a link, depending on the right.
        EXPECT_TRUE(has(page, ">1<") || has(page, "call_no=1"));
        EXPECT_EQ(has(page, "href=\"qvViewACall.asp?call_no=1\""), right == '1');
        EXPECT_EQ(has(page, "href=\"qvViewACall.asp?call_no=4\""), right == '1');
        // The open call and the unpublished call are never found, whatever the right.
        EXPECT_FALSE(has(page, "call_no=2\""));
        EXPECT_FALSE(has(page, "call_no=3\""));
    }
}

TEST_P(KbPages, TwentyOneCallsGetPriorAndNext) {
    set_tech_rights(tech_rights({kKnowledgeBase}));
    for (int i = 1; i <= 20; ++i) add_call(i, 1, "modem " + std::to_string(i), 1, 1);
    // Twenty matches fill a single page with no Next button; the twenty-first brings the button.
    EXPECT_FALSE(has(search("modem", "", "1", "1", kTech, kTechConn), "id=cb_next"));
    add_call(21, 1, "modem 21", 1, 1);
    const std::string page = search("modem", "", "1", "1", kTech, kTechConn);
    EXPECT_TRUE(has(page, "id=cb_next"));
    // The form shows the criteria and the number of calls found.
    EXPECT_TRUE(has(page, "value=\"modem\"")) << page;
    EXPECT_TRUE(has(page, ">21<"));
}

// Next pages through the list in its order: newest first where every call
// found is as relevant (one keyword, all keywords), most relevant first
// otherwise; each page what reading the whole list gives there.
TEST_P(KbPages, NextPagesThroughTheListInItsOrder) {
    set_tech_rights(tech_rights({kKnowledgeBase, kLogSupportCall}));
    // 45 published, closed calls whose day is 10 plus no * 7 % 11, so days repeat and the call
    // number breaks ties; every third call also mentions "router".
    for (int no = 1; no <= 45; ++no)
        db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, DATE_LOGGED, PROBLEM, SOLUTION, CALL_CLOSED, "
                  "PUBLISH_TO_WEB) VALUES (" + std::to_string(no) + ", 1, {ts '2026-03-" +
                  std::to_string(10 + no * 7 % 11) + " 10:00:00'}, 'modem " + (no % 3 ? "" : "router ") +
                  "down', '', 1, 1)");
    // Calls matching both keywords rank first; within each level the order is newest first, then
    // by call number.
    const std::string relevance = "CASE WHEN PROBLEM LIKE '%router%' THEN 2 ELSE 1 END DESC, ";
    // "modem" with one keyword and "modem down" with all keywords match every call equally, so
    // date order alone applies; "modem router" with one keyword puts the router calls first.
    for (const auto& [text, option, order] :
         {std::tuple{"modem", "1", std::string("DATE_LOGGED DESC, CALL_NO DESC")},
          std::tuple{"modem down", "2", std::string("DATE_LOGGED DESC, CALL_NO DESC")},
          std::tuple{"modem router", "1", relevance + "DATE_LOGGED DESC, CALL_NO DESC"}}) {
        SCOPED_TRACE(text);
        const std::string args = std::string(text) + "\n\n1\n" + option + "\n0\n" + std::to_string(kTechConn) +
                                 "\n" + std::to_string(kTech) + "\n0";
        std::vector<long> seen;
        std::string page = request("Pelto.nv_kb_results", args);
        EXPECT_TRUE(has(page, ">45<")) << "the total";
        // Three pages of twenty cover all 45 calls. Each Next posts the previous page's context,
        // and the request after the third page is made but never read.
        for (int n = 0; n < 3; ++n) {
            const std::vector<long> rows = shown(page);
            seen.insert(seen.end(), rows.begin(), rows.end());
            page = request("Pelto.nv_kb_results", args, "PageNext", next_context(page));
        }
        // Joined together, the pages must equal the whole list in its order, with no call skipped
        // or repeated.
        EXPECT_EQ(seen, listed(order));
    }
}

// Next shows the total and the levels of the search it pages through,
// counted with its first page: calls found meanwhile do not move the total
// (no count ran) and show in the rows where the list now has them; a new
// search counts them, and so does a request with a context of another
// search or an altered one. (Page 2 of 65 is read from the front: a page
// read from the far end of a list that grew is counted from its end.)
TEST_P(KbPages, NextKeepsTheSearchsCounts) {
    set_tech_rights(tech_rights({kKnowledgeBase, kLogSupportCall}));
    // 65 calls, a third of them mentioning router. The first search counts all 65, and three more
    // router calls are added after it.
    for (int no = 1; no <= 65; ++no) add_call(no, 1, no % 3 ? "modem down" : "modem router down", 1, 1);
    const std::string tail = "\n0\n" + std::to_string(kTechConn) + "\n" + std::to_string(kTech) + "\n0";
    const std::string args = "modem router\n\n1\n1" + tail;
    const std::string page = request("Pelto.nv_kb_results", args);
    ASSERT_TRUE(has(page, ">65<")) << "the total";
    for (int no = 66; no <= 68; ++no) add_call(no, 1, "modem router down", 1, 1);

    // Page 2 keeps the first page's total of 65, but its rows are positions 20 to 39 of the
    // current list, where the three new router calls, with the highest numbers, sit at the front.
    const std::string second = request("Pelto.nv_kb_results", args, "PageNext", next_context(page));
    EXPECT_TRUE(has(second, ">65<")) << "the first page's total";
    const std::vector<long> now = listed("CASE WHEN PROBLEM LIKE '%router%' THEN 2 ELSE 1 END DESC, CALL_NO DESC");
    EXPECT_EQ(shown(second), std::vector<long>(now.begin() + 20, now.begin() + 40));

    EXPECT_TRUE(has(request("Pelto.nv_kb_results", args), ">68<")) << "a new search";
    const std::string other =
        request("Pelto.nv_kb_results", "modem router down\n\n1\n1" + tail, "PageNext", next_context(page));
    EXPECT_TRUE(has(other, ">68<")) << "another search's context counts again";
    std::string altered = next_context(page);
    // Flipping one bit in the middle of the sealed context must make it fail its check, so the
    // request counts again like a new search.
    altered[altered.size() / 2] ^= 1;
    const std::string forged = request("Pelto.nv_kb_results", args, "PageNext", altered);
    EXPECT_TRUE(has(forged, ">68<")) << "an altered context counts again";
}

// The search writes no keyword rows and reads none: rows an earlier version
// left behind count for nothing, on every way through a request (a normal
// one, a refused post, a retrieval that fails).
TEST_P(KbPages, KeywordRowsAreNeitherWrittenNorRead) {
    set_tech_rights(tech_rights({kKnowledgeBase}));
    add_call(1, 1, "printer jams", 1, 1);
    // A leftover keyword row for the technician's connection, with a keyword that no call
    // contains.
    db().exec("INSERT INTO KB_SEARCH (CONNECTION_ID, CALL_KEYWORD) VALUES (" + std::to_string(kTechConn) +
              ", '%ZZZ%')");
    std::string page = search("printer driver", "", "1", "1", kTech, kTechConn);
    EXPECT_TRUE(has(page, ">50%<")) << page;  // one of two keywords
    EXPECT_EQ(number("SELECT COUNT(*) FROM KB_SEARCH"), 1);

    // A post with an unknown action and a context that cannot be read.
    page = request("Pelto.nv_kb_results", "printer\n\n1\n1\n0\n" + std::to_string(kTechConn) + "\n" +
                                              std::to_string(kTech) + "\n0",
                   "garbage", "not a context");
    EXPECT_EQ(number("SELECT COUNT(*) FROM KB_SEARCH"), 1);

    // Renaming a category table makes the retrieval fail; the page must still come back without a
    // failure code and leave KB_SEARCH alone.
    db().exec("ALTER TABLE CALL_CATEGORIES RENAME TO CALL_CATEGORIES_GONE");
    page = search("printer", "", "1", "1", kTech, kTechConn);
    EXPECT_FALSE(has(page, "failure")) << page;
    EXPECT_EQ(number("SELECT COUNT(*) FROM KB_SEARCH"), 1);
}

TEST_P(KbPages, BadInputGivesAList) {
    set_tech_rights(tech_rights({kKnowledgeBase}));
    add_call(1, 1, "printer jams", 1, 1);
    // A very long text, non-numeric product and options, wildcard and quote characters, SQL text
    // and markup must each still give the results page, with the markup escaped.
    const std::string long_text(10000, 'x');
    struct Case {
        std::string text, product, search_option, keyword_option;
    };
    const Case cases[] = {
        {long_text, "", "1", "1"},
        {",,, ,", "abc", "x", "y"},
        {"\"'~\\%_", "1.5", "-3", "99999999999"},
        {"'; DROP TABLE LOGGED_CALLS; --", "1 OR 1=1", "1", "1"},
        {"<script>alert(1)</script>", "<b>", "1", "2"},
    };
    for (const Case& c : cases) {
        const std::string page = search(c.text, c.product, c.search_option, c.keyword_option, kTech, kTechConn);
        EXPECT_TRUE(has(page, "dwClient")) << page.substr(0, 300);
        EXPECT_FALSE(has(page, "<script>alert")) << "the text reaches the page unescaped";
        EXPECT_FALSE(has(page, "<b>"));
    }
    // The SQL text must not have touched the calls table, and no keyword rows may be left.
    EXPECT_EQ(number("SELECT COUNT(*) FROM LOGGED_CALLS"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM KB_SEARCH"), 0);
}

// "(All)" is the form's null product: the drop-down takes the empty choice
// (the browser would otherwise refuse it as invalid), and a search sent
// without a product (empty, or the text null) shows "(All)" chosen and
// finds every product's calls; with the list cache on or off.
TEST_P(KbPages, TheProductGoesBackToAll) {
    set_tech_rights(tech_rights({kKnowledgeBase}));
    add_call(1, 1, "printer jams", 1, 1);
    add_call(2, 1, "printer smoke", 1, 1);
    // Calls 1 and 2 get products 1 and 2, so a product filter finds exactly one call.
    db().exec("UPDATE LOGGED_CALLS SET PRODUCT_NO = CALL_NO");
    // The product control in the form's client object: ["product_no",column,"dddw",...,nil].
    static const std::regex product(R"(\["product_no",\d+,"dddw",(?:"[^"]*",){4}([01])\])");
    for (const bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "cache on" : "cache off");
        // Rewrites the database settings on each round, adding ListCache=0 on the second, so both
        // list-cache settings are tried.
        hdtest::write_text(dir_.file("tressa.ini"), "[Application]\nDBServer=SQLite\n[Database1]\nDBMS=ODBC\nDBParm=" +
                                                        db().dbparm() + (cache ? "\n" : "\nListCache=0\n"));
        for (const char* sent : {"", "null", "2"}) {
            SCOPED_TRACE(std::string("product=") + sent);
            const std::string page = search("printer", sent, "1", "1", kTech, kTechConn);
            std::smatch m;
            ASSERT_TRUE(std::regex_search(page, m, product)) << page.substr(page.find("ctrls:"), 300);
            EXPECT_EQ(m[1], "1") << "the empty choice is taken as null";
            // An empty product and the text "null" both mean no product: (All) is chosen and both
            // calls are counted; "2" picks one product and one call.
            const bool all = *sent != '2';
            EXPECT_EQ(has(page, "<option value=\"\" selected>(All)</option>"), all) << page.substr(0, 2000);
            static const std::regex total(R"(id="dwSearch_cf_totalcalls"[^>]*>(\d+)<)");
            ASSERT_TRUE(std::regex_search(page, m, total));
            EXPECT_EQ(m[1], all ? "2" : "1") << "every product's calls, or the one product's";
        }
    }
}

TEST_P(KbPages, SessionAndFieldCount) {
    // The empty time-zone field drops out: seven fields, no session.
    EXPECT_EQ(request("Pelto.nv_kb_results", "printer\n\n1\n1\n0\n" + std::to_string(kTechConn) + "\n" +
                                                 std::to_string(kTech) + "\n"),
              "SessionEnded");
    // An unknown connection number ends the session on either page.
    EXPECT_EQ(search("printer", "", "1", "1", kTech, 99), "SessionEnded");
    EXPECT_EQ(home(kTech, 99), "SessionEnded");
    // A home request with only one field ends the session too.
    EXPECT_EQ(request("Pelto.nv_user_info_page", "1"), "SessionEnded");
}

// A connection bound to its logon: the embedded form and panel check in
// with the same session as the page around them.
TEST_P(KbPages, EmbeddedPagesShareTheSession) {
    set_tech_rights(tech_rights({kKnowledgeBase}));
    add_call(1, 1, "printer jams", 1, 1);
    add_contract(1, "Gold", -30, 120, 1, "C", 10);
    // Once the connection carries a session token, a request without that token is refused even
    // though the connection is checked in.
    db().exec("UPDATE SYS_CONNECTIONS SET SESSION_TOKEN = 'logon-token'");
    EXPECT_EQ(search("printer", "", "1", "1", kTech, kTechConn), "SessionEnded") << "no token, no session";
    token_ = "logon-token";
    const std::string page = search("printer", "", "1", "1", kTech, kTechConn);
    EXPECT_TRUE(has(page, "dwSearch_ButtonClicked")) << page.substr(0, 300);
    EXPECT_TRUE(has(page, "dwSearch_dataForm"));
    // Every connection got the same token, so the customer's home page and its contracts panel
    // pass as well.
    EXPECT_TRUE(has(home(kCustomer, kCustomerConn), "Current contract(s):"));
}

// ---- the home page ------------------------------------------------------------------

TEST_P(KbPages, HomePageCountsTheUsersCalls) {
    // Customer 1 has call 1 (logged by the technician under the contact name), call 2 (closed,
    // logged by the customer) and call 3 (a web call); call 4 belongs to customer 2.
    add_call(1, 1, "a", 0, 0, kTech, "Carol Baker");
    add_call(2, 1, "b", 1, 0, kCustomer, "");
    add_call(3, 1, "c", 0, 0, kTech, "", 1);
    add_call(4, 2, "d", 0, 0, kTech, "Carol Baker");
    struct Case {
        int web_calls, user_calls;
        const char* contact;
        long open, total;
    };
    const Case cases[] = {
        {0, 0, "Carol Baker", 2, 3},  // every call of the customer
        {0, 1, "", 0, 1},             // only those the user logged
        {0, 1, "Carol Baker", 1, 2},  // logged, or under the contact name
        {1, 0, "Carol Baker", 1, 1},  // web calls
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.web_calls) + std::to_string(c.user_calls) + c.contact);
        // Changes the customer user's call settings and contact name; the home page counts follow
        // them.
        db().exec("UPDATE USERS SET WEB_CALLS = " + std::to_string(c.web_calls) +
                  ", USER_CALLS = " + std::to_string(c.user_calls) + ", CONTACT_NAME = '" + c.contact +
                  "' WHERE USER_ID = " + std::to_string(kCustomer));
        const std::string page = home(kCustomer, kCustomerConn);
        EXPECT_TRUE(has(page, "href=\"qvViewOpenCalls.asp\">" + std::to_string(c.open) + "<")) << page;
        EXPECT_TRUE(has(page, "href=\"qvViewAllCalls.asp\">" + std::to_string(c.total) + "<")) << page;
    }
    // A technician without a customer counts every call.
    const std::string page = home(kTech, kTechConn);
    // A technician counts all four calls, three of them open.
    EXPECT_TRUE(has(page, "href=\"qvViewOpenCalls.asp\">3<")) << page;
    EXPECT_TRUE(has(page, "href=\"qvViewAllCalls.asp\">4<"));
    // ... calls without a customer too (they have no kept count of their own).
    db().exec("INSERT INTO LOGGED_CALLS (CALL_NO, CUST_NO, CALL_CLOSED) VALUES (90, NULL, 0)");
    const std::string with_orphan = home(kTech, kTechConn);
    EXPECT_TRUE(has(with_orphan, "href=\"qvViewOpenCalls.asp\">4<")) << with_orphan;
    EXPECT_TRUE(has(with_orphan, "href=\"qvViewAllCalls.asp\">5<"));
}

TEST_P(KbPages, HomePageGreetingAndGoTarget) {
    // With a blank contact name and no full name, the greeting falls back to the user name.
    db().exec("UPDATE USERS SET CONTACT_NAME = '  ', USER_FULLNAME = '' WHERE USER_ID = " + std::to_string(kCustomer));
    std::string page = home(kCustomer, kCustomerConn);
    EXPECT_TRUE(has(page, ">CUSTOMER<")) << page;
    // A customer's Go box opens the call view.
    EXPECT_TRUE(has(page, "\"target\":\"qvViewACall.asp\""));
    struct Case {
        std::string rights;
        const char* target;
    };
    // The technician's Go target is the check page with both log and edit rights, the view page
    // with the log right alone, and empty without either.
    const Case cases[] = {{tech_rights({kLogSupportCall, kEditCallDetails}), "qvCheckCall.asp"},
                          {tech_rights({kLogSupportCall}), "qvViewACall.asp"},
                          {tech_rights({kKnowledgeBase}), ""}};
    for (const Case& c : cases) {
        set_tech_rights(c.rights);
        page = home(kTech, kTechConn);
        EXPECT_TRUE(has(page, std::string("\"target\":\"") + c.target + "\"")) << c.target;
        EXPECT_TRUE(has(page, "Terry Tech"));
        EXPECT_FALSE(has(page, "dwContracts")) << "a technician never gets the contracts panel";
    }
}

// ---- the contracts panel -------------------------------------------------------------

TEST_P(KbPages, ContractsPanelListsCurrentContractsWithAllowances) {
    add_contract(1, "Gold", -30, 120, 1, "C", 10);
    add_contract(2, "Hourly", -30, 60, 1, "H", 2);
    add_contract(3, "Plain", 10, 0, 0, "C", 5);    // ends today: current, though not begun (from after to)
    add_contract(4, "Expired", -60, -1, 1, "C", 5);  // ended yesterday
    // Contract 1 allows 10 calls and has three calls; contract 2 allows 2 hours and has calls of
    // 3600 and 1800 seconds.
    for (int i = 1; i <= 3; ++i) add_call(i, 1, "x", 1, 0, kTech, "", 0, Value(1));
    add_call(4, 1, "y", 1, 0, kTech, "", 0, Value(2), 3600);
    add_call(5, 1, "z", 1, 0, kTech, "", 0, Value(2), 1800);
    // Today read before and after: a request across midnight is asked again.
    std::string page;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const platform::Date before = platform::today_local();
        page = home(kCustomer, kCustomerConn);
        if (platform::today_local() == before) break;
    }
    // 10 calls less the three used leaves 7; 2 hours less the 5400 seconds used leaves 00 : 30 :
    // 00. Each allowance and each remainder must appear on the page.
    EXPECT_TRUE(has(page, "Current contract(s):")) << page;
    EXPECT_TRUE(has(page, "10 calls"));
    EXPECT_TRUE(has(page, "7 calls"));
    EXPECT_TRUE(has(page, "2 hours"));
    EXPECT_TRUE(has(page, "00 : 30 : 00"));
    EXPECT_FALSE(has(page, "Expired"));
    // Ending soonest first: Plain (today), Hourly, Gold.
    const size_t plain = page.find("Plain"), hours = page.find("Hourly"), gold = page.find("Gold");
    ASSERT_NE(plain, std::string::npos);
    EXPECT_LT(plain, hours);
    EXPECT_LT(hours, gold);
}

TEST_P(KbPages, ContractsPanelWithoutCurrentContract) {
    struct Case {
        int warning;
        bool expired;
        const char* shown;
    };
    // With warnings on, expired contracts give the out-of-contract note and having none at all
    // gives the no-contracts note; with warnings off, expired contracts give no panel at all.
    const Case cases[] = {{1, true, "You are currently out of contract."},
                          {1, false, "You have no contracts."},
                          {0, true, ""}};
    for (const Case& c : cases) {
        // Removes the previous round's contracts, including their CONTRACTS rows above 100, before
        // adding this round's.
        ASSERT_GE(trans().execute("DELETE FROM CUSTOMER_CONTRACTS"), 0) << trans().sqlerrtext;
        ASSERT_GE(trans().execute("DELETE FROM CONTRACTS WHERE CONTRACT_NO > 100"), 0) << trans().sqlerrtext;
        if (c.expired) {
            add_contract(1, "Old", -400, -200, 0, "C", 0);
            add_contract(2, "Older", -800, -600, 0, "C", 0);
        }
        db().exec("UPDATE CUSTOMERS SET CONTRACT_WARNING_OPTION = " + std::to_string(c.warning) + " WHERE CUST_NO = 1");
        const std::string page = home(kCustomer, kCustomerConn);
        if (*c.shown) {
            EXPECT_TRUE(has(page, c.shown)) << page;
            EXPECT_FALSE(has(page, "Current contract(s):"));
        } else {
            EXPECT_FALSE(has(page, "dwContracts")) << page;
        }
    }
}

// Instantiates the parameterized suite through the shared database-test macro.
HD_INSTANTIATE_DB_TEST(KbPages);

}  // namespace
