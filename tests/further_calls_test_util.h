// The further-call and call activity pages reached as the web host reaches
// them: components of the hdcalls library created by name, called with a
// logged-on user's argument string on a demo install (both databases), and
// saved with the context and browser part a browser would post.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "component_test_util.h"
#include "config/admin/admin_install.h"
#include "config/schema/schema.h"
#include "html_test_util.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/dw/html/html.h"
#include "platform/value.h"
#include "test_db.h"

namespace hdtest {

// Demo users (config/schema/schema_demo.h) and the connections the suites give them.
inline constexpr int kTech = 1, kSupport = 2, kCustomer = 3, kOtherCustomer = 4;
inline constexpr int kTechConn = 10, kCustomerConn = 11, kOtherCustomerConn = 12, kSupportConn = 13;

// Sessions as the host vouches for them.
inline constexpr int64_t kNow = 1800000000, kLifetime = 12 * 3600;
inline platform::dw::HtmlSession session(const char* binding) { return {binding, kNow, kLifetime}; }

inline const char* const kRowChangedText = "Unable to update this record as another user has already modified it.";

inline platform::automation::Client& calls_client() {
    static TempFolder dir;
    static platform::automation::Client* c = [] {
        use_private_secret();
        auto* cl = new platform::automation::Client(dir.file("registry.tsv"));
        EXPECT_EQ(cl->register_library(HD_TEST_LIB_HDCALLS), 0) << cl->last_error();
        return cl;
    }();
    return *c;
}

// The time at Greenwich now, as the database's text.
inline std::string utc_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

class FurtherCallsTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        calls_client();
        ASSERT_TRUE(demo_database(trans()));
        const std::string now = local_now();
        for (auto [id, name, type] : {std::tuple{kTechConn, "TECH", 1}, std::tuple{kCustomerConn, "CUSTOMER", 2},
                                      std::tuple{kOtherCustomerConn, "NORTHFIELD", 2},
                                      std::tuple{kSupportConn, "SUPPORT", 1}})
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION) VALUES (" + std::to_string(id) + ", '" + name + "', " +
                      std::to_string(type) + ", '" + now + "', 1)");
        registry_.install_dir(dir_.path());
        write_tressa(dir_, db().dbparm());
        write_text(dir_.file("tressd.ini"), config::tressd_ini_text());
    }

    // One request on a fresh component of progid, in the session "s".
    std::string request(const char* progid, const std::string& argstring, const std::string& action = "",
                     const std::string& context = "", const char* binding = "s", const char* browser = "Mozilla/5.0") {
        platform::automation::Component page;
        EXPECT_EQ(calls_client().create(progid, page), 0) << calls_client().last_error();
        std::vector<platform::automation::Variant> args = {
            platform::automation::Variant("dwClient"), platform::automation::Variant(argstring),
            platform::automation::Variant(browser),    platform::automation::Variant("self.asp"),
            platform::automation::Variant(""),         platform::automation::Variant(action),
            platform::automation::Variant(platform::dw::session_header(session(binding)) + context)};
        platform::automation::Variant result;
        const int32_t rc = page.call("onetripex", args, &result);
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }

    // One request on a fresh component of progid, then the script its
    // automation member of_getjavascript returns: the page as the browser
    // gets it, and the members' script (the script checks run both). With
    // an action, context is what the browser posts with it.
    std::pair<std::string, std::string> request_with_members(const char* progid, const std::string& argstring,
                                                             const std::string& action = "",
                                                             const std::string& context = "") {
        platform::automation::Component page;
        EXPECT_EQ(calls_client().create(progid, page), 0) << calls_client().last_error();
        std::vector<platform::automation::Variant> args = {
            platform::automation::Variant("dwClient"), platform::automation::Variant(argstring),
            platform::automation::Variant("Mozilla/5.0"), platform::automation::Variant("self.asp"),
            platform::automation::Variant(""),            platform::automation::Variant(action),
            platform::automation::Variant(platform::dw::session_header(session("s")) + context)};
        platform::automation::Variant html, members;
        const int32_t rc = page.call("onetripex", args, &html);
        EXPECT_EQ(rc, 0) << progid;
        EXPECT_EQ(page.call("of_getjavascript", {}, &members), 0) << progid;
        return {rc == 0 ? html.to_display() : "failure " + std::to_string(rc), members.to_display()};
    }

    long number(const std::string& sql) {
        std::vector<platform::Value> row{platform::Value()};
        // A failure leaves the null in place, answered as -1.
        (void)trans().select_into(sql, {}, row, std::vector<platform::db::Want>{platform::db::Want::Number});
        return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : -1;
    }
    // One value as text ("" for null); date-times as "yyyy-mm-dd hh:mm:ss".
    std::string text(const std::string& sql, bool date = false) {
        std::vector<platform::Value> row{platform::Value()};
        EXPECT_GE(trans().select_into(sql, {}, row,
                                      std::vector<platform::db::Want>{date ? platform::db::Want::DateTime
                                                                           : platform::db::Want::Auto}),
                  0)
            << trans().sqlerrtext << "\n" << sql;
        return row[0].to_text();
    }
    long counter(const char* table) {
        return number(std::string("SELECT NEXT_ID FROM NEXT_ID WHERE TABLE_NAME = '") + table + "'");
    }
    void set_rights(int profile, const std::string& rights) {
        db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + rights + "' WHERE PROFILE_NO = " +
                  std::to_string(profile));
    }

    ScopedRegistry registry_;
    TempFolder dir_;
};

// Whether the generated form has an input for the control (first row).
inline bool has_input(const std::string& page, const std::string& control) {
    return has(page, "name=\"" + control + "_0\"");
}

// Whether an answer is the page a refusal or an error the page answers
// alone gets: the header, the text and a Return link to back; no form.
inline bool message_page(const std::string& page, const std::string& text, const std::string& back) {
    return has(page, "id=LayerHeader") && has(page, "<BR><H1>") && has(page, text) &&
           has(page, "<A href=\"" + platform::dw::html_escape(back) + "\"") && has(page, ">Return<") &&
           !has(page, "dwClient_dataForm");
}

}  // namespace hdtest
