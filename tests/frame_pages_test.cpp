// The logon, logon-failure and session-ended pages reached as the web host
// reaches them: created by programmatic name from the hdframe library on a
// demo install, on both databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component_test_util.h"
#include "config/schema/schema.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/text.h"
#include "test_db.h"

namespace {

namespace pa = platform::automation;
using pa::Component;
using pa::Variant;

using hdtest::has;

// Counts CRLF terminators, so a final line without "\r\n" is not counted: "a\r\nb\r\n" gives 2.
// Each search resumes two characters past the previous match.
size_t count_lines(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
    return n;
}

// The hdframe library's client; every component in these tests is created through it.
pa::Client& client() { return hdtest::library_client(HD_TEST_LIB_HDFRAME); }

// The header's title cell, without the blanks around it.
std::string header_title(const std::string& page) {
    // Returns a marker text when no title cell exists, so a test expecting an empty title can tell
    // a missing cell from an empty one.
    size_t at = page.find("<TD class=qvHeader");
    if (at == std::string::npos) return "<no title cell>";
    at = page.find('>', at) + 1;
    return std::string(platform::text::trim(std::string_view(page).substr(at, page.find("</TD>", at) - at)));
}

// Each test runs on the demo database, with the registry's install folder pointed at a temporary
// folder whose tressa.ini holds the test database's DBParm. The base SetUp must run first because
// trans() and db() depend on it.
class FramePages : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(hdtest::demo_database(trans()));
        registry_.install_dir(dir_.path());
        write_tressa_ok();
    }

    void write_tressa_ok() {
        hdtest::write_tressa(dir_, db().dbparm());
    }
    // A database that cannot be reached, with a password that must never
    // reach the log.
    void write_tressa_unreachable() {
        // Names a driver that cannot be loaded, so any connection attempt fails, and carries a
        // password that the tests check never appears in Pelto.log.
        hdtest::write_text(dir_.file("tressa.ini"),
                           "[Database1]\nDBParm=ConnectString='DRIVER={No Such Driver};UID=a;PWD=topsecret'\n");
    }
    // The argument is pasted into the SQL as a literal, so callers pass "NULL" or a quoted text
    // such as "'Harbour Help'".
    void set_title(const char* sql_value) {
        db().exec(std::string("UPDATE SYSPARAMS SET WEB_TITLE = ") + sql_value);
    }
    // Read from the install folder; tests compare it with "" to show that nothing was logged.
    std::string log() const { return hdtest::read_text(dir_.file("Pelto.log")); }

    // A failed create is only an EXPECT, so the test goes on with the empty component and its
    // later calls fail.
    static Component create(const char* progid) {
        Component c;
        EXPECT_EQ(client().create(progid, c), 0) << client().last_error();
        return c;
    }
    static std::string call(Component& c, const char* member, std::vector<Variant> args = {}) {
        Variant result;
        const int32_t rc = c.call(member, args, &result);
        // A failing call becomes "failure <rc>", which cannot equal any expected page or return
        // code.
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }
    // One request: a fresh component whose instance ends with it unless
    // another component of the library lives on this thread.
    static std::string page(const char* progid, std::vector<Variant> args = {}) {
        Component c = create(progid);
        return call(c, "onetripex", std::move(args));
    }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
};

