// The about page reached as the web host reaches it: created by
// programmatic name from the hdinfo library, called with a user's argument
// string after that user has a web connection row.
#include <gtest/gtest.h>

#include <ctime>
#include <tuple>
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

// A browser identification of an older browser family. It checks that a page rendered for that
// family still holds the form.
constexpr const char* kNetscape702 =
    "Mozilla/5.0 (Windows; U; Windows NT 5.0; en-US; rv:1.0.2) Gecko/20030208 Netscape/7.02";

using hdtest::has;

// The automation client of the hdinfo test library; every test creates its page components through
// it.
pa::Client& client() { return hdtest::library_client(HD_TEST_LIB_HDINFO); }

using hdtest::local_now;

// The part of a page below the chrome: the menu shows the same language
// text as the form's title, so title checks look only here.
std::string content(const std::string& page) {
    // Everything from the LayerPage marker to the end. With no marker the answer is empty, so a
    // content check fails instead of matching the menu.
    size_t at = page.find("id=\"LayerPage\"");
    return at == std::string::npos ? "" : page.substr(at);
}

// A database with a technician (user 1, connection 3) and a customer
// (user 2, connection 4) logged on, and an install folder naming it.
class AboutPage : public hdtest::DbTest {
protected:
    // Builds the schema, two users and two web connections stamped with the local time now. It
    // then points the registry's install folder at the temporary folder, where the database
    // parameters are written for the component to find.
    void SetUp() override {
        DbTest::SetUp();
        std::string error;
        ASSERT_TRUE(config::create_schema(trans(), &error)) << error;
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (1, 'TECH', 1)");
        db().exec("INSERT INTO USERS (USER_ID, USER_NAME, USER_TYPE) VALUES (2, 'CUSTOMER', 2)");
        const std::string now = local_now();
        // Connection 3 carries user 1's name and type, and connection 4 user 2's. The argument
        // string "user\nconnection" must pair them this way.
        for (auto [id, name, type] : {std::tuple{3, "TECH", 1}, std::tuple{4, "CUSTOMER", 2}})
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION) VALUES (" + std::to_string(id) + ", '" + name + "', " +
                      std::to_string(type) + ", '" + now + "', 1)");
        registry_.install_dir(dir_.path());
        hdtest::write_tressa(dir_, db().dbparm());
    }

    // The language file lives in the install folder the registry names, so a test's text is read
    // by the next request.
    void write_language(const std::string& text) { hdtest::write_text(dir_.file("language.ini"), text); }

    // onetripex takes seven arguments: the object name, the argument string, the browser, the
    // page's own name, and three more. The page-based test below passes "Update" and a context in
    // the last two. A call that fails returns "failure" and its code instead of the page.
    std::string request(const std::string& argstring, const std::string& browser = "Mozilla/5.0",
                        const char* progid = "Pelto.nv_about") {
        Component page;
        // EXPECT rather than ASSERT, because the helper returns a value.
        EXPECT_EQ(client().create(progid, page), 0) << client().last_error();
        std::vector<Variant> args = {Variant("dwClient"), Variant(argstring), Variant(browser),
                                     Variant("qvAbout.asp"), Variant(""), Variant(""), Variant("")};
        Variant result;
        int32_t rc = page.call("onetripex", args, &result);
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
};

// Both the plain and the versioned name must give the same members: the five listed first and in
// that order, no is_default_library_list, and getitemstring resolvable. dispid answers 0 when a
// name resolves.
TEST(AboutPageComponent, MembersAreThePageBaseAndItsTwoOverrides) {
    for (const char* progid : {"Pelto.nv_about", "Pelto.nv_about.1.0"}) {
        SCOPED_TRACE(progid);
        Component page;
        ASSERT_EQ(client().create(progid, page), 0) << client().last_error();
        const hd_type_info* t = page.type_info();
        ASSERT_NE(t, nullptr);
        // At least six members, so the five indexed below exist and the base's follow.
        ASSERT_GT(t->nmembers, 5u);
        const char* want[] = {"ii_accessoption", "success", "failure", "onetripex", "of_translate"};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(std::string(t->members[i].name), want[i]);
        int32_t id = 0;
        EXPECT_NE(page.dispid("is_default_library_list", id), 0) << "not offered by this page";
        EXPECT_EQ(page.dispid("getitemstring", id), 0) << "the base's functions follow";
    }
}

