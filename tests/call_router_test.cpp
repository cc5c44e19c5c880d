// The call router and the call-not-found page of hdcalls, reached through
// the automation client on a demo install, on both databases.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "component_test_util.h"
#include "config/schema/schema.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "test_db.h"

namespace {

namespace pa = platform::automation;
using pa::Component;
using pa::Variant;

// Tests, through the automation client, two components of the hdcalls library: the router, which
// picks the view or edit page for a call number and user, and the page that renders call-not-found
// text. The CallRouter fixture loads the demo database and fixes the closed state of calls 1 to 3.
// It then points the registry at a temporary install folder and writes settings there that reach
// the test database. Tests that need a dead database overwrite those settings, either before a
// component first connects or after, to show that an open connection is kept. Most tests read the
// folder's log file to check that failures write one line each and never the password.
constexpr const char* kView = "qvViewACall.asp";
constexpr const char* kEdit = "qvEditACall.asp";
constexpr const char* kNotFound = "CallNotFound";

using hdtest::has;

// Counts CRLF pairs, so a last line without a trailing CRLF is not counted, and the search resumes
// two bytes on. For example, "a\r\nb\r\n" gives 2 and "a\r\nb" gives 1.
size_t count_lines(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
    return n;
}

// Every component in these tests comes from this one client of the hdcalls library, returned by
// reference, so its last_error text reflects the most recent create.
pa::Client& client() { return hdtest::library_client(HD_TEST_LIB_HDCALLS); }

// Demo install (no call 4000); calls 1 to 3 set to closed, open and a null
// state, so the cases do not depend on the demo's mix.
class CallRouter : public hdtest::DbTest {
protected:
    // The order matters: the base SetUp opens the database before the demo data is loaded into it.
    // The registry must name dir_ before components are created, because the settings file that
    // they read is written there.
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::demo_database(trans()));
        db().exec("UPDATE LOGGED_CALLS SET CALL_CLOSED = 1 WHERE CALL_NO = 1");
        db().exec("UPDATE LOGGED_CALLS SET CALL_CLOSED = 0 WHERE CALL_NO = 2");
        // A NULL closed flag lets the cases check that an unknown state is routed like an open
        // call.
        db().exec("UPDATE LOGGED_CALLS SET CALL_CLOSED = NULL WHERE CALL_NO = 3");
        registry_.install_dir(dir_.path());
        write_tressa_ok();
    }

    void write_tressa_ok() {
        hdtest::write_tressa(dir_, db().dbparm());
    }
    // The connect string names a driver that cannot load, and it carries a password that the tests
    // then search for in the log to prove that it is never written.
    void write_tressa_unreachable() {
        hdtest::write_text(dir_.file("tressa.ini"),
                           "[Database1]\nDBParm=ConnectString='DRIVER={No Such Driver};UID=a;PWD=topsecret'\n");
    }
    // Pelto.log sits in the install folder; tests compare it with the empty string when nothing
    // should have failed.
    std::string log() const { return hdtest::read_text(dir_.file("Pelto.log")); }
    // Looks up the user by a named parameter and asks for the column as a number. A select that
    // does not return 0 records a test failure, and a missing row gives -1, which the callers'
    // ASSERT_GT then rejects.
    long user_id(const char* name) {
        std::vector<platform::Value> row;
        const platform::db::Param p[] = {{"name", platform::Value(name)}};
        const platform::db::Want w[] = {platform::db::Want::Number};
        EXPECT_EQ(trans().select_into("SELECT USER_ID FROM USERS WHERE USER_NAME = :name", p, row, w), 0);
        return row.empty() ? -1 : static_cast<long>(row[0].num());
    }

    // A failing create records a failure with the client's error text but still returns the empty
    // Component, so the test goes on.
    static Component create(const char* progid) {
        Component c;
        EXPECT_EQ(client().create(progid, c), 0) << client().last_error();
        return c;
    }
    // Turns a nonzero return code into "failure N". A failed call then compares unequal to every
    // expected page name or value and reports its code, instead of aborting the test.
    static std::string call(Component& c, const char* member, std::vector<Variant> args = {}) {
        Variant result;
        const int32_t rc = c.call(member, args, &result);
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }
    // Creates a new router for each query, passing the call number as text and the user id as a
    // 32-bit integer.
    static std::string which(const std::string& call_no, long user) {
        Component router = create("Pelto.nv_retrieve_call");
        return call(router, "of_which_page", {Variant(call_no), Variant(static_cast<int32_t>(user))});
    }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
};

