// The fixture of the record pages' suites (customers, products, customer
// products, custom fields, the golden pages): a component library reached
// through the automation client as the web host reaches it, a demo install
// on the test database with three logged-on users (TECH, a customer user
// and SUPPORT, whose profile a test sets), and requests and posts made with
// the context and browser part a browser would send.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "component_test_util.h"
#include "config/admin/admin_install.h"
#include "html_test_util.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/value.h"
#include "test_db.h"

namespace hdtest {

// Demo users (config/schema/schema_demo.h) and the connections the suites give them.
inline constexpr int kTech = 1, kSupport = 2, kCustomer = 3;
inline constexpr int kTechConn = 10, kCustomerConn = 11, kSupportConn = 13;
inline constexpr int kSupportProfile = 9;

inline constexpr const char* kNoRights = "Insufficient Rights";
inline constexpr const char* kExists = "This record already exists";
inline constexpr const char* kReferenced =
    "This record is referenced in another table.<br><br>To prevent it from being selected from other screens, mark "
    "it 'Out of Use'";
inline constexpr const char* kRowChanged = "Unable to update this record as another user has already modified it.";

// A rights string granting the given positions (1-based).
inline std::string rights(std::initializer_list<int> positions) {
    std::string r(112, '0');
    for (int p : positions) r[static_cast<size_t>(p - 1)] = '1';
    return r;
}

// Every byte of text percent-encoded, as a browser part carries values.
inline std::string encode_all(const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", ch);
        out += buf;
    }
    return out;
}

// The program's automation client with library registered on the first
// call (one library a program), with the install secret of the tests.
inline platform::automation::Client& record_client(const char* library) {
    static TempFolder dir;
    static platform::automation::Client* c = [library] {
        use_private_secret();
        auto* cl = new platform::automation::Client(dir.file("registry.tsv"));
        EXPECT_EQ(cl->register_library(library), 0) << cl->last_error();
        return cl;
    }();
    return *c;
}

// Each component's of_get_technician_access_index answers each right's
// position in the rights string (0: none).
inline void expect_access_indexes(platform::automation::Client& client, std::initializer_list<const char*> progids,
                                  std::span<const std::pair<const char*, int>> cases) {
    for (const char* progid : progids) {
        platform::automation::Component page;
        ASSERT_EQ(client.create(progid, page), 0) << client.last_error();
        for (const auto& [name, position] : cases) {
            platform::automation::Variant result;
            std::vector<platform::automation::Variant> args = {platform::automation::Variant(name)};
            ASSERT_EQ(page.call("of_get_technician_access_index", args, &result), 0) << progid;
            EXPECT_EQ(result.to_display(), std::to_string(position)) << progid << " " << name;
        }
    }
}

class RecordPagesTest : public DbTest {
protected:
    // library: the component library's file (HD_TEST_LIB_...), one a program.
    explicit RecordPagesTest(const char* library) : library_(library) {}

    platform::automation::Client& client() { return record_client(library_); }

    void SetUp() override {
        DbTest::SetUp();
        client();
        ASSERT_TRUE(demo_database(trans(), demo_now()));
        const std::string now = local_now();
        for (auto [id, name, type] : {std::tuple{kTechConn, "TECH", 1}, std::tuple{kCustomerConn, "CUSTOMER", 2},
                                      std::tuple{kSupportConn, "SUPPORT", 1}})
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION) VALUES (" + std::to_string(id) + ", '" + name + "', " +
                      std::to_string(type) + ", '" + now + "', 1)");
        db().exec("INSERT INTO PROFILES (PROFILE_NO, DESCRIPTION, ACCESS_RIGHTS) VALUES (" +
                  std::to_string(kSupportProfile) + ", 'Limited', '')");
        db().exec("UPDATE USERS SET PROFILE_NO = " + std::to_string(kSupportProfile) +
                  " WHERE USER_ID = " + std::to_string(kSupport));
        registry_.install_dir(dir_.path());
        // The server kind names the tressd.ini section of its error numbers.
        write_text(dir_.file("tressa.ini"), std::string("[Application]\nDBServer=") +
                                                (GetParam() == "postgres" ? "PostgreSQL" : "SQLite") +
                                                "\n[Database1]\nDBMS=ODBC\nDBParm=" + db().dbparm() + "\n");
        write_text(dir_.file("tressd.ini"), config::tressd_ini_text());
    }

    // The time the demo data is dated around.
    virtual platform::DateTime demo_now() { return platform::now_local(); }

    // SUPPORT's rights string.
    void support_rights(const std::string& r) {
        db().exec("UPDATE PROFILES SET ACCESS_RIGHTS = '" + r + "' WHERE PROFILE_NO = " +
                  std::to_string(kSupportProfile));
    }

    // One request on a fresh component: its answer, or "failure <code>".
    std::string request(const char* progid, const std::string& argstring, const std::string& action = "",
                        const std::string& context = "") {
        platform::automation::Component page;
        EXPECT_EQ(client().create(progid, page), 0) << client().last_error();
        std::vector<platform::automation::Variant> args = {
            platform::automation::Variant("dwClient"), platform::automation::Variant(argstring),
            platform::automation::Variant("Mozilla/5.0"), platform::automation::Variant("qvPage.asp"),
            platform::automation::Variant(""), platform::automation::Variant(action),
            platform::automation::Variant(context)};
        platform::automation::Variant result;
        const int32_t rc = page.call("onetripex", args, &result);
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }
    // Posts the page's own context with a browser part, as the buttons do.
    std::string post(const char* progid, const std::string& args, const std::string& page, const std::string& action,
                     const std::string& browser_part = "") {
        const std::string ctx = context_of(page);
        EXPECT_FALSE(ctx.empty()) << page.substr(0, 400);
        return request(progid, args, action, ctx + "|row=1" + (browser_part.empty() ? "" : "&" + browser_part));
    }

    // Argument strings: the page's own first fields, then the user's
    // connection and id.
    static std::string user_args(const std::string& first, int conn, int user) {
        return (first.empty() ? "" : first + "\n") + std::to_string(conn) + "\n" + std::to_string(user);
    }
    static std::string tech(const std::string& first = "") { return user_args(first, kTechConn, kTech); }
    static std::string support(const std::string& first = "") { return user_args(first, kSupportConn, kSupport); }
    static std::string customer_user(const std::string& first = "") {
        return user_args(first, kCustomerConn, kCustomer);
    }

    // The first column of the first row of sql; null when there is none.
    platform::Value value(const std::string& sql) {
        std::vector<platform::Value> row{platform::Value()};
        EXPECT_GE(trans().select_into(sql, {}, row), 0) << trans().sqlerrtext << "\n" << sql;
        return row[0];
    }
    // The same as a whole number: -1 for null or no row, -2 when the
    // statement failed.
    long number(const std::string& sql) {
        std::vector<platform::Value> row{platform::Value()};
        if (trans().select_into(sql, {}, row, std::vector<platform::db::Want>{platform::db::Want::Number}) < 0)
            return -2;
        return row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : -1;
    }

    ScopedRegistry registry_;
    TempFolder dir_;

private:
    const char* library_;
};

}  // namespace hdtest