// No database is needed here. The logon-failure component lists its members in a different order
// from the logon one. The third progid carries a suffix and still resolves.
TEST(FramePagesComponent, MembersInInterfaceOrder) {
    const std::vector<std::string> connection = {"of_connectdb", "of_getappinifile", "of_getdbparm",
                                                 "of_getdbserver", "of_connect"};
    struct Case {
        const char* progid;
        std::vector<std::string> members;
    } cases[] = {
        {"Pelto.nv_sessionended", {"onetripex"}},
        {"Pelto.nv_logon",
         {"onetripex", "of_connectdb", "of_getappinifile", "of_getdbparm", "of_getdbserver", "of_connect"}},
        {"Pelto.nv_logonfailure.1.0",
         {"onetripex", "of_connectdb", "of_getdbserver", "of_getappinifile", "of_getdbparm", "of_connect"}},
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

TEST_P(FramePages, SessionEndedLeadsBackToTheLogonWithoutConnecting) {
    // Unreachable settings are written first, so the empty log below shows the page never tried to
    // connect.
    write_tressa_unreachable();
    const std::string text = page("Pelto.nv_sessionended");
    EXPECT_TRUE(has(text, "Your session has been terminated.")) << text;
    EXPECT_TRUE(has(text, "<A href=\"qvLogon.asp\" target=_top id=A1><FONT size=3>Re-Enter</FONT></A>")) << text;
    EXPECT_FALSE(has(text, "LayerMenu")) << "a message page has no menu";
    EXPECT_EQ(header_title(text), "") << "not connected: no title";
    EXPECT_EQ(log(), "") << "the page does not connect";

    // language.ini in the install folder replaces the message and link texts on the next request.
    hdtest::write_text(dir_.file("language.ini"), "[web items]\nsessionended=Gone.\nreenter=Again\n");
    const std::string translated = page("Pelto.nv_sessionended");
    EXPECT_TRUE(has(translated, ">Gone.</FONT>")) << translated;
    EXPECT_TRUE(has(translated, ">Again</FONT></A>")) << translated;
}

TEST_P(FramePages, SessionEndedShowsTheTitleOfAnOpenConnection) {
    set_title("'Harbour Help'");
    // Holding the logon component keeps the thread's instance and its connection alive, so the
    // session-ended page, which never connects by itself, can read the title.
    Component logon = create("Pelto.nv_logon");  // keeps the thread's instance
    ASSERT_EQ(call(logon, "of_connect"), "0");
    EXPECT_EQ(header_title(page("Pelto.nv_sessionended")), "Harbour Help");
}

TEST_P(FramePages, LogonFormAndTitle) {
    struct Case {
        const char* sql_value;
        const char* shown;
    } cases[] = {
        {"NULL", "Pelliton"},
        {"''", ""},
        {"'Harbour <Help>'", "Harbour &lt;Help&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql_value);
        set_title(c.sql_value);
        const std::string text = page("Pelto.nv_logon");
        EXPECT_EQ(header_title(text), c.shown);
        EXPECT_TRUE(has(text, "<FORM action=qvValidateLogon.asp method=post>")) << text;
        EXPECT_TRUE(has(text, "name=sle_username"));
        EXPECT_TRUE(has(text, "name=sle_password"));
        EXPECT_TRUE(has(text, "type=password"));
        EXPECT_TRUE(has(text, "type=submit value=Login>"));
        EXPECT_TRUE(has(text, "Graphics/passwords.gif"));
        EXPECT_TRUE(has(text, "document.cookie = \"timezoneoffset=\"")) << "the time-zone cookie starts here";
    }
    EXPECT_EQ(log(), "");
}

TEST_P(FramePages, LogonFailureShowsTheMessageAsMarkup) {
    struct Case {
        const char* sql_value;
        const char* shown;
    } cases[] = {{"NULL", "Pelliton"}, {"''", ""}, {"'Harbour Help'", "Harbour Help"}};
    // The message already holds markup and an escaped entity; both must reach the page unchanged,
    // without being escaped a second time.
    const std::string msg = "Could not connect to database.<BR><BR>DBCode : 7<BR><BR>&lt;text&gt;";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql_value);
        set_title(c.sql_value);
        const std::string text = page("Pelto.nv_logonfailure", {Variant(msg)});
        EXPECT_EQ(header_title(text), c.shown);
        EXPECT_TRUE(has(text, ">" + msg + "</FONT></H1>")) << "passed unescaped: " << text;
        EXPECT_TRUE(has(text, "<A href=\"qvLogon.asp\" id=A1><FONT size=3>Try Again</FONT></A>")) << text;
        EXPECT_FALSE(has(text, "LayerMenu"));
    }
    // An empty message still yields a page, while a null one makes the call itself fail.
    EXPECT_EQ(page("Pelto.nv_logonfailure", {Variant("")}).empty(), false);
    Component failure = create("Pelto.nv_logonfailure");
    std::vector<Variant> null_msg = {Variant::null()};
    EXPECT_NE(failure.call("onetripex", null_msg), 0) << "a null message is refused at the boundary";
}

// Without the settings file, or with a database that does not answer, the
// pages are still served: one log line each, no password in it.
TEST_P(FramePages, UnreachableDatabaseStillServesThePages) {
    struct Case {
        const char* why;
        bool remove_file;
    } cases[] = {{"tressa.ini absent", true}, {"driver missing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The log is removed before each case so the line counts start from zero.
        std::remove(dir_.file("Pelto.log").c_str());
        if (c.remove_file) std::remove(dir_.file("tressa.ini").c_str());
        else write_tressa_unreachable();

        const std::string logon = page("Pelto.nv_logon");
        EXPECT_TRUE(has(logon, "name=sle_username")) << logon;
        EXPECT_EQ(header_title(logon), "");
        EXPECT_EQ(count_lines(log()), 1u) << log();
        // The single line must begin with this text, and the checks below make sure neither the
        // password nor the DBParm follows it.
        EXPECT_EQ(log().rfind("SetTrans DBCode = ", 0), 0u) << log();

        const std::string failure = page("Pelto.nv_logonfailure", {Variant("Refused.")});
        EXPECT_TRUE(has(failure, ">Refused.</FONT></H1>")) << failure;
        EXPECT_EQ(header_title(failure), "");
        EXPECT_EQ(count_lines(log()), 2u) << log();
        EXPECT_FALSE(has(log(), "topsecret")) << log();
        EXPECT_FALSE(has(log(), "UID=a")) << "the DBParm is not logged: " << log();
    }
}

// A second call on the same thread finds the connection open: it does not
// connect again (new settings are not even looked at), logs nothing and
// still reads the title.
TEST_P(FramePages, SecondCallOnTheThreadKeepsTheConnection) {
    set_title("'Harbour Help'");
    Component logon = create("Pelto.nv_logon");
    EXPECT_TRUE(has(call(logon, "onetripex"), "sle_username"));
    // Broken settings written after the connection is open must go unread by every later call
    // while the thread's instance lives.
    write_tressa_unreachable();

    EXPECT_EQ(header_title(page("Pelto.nv_logonfailure", {Variant("No.")})), "Harbour Help");
    EXPECT_EQ(header_title(call(logon, "onetripex")), "Harbour Help");
    EXPECT_EQ(call(logon, "of_connect"), "0");
    std::vector<Variant> garbage = {Variant("ODBC"), Variant("ConnectString='DRIVER={None}'"), Variant(""),
                                    Variant(""), Variant(""), Variant(""), Variant("")};
    Component failure = create("Pelto.nv_logonfailure");
    // of_connectdb with unusable parameters still returns "0" and logs nothing, because the
    // connection is already open.
    EXPECT_EQ(call(failure, "of_connectdb", garbage), "0");
    EXPECT_EQ(log(), "");

    // Once every component is gone the thread's instance ends with its
    // connection; the next request connects anew and now fails.
    logon.reset();
    failure.reset();
    // With both components released, this request starts a new instance, reads the broken settings
    // and logs one failure.
    EXPECT_EQ(header_title(page("Pelto.nv_logon")), "");
    EXPECT_EQ(count_lines(log()), 1u) << log();
}

TEST_P(FramePages, ConnectionSettings) {
    Component logon = create("Pelto.nv_logon");
    Component failure = create("Pelto.nv_logonfailure");
    for (Component* c : {&logon, &failure}) {
        EXPECT_EQ(call(*c, "of_getappinifile"), dir_.file("tressa.ini"));
        EXPECT_EQ(call(*c, "of_getdbserver"), "SQLite");
    }
    // Defaults: the InterBase kind, whose built-in login comes from [Logins].
    hdtest::write_text(dir_.file("tressa.ini"),
                       "[Logins]\ninterbase_uid=IBUSER\ninterbase_pwd=ibpw\nother_uid=OTHER\nother_pwd=opw\n"
                       "[Database2]\ndbparm=ConnectString='DSN=help'\n");
    for (Component* c : {&logon, &failure}) {
        EXPECT_EQ(call(*c, "of_getdbserver"), "Interbase");
        std::vector<Variant> db1 = {Variant("Database1")};
        EXPECT_EQ(call(*c, "of_getdbparm", db1), "ConnectString='UID=IBUSER;PWD=ibpw'");
        std::vector<Variant> db2 = {Variant("Database2")};
        EXPECT_EQ(call(*c, "of_getdbparm", db2), "ConnectString='DSN=help;UID=IBUSER;PWD=ibpw'");
    }
    // No install folder: no file name, and every default.
    hdtest::write_text(registry_.file(), "");
    EXPECT_EQ(call(logon, "of_getappinifile"), "");
    EXPECT_EQ(call(failure, "of_getdbserver"), "Interbase");
    EXPECT_EQ(call(logon, "of_connect"), "-1");
    EXPECT_TRUE(has(call(logon, "onetripex"), "sle_username"));
}

HD_INSTANTIATE_DB_TEST(FramePages);

}  // namespace