// The technician's page carries the maintenance menu and the customer's the support menu. Both
// show the form inside LayerPage.
TEST_P(AboutPage, EachUserTypeSeesTheFormInsideItsMenu) {
    for (const char* progid : {"Pelto.nv_about", "Pelto.nv_about.1.0"}) {
        SCOPED_TRACE(progid);
        std::string tech = request("1\n3", "Mozilla/5.0", progid);
        std::string form = content(tech);
        EXPECT_TRUE(has(form, "About Pelliton")) << tech;
        EXPECT_TRUE(has(form, "Version 1.28")) << tech;
        EXPECT_TRUE(has(form, "Pelliton"));
        EXPECT_TRUE(has(form, "Quibsplash.jpg"));
        EXPECT_TRUE(has(tech, "id=LayerHeader"));
        EXPECT_TRUE(has(tech, "id=\"maintenancemenu\"")) << "a technician has the maintenance menu";
        EXPECT_TRUE(has(tech, "qvAbout.asp"));

        std::string customer = request("2\n4", "Mozilla/5.0", progid);
        EXPECT_TRUE(has(content(customer), "Version 1.28")) << customer;
        EXPECT_TRUE(has(customer, "id=\"supportmenu\""));
        EXPECT_FALSE(has(customer, "maintenancemenu")) << "a customer has no maintenance menu";
    }
    // The old Netscape name is rendered for another browser family; the page stays whole.
    EXPECT_TRUE(has(content(request("1\n3", kNetscape702)), "Version 1.28"));
    // A posted action on a form that saves nothing is not reported.
    Component page;
    // A posted Update with a context that was never issued still answers 0, and the page still
    // shows the form.
    ASSERT_EQ(client().create("Pelto.nv_about", page), 0);
    std::vector<Variant> args = {Variant("dwClient"), Variant("2\n4"), Variant(""), Variant("qvAbout.asp"),
                                 Variant(""), Variant("Update"), Variant("forged context")};
    Variant result;
    ASSERT_EQ(page.call("onetripex", args, &result), 0);
    EXPECT_TRUE(has(content(result.to_display()), "Version 1.28")) << result.to_display();
}

// Every argument string that does not name a live connection of that user answers SessionEnded
// rather than a page.
TEST_P(AboutPage, SessionEndedWithoutTheUsersConnection) {
    struct Case {
        const char* args;
        const char* why;
    } cases[] = {
        {"1\n9", "no such connection"},
        {"1\n4", "another user's connection"},
        {"2\n3", "another user's connection"},
        {"1\n3\n5", "three fields leave both ids 0"},
        {"1", "one field"},
        {"", "no fields"},
        {"x\ny", "no numbers"},
        {"1\n99999999999999999999", "out of range"},
    };
    for (const Case& c : cases) EXPECT_EQ(request(c.args), "SessionEnded") << c.why;
    // Removing connection 3 ends only the technician's session. Connection 4 still serves the
    // customer.
    db().exec("DELETE FROM SYS_CONNECTIONS WHERE CONNECTION_ID = 3");
    EXPECT_EQ(request("1\n3"), "SessionEnded") << "after log-off";
    EXPECT_TRUE(has(content(request("2\n4")), "Version 1.28")) << "the other session goes on";
}

// The section and key match whatever their case, and a blank title keeps the default. Both %s and
// %S take the same name as the default title, and an empty file gives the default.
TEST_P(AboutPage, TitleFromTheLanguageFile) {
    struct Case {
        const char* language;
        const char* title;
    } cases[] = {
        {"[about]\ntitle=About %s\n", "About Pelliton"},
        {"[About]\nTITLE=Info\n", "Info"},
        {"[about]\ntitle=   \n", "About Pelliton"},
        {"[about]\ntitle=It's %S by %s\n", "It's Pelliton by Pelliton"},
        {"[about]\ntitle=~Tilde~\n", "~Tilde~"},
        {"", "About Pelliton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        write_language(c.language);
        std::string page = request("1\n3");
        // The title is checked inside the title_t element of the content, so the menu's copy of
        // the text cannot satisfy it.
        EXPECT_TRUE(has(content(page), std::string("\"title_t\">") + c.title + "</")) << page;
        EXPECT_TRUE(has(content(page), "Version 1.28"));
    }
}

// Without this instantiation the AboutPage TEST_P cases would not run.
HD_INSTANTIATE_DB_TEST(AboutPage);

}  // namespace