// Vector equality makes both the order and the count of the members significant. The router is
// created here through its versioned ProgID, and in the other tests through the plain one.
TEST(CallRouterComponent, MembersInInterfaceOrder) {
    struct Case {
        const char* progid;
        std::vector<std::string> members;
    } cases[] = {
        {"Pelto.nv_nocalldetails",
         {"onetripex", "of_getdbserver", "of_getappinifile", "of_getdbparm", "of_connectdb", "of_connect"}},
        {"Pelto.nv_retrieve_call.1.0",
         {"of_settrans", "of_getinifile", "of_getsqlerrtext", "of_getsqldbcode", "of_connectdb",
          "of_getinifilepath", "of_getdbparm", "of_getusertype", "of_iscallclosed", "of_which_page",
          "of_which_page_session", "of_databaseunreachable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progid);
        Component comp;
        ASSERT_EQ(client().create(c.progid, comp), 0) << client().last_error();
        const hd_type_info* t = comp.type_info();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(hdtest::member_names(*t), c.members);
    }
}

// The number must be plain decimal digits with optional surrounding blanks and leading zeros, from
// 1 up to 2147483647. Anything else, such as a sign, a fraction, an exponent, trailing text or a
// value past the 32-bit range, gives CallNotFound for any user. A valid number gives the edit page
// only to the technician and only when the call is not closed. A missing call counts as not
// closed. Unknown, zero and negative user ids get the view page.
TEST_P(CallRouter, WhichPage) {
    const long tech = user_id("TECH");
    const long customer = user_id("CUSTOMER");
    ASSERT_GT(tech, 0);
    ASSERT_GT(customer, 0);
    struct Case {
        const char* call_no;
        long user;
        const char* expect;
    } cases[] = {
        {"1", tech, kView},      // closed
        {"2", tech, kEdit},      // open
        {"3", tech, kEdit},      // null state counts as open
        {"4000", tech, kEdit},   // no such call: the edit page answers for it
        {" 2 ", tech, kEdit},    // blanks around the number
        {"002", tech, kEdit},
        {"1", customer, kView},
        {"2", customer, kView},  // customers never get the edit page
        {"4000", customer, kView},
        {"2", 999999, kView},    // no such user
        {"2", 0, kView},
        {"2", -1, kView},
        {"abc", tech, kNotFound},
        {"", tech, kNotFound},
        {"   ", tech, kNotFound},
        {"-5", tech, kNotFound},
        {"0", tech, kNotFound},
        {"+2", tech, kNotFound},
        {"2.0", tech, kNotFound},
        {"1e3", tech, kNotFound},
        {"2abc", tech, kNotFound},
        {"2 3", tech, kNotFound},
        {"2147483647", tech, kEdit},
        {"2147483648", tech, kNotFound},
        {"99999999999", tech, kNotFound},
        {"2; DROP TABLE LOGGED_CALLS", tech, kNotFound},
        {"abc", customer, kNotFound},
    };
    // The call number is quoted in the trace so that the empty and blank-only cases stay
    // distinguishable in a failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.call_no + "\" user " + std::to_string(c.user));
        EXPECT_EQ(which(c.call_no, c.user), c.expect);
    }
    // None of these routings may write to the log, not even the refused numbers.
    EXPECT_EQ(log(), "");
}

// User type 1 is the technician, 2 the customer and 0 an unknown id. Only call 1 is closed: the
// NULL state of call 3 and the missing call 4000 both read as false.
TEST_P(CallRouter, Reads) {
    Component router = create("Pelto.nv_retrieve_call");
    ASSERT_EQ(call(router, "of_connectdb"), "1");
    const auto type = [&](long id) { return call(router, "of_getusertype", {Variant(static_cast<int32_t>(id))}); };
    const auto closed = [&](long no) { return call(router, "of_iscallclosed", {Variant(static_cast<int32_t>(no))}); };
    EXPECT_EQ(type(user_id("TECH")), "1");
    EXPECT_EQ(type(user_id("CUSTOMER")), "2");
    EXPECT_EQ(type(999999), "0");
    EXPECT_EQ(closed(1), "true");
    EXPECT_EQ(closed(2), "false");
    EXPECT_EQ(closed(3), "false");
    EXPECT_EQ(closed(4000), "false");
    // Out of the 32-bit range the automation boundary refuses the call.
    Component r2 = create("Pelto.nv_retrieve_call");
    // 3e10 is a double far above 2147483647, so it cannot narrow to the member's 32-bit argument.
    std::vector<Variant> huge = {Variant(3e10)};
    EXPECT_NE(r2.call("of_iscallclosed", huge), 0);
}

// A database that does not answer: the view page for any text, one log line
// per call, no password in it; the error is readable afterwards.
TEST_P(CallRouter, UnreachableDatabase) {
    // The settings are broken before the router exists, so its first connect already fails.
    write_tressa_unreachable();
    Component router = create("Pelto.nv_retrieve_call");
    // Even text that is not a number gets the view page here, because the failed connection
    // decides before the number is checked.
    EXPECT_EQ(call(router, "of_which_page", {Variant("2"), Variant(int32_t{1})}), kView);
    EXPECT_EQ(call(router, "of_which_page", {Variant("abc"), Variant(int32_t{1})}), kView);
    // Two failed calls must give exactly two lines, so each call logs its failure once.
    EXPECT_EQ(count_lines(log()), 2u) << log();
    // rfind with position 0 is a starts-with test. The doubled backslash in the literal matches a
    // backslash followed by n as written in the log, not a newline.
    EXPECT_EQ(log().rfind("Could not connect to database.\\nDBCode : ", 0), 0u) << log();
    EXPECT_TRUE(has(log(), "\\nDBText : ")) << log();
    EXPECT_FALSE(has(log(), "topsecret")) << log();
    // The error text of the failed connect stays readable on the same component after the calls.
    EXPECT_FALSE(call(router, "of_getsqlerrtext").empty());
}

// The connection stays open on the thread; the settings are read again on
// every call but only count at the next connect.
TEST_P(CallRouter, OpenConnectionIsReused) {
    // Connects with working settings first, then breaks them. The edit page for call 2 and the
    // empty log show that the open connection answered, not the unreachable settings.
    Component router = create("Pelto.nv_retrieve_call");
    ASSERT_EQ(call(router, "of_connectdb"), "1");
    write_tressa_unreachable();
    EXPECT_EQ(call(router, "of_which_page", {Variant("2"), Variant(static_cast<int32_t>(user_id("TECH")))}), kEdit);
    EXPECT_EQ(log(), "");
    // The seven fields handed to of_settrans name ODBC and otherwise blank values. connectdb still
    // returns 1 afterwards, because the thread's connection is already open.
    std::vector<Variant> fields = {Variant("ODBC"), Variant("x"), Variant(""), Variant(""),
                                   Variant(""), Variant(""), Variant("")};
    EXPECT_EQ(call(router, "of_settrans", fields), "1");
    EXPECT_EQ(call(router, "of_connectdb"), "1");
}

TEST_P(CallRouter, Settings) {
    Component router = create("Pelto.nv_retrieve_call");
    Component page = create("Pelto.nv_nocalldetails");
    // The install folder comes from the registry set in SetUp, and the page's application ini is
    // tressa.ini inside it.
    EXPECT_EQ(call(router, "of_getinifilepath"), dir_.path());
    EXPECT_EQ(call(page, "of_getappinifile"), dir_.file("tressa.ini"));
    std::vector<Variant> ini = {Variant(dir_.file("tressa.ini")), Variant("kept")};
    // The second argument is written back through the argument vector. On success it is replaced
    // by the path. For a missing file the call still returns 0 at the automation level, its own
    // result is -1, and the argument keeps what was passed.
    EXPECT_EQ(router.call("of_getinifile", ini), 0);
    EXPECT_EQ(ini[1].to_display(), dir_.file("tressa.ini"));
    std::vector<Variant> missing = {Variant(dir_.file("none.ini")), Variant("kept")};
    Variant rc;
    EXPECT_EQ(router.call("of_getinifile", missing, &rc), 0);
    EXPECT_EQ(rc.to_display(), "-1");
    EXPECT_EQ(missing[1].to_display(), "kept");

    // Without a DBServer key the router takes the third login, the page the
    // InterBase one.
    hdtest::write_text(dir_.file("tressa.ini"),
                       "[Logins]\ninterbase_uid=IBUSER\ninterbase_pwd=ibpw\nother_uid=OTHER\nother_pwd=opw\n");
    std::vector<Variant> db1 = {Variant("Database1")};
    EXPECT_EQ(call(router, "of_getdbparm", db1), "ConnectString='UID=OTHER;PWD=opw'");
    EXPECT_EQ(call(page, "of_getdbparm", db1), "ConnectString='UID=IBUSER;PWD=ibpw'");
    // Without a DBServer key the page reports Interbase as the server, which matches its choice of
    // the interbase login above.
    EXPECT_EQ(call(page, "of_getdbserver"), "Interbase");
}

TEST_P(CallRouter, CallNotFoundPage) {
    // A known web title lets the test see that the page connected to the database to read it.
    db().exec("UPDATE SYSPARAMS SET WEB_TITLE = 'Harbour Help'");
    Component keeper = create("Pelto.nv_nocalldetails");  // one instance for both calls
    const std::string first = call(keeper, "onetripex");
    EXPECT_TRUE(has(first, "Call details cannot be displayed.")) << first;
    EXPECT_TRUE(has(first, "<A href=\"qvUserInfoPage.asp\" id=A1><FONT size=3>Try Again</FONT></A>")) << first;
    EXPECT_TRUE(has(first, "<font class=qvPageTitle>Call Details</font>")) << first;
    EXPECT_TRUE(has(first, "Harbour Help")) << "connected for the title";
    write_tressa_unreachable();
    // The same instance, called after the settings were broken, must return identical text and log
    // nothing, so its first connection is reused.
    EXPECT_EQ(call(keeper, "onetripex"), first) << "the open connection is kept";
    EXPECT_EQ(log(), "");
}

TEST_P(CallRouter, CallNotFoundPageWithoutDatabase) {
    write_tressa_unreachable();
    // A new instance on each pass: every instance fails to connect, still renders the message
    // without a title, and adds exactly one log line, so after pass i the log holds i lines.
    for (int i = 1; i <= 2; ++i) {
        Component page = create("Pelto.nv_nocalldetails");
        const std::string text = call(page, "onetripex");
        EXPECT_TRUE(has(text, "Call details cannot be displayed.")) << text;
        EXPECT_FALSE(has(text, "Pelliton")) << "no title without a connection";
        EXPECT_EQ(count_lines(log()), static_cast<size_t>(i)) << log();
    }
    // The page's failure line starts with its own prefix, which differs from the router's "Could
    // not connect" line.
    EXPECT_EQ(log().rfind("SetTrans DBCode = ", 0), 0u) << log();
    EXPECT_FALSE(has(log(), "topsecret"));
    // With the settings file deleted the page still renders its message, and of_connect reports
    // the failure as -1.
    std::remove(dir_.file("tressa.ini").c_str());
    Component page = create("Pelto.nv_nocalldetails");
    EXPECT_TRUE(has(call(page, "onetripex"), "Call details cannot be displayed."));
    EXPECT_EQ(call(page, "of_connect"), "-1");
}

// Instantiates the fixture's parameterised tests over the database parameters that the macro
// supplies.
HD_INSTANTIATE_DB_TEST(CallRouter);

}  // namespace
