// The service half inside a component library, reached as the web host
// reaches the deliverables: the library's page writes Pelto.log and reads
// language.ini from the moment it loads, and a request runs configuration,
// connection, check-in, user type and rights end to end.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "component_test_util.h"
#include "config/schema/schema.h"
#include "install_test_util.h"
#include "pageservice_util.h"
#include "platform/automation/client.h"
#include "test_db.h"

namespace {

namespace pa = platform::automation;
using pa::Component;
using pa::Variant;

// Substring test applied to returned page text and to log contents.
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The folder and the client are function-local statics, so both are created once per process, and
// the library is registered on first use. The client is never deleted, so it stays usable until
// the process ends.
pa::Client& client() {
    static hdtest::TempFolder dir;
    static pa::Client* c = [] {
        auto* cl = new pa::Client(dir.file("registry.tsv"));
        EXPECT_EQ(cl->register_library(HD_TEST_LIB_PAGESERVICE), 0) << cl->last_error();
        return cl;
    }();
    return *c;
}

// A nonzero call code becomes "failure <rc>", so a failed call shows up in the string comparison
// instead of stopping the test.
std::string call(Component& c, const std::string& member, std::vector<Variant> args) {
    Variant result;
    int32_t rc = c.call(member, args, &result);
    if (rc != 0) return "failure " + std::to_string(rc);
    return result.to_display();
}

// Each request creates a fresh page component. argstring is "user\nconnection\naccess name"; the
// browser and self link are fixed values.
std::string request(const std::string& argstring) {
    Component page;
    EXPECT_EQ(client().create("Pelto.t_sv_page", page), 0) << client().last_error();
    return call(page, "onetripex", {Variant("dwClient"), Variant(argstring), Variant("Mozilla/5.0"),
                                    Variant("qvPage.asp"), Variant(""), Variant(""), Variant("")});
}

using hdtest::local_now;

// of_text works as the very first call on a page. The section and key match in any case, and a key
// missing from the file gives its default.
TEST(PageServiceComponent, LanguageTextsFromTheFirstCall) {
    hdtest::ServiceInstall install;
    install.write_language("[Support Menu]\nlogcall=Call us\n");
    Component page;
    ASSERT_EQ(client().create("Pelto.t_sv_page", page), 0) << client().last_error();
    EXPECT_EQ(call(page, "of_text", {Variant("support menu"), Variant("LOGCALL"), Variant("Log A Call")}),
              "Call us");
    EXPECT_EQ(call(page, "of_text", {Variant("support menu"), Variant("viewall"), Variant("View All Calls")}),
              "View All Calls");
}

TEST(PageServiceComponent, ARequestEndToEnd) {
    hdtest::TestDatabase db("sqlite");
    std::string error;
    ASSERT_TRUE(config::create_schema(db.trans(), &error)) << error;
    // Profile 1 is 101 zeros followed by a single '1'. Profile 2 is 120 ones. User 1 (TECH) has
    // type 1, and user 2 (CUSTOMER) has type 2.
    db.exec("INSERT INTO PROFILES (PROFILE_NO, ACCESS_RIGHTS) VALUES (1, '" + std::string(101, '0') + "1')");
    db.exec("INSERT INTO PROFILES (PROFILE_NO, ACCESS_RIGHTS) VALUES (2, '" + std::string(120, '1') + "')");
    db.exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE, PROFILE_NO) VALUES (1, 'TECH', 1, 1)");
    db.exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE, PROFILE_NO) VALUES (2, 'CUSTOMER', 2, 2)");
    const std::string now = local_now();
    // Connections 3 and 4 belong to TECH and CUSTOMER and are checked in at the current local
    // time, so they count as live.
    for (auto [id, name] : {std::pair{3, "TECH"}, std::pair{4, "CUSTOMER"}})
        db.exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                "WEB_CONNECTION) VALUES (" + std::to_string(id) + ", '" + name + "', 1, '" + now + "', 1)");
    hdtest::ServiceInstall install(db.dbparm());
    install.write_language("[common dialogs]\nnorights=Not for you\n[Main Menu]\nsupport=Assistance\n");

    // A request is granted only when the connection belongs to that user's name. Empty ids parse
    // to 0 through atoi and end the session.
    EXPECT_EQ(request("1\n3\nLOGNEWSUPPORTCALL"), "granted, user type 1");
    EXPECT_EQ(request("2\n4\n"), "granted, user type 2");
    EXPECT_EQ(request("1\n4\n"), "SessionEnded") << "another user's connection";
    EXPECT_EQ(request("2\n3\n"), "SessionEnded");
    EXPECT_EQ(request("\n\n"), "SessionEnded");

    // The refusal page carries the no-rights text, the menu text from language.ini and the stop
    // image.
    std::string refused = request("1\n3\nLOGSUPPORTCALL");
    EXPECT_TRUE(has(refused, "Not for you")) << refused;
    EXPECT_TRUE(has(refused, "Assistance")) << "chrome texts come from language.ini";
    EXPECT_TRUE(has(refused, "stop.gif"));
    refused = request("2\n4\nLOGNEWSUPPORTCALL");
    EXPECT_TRUE(has(refused, "Not for you")) << "a customer holds no technician right";

    // When the driver cannot be found, check-in fails. The log records the database code but not
    // the password.
    install.write_tressa("ConnectString='DRIVER={No Such Driver};PWD=hidden'");
    EXPECT_EQ(request("1\n3\n"), "SessionEnded");
    EXPECT_TRUE(has(install.log(), "SetTrans DBCode = ")) << install.log();
    EXPECT_FALSE(has(install.log(), "hidden")) << install.log();
}

}  // namespace
