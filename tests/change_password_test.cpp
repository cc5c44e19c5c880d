// The change-password page reached as the web host reaches it: the hdframe
// component called with a logged-on user's argument string and session
// token on a demo install, and saved with the context and browser part a
// browser would post.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "component_test_util.h"
#include "config/admin/admin_install.h"
#include "config/password.h"
#include "html_test_util.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "platform/value.h"
#include "test_db.h"

// See call_page_test.cpp: the sanitizer's TLS interception misreads a loaded
// library's block.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// The clock of the page's guess limit (frame/change_password_guesses.h),
// exported for the library to find: it moves only when a test moves it.
namespace {
std::atomic<int64_t> g_guess_clock_ms{0};
// What a test runs before each hash of the page's save (none: nothing).
std::function<void()> g_before_hash;
}
extern "C" __attribute__((visibility("default"))) int64_t hd_changepass_clock() { return g_guess_clock_ms.load(); }
extern "C" __attribute__((visibility("default"))) void hd_changepass_hashing() {
    if (g_before_hash) g_before_hash();
}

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
        EXPECT_EQ(cl->register_library(HD_TEST_LIB_HDFRAME), 0) << cl->last_error();
        return cl;
    }();
    return *c;
}

const char* const kPage = "Pelto.nv_change_password";

// Demo users (config/schema/schema_demo.h) and the sessions this suite gives them:
// TECH holds two (this browser and another), CUSTOMER one.
constexpr int kTech = 1, kCustomer = 3;
struct Session {
    int conn;
    const char* user;
    int type;
    const char* token;
};
constexpr Session kTechHere{10, "TECH", 1, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
constexpr Session kTechElsewhere{12, "TECH", 1, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"};
constexpr Session kCustomerHere{11, "CUSTOMER", 2, "cccccccccccccccccccccccccccccccc"};

const char* const kOld = "old secret";
const char* const kCustomerPassword = "bakery secret";

const char* const kIncorrect = "The old password is incorrect.";
const char* const kChanged = "Your password has been successfully changed.";
const char* const kTooMany = "Too many wrong old passwords. Please wait a few minutes and try again.";
const char* const kBeingChecked = "Other changes of this password are being checked. Please try again in a moment.";

class ChangePassword : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        client();
        g_before_hash = nullptr;
        // A day later: the guesses of earlier tests are forgotten.
        g_guess_clock_ms += 24LL * 3600 * 1000;
        ASSERT_TRUE(hdtest::demo_database(trans()));
        const std::string now = hdtest::local_now();
        for (const Session& s : {kTechHere, kTechElsewhere, kCustomerHere})
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION, SESSION_TOKEN) VALUES (" + std::to_string(s.conn) + ", '" + s.user + "', " +
                      std::to_string(s.type) + ", '" + now + "', 1, '" + s.token + "')");
        registry_.install_dir(dir_.path());
        // The server kind names the tressd.ini section of its error numbers;
        // the cheapest hash the setting allows keeps the suite quick.
        hdtest::write_text(dir_.file("tressa.ini"),
                           std::string("[Application]\nDBServer=") +
                               (GetParam() == "postgres" ? "PostgreSQL" : "SQLite") +
                               "\n[Database1]\nDBMS=ODBC\nDBParm=" + db().dbparm() +
                               "\n[Logon]\nHashMemoryMiB=8\nHashPasses=1\n");
        hdtest::write_text(dir_.file("tressd.ini"), config::tressd_ini_text());
        std::string error;
        ASSERT_TRUE(config::set_user_password(trans(), "TECH", kOld, &error)) << error;
        ASSERT_TRUE(config::set_user_password(trans(), "CUSTOMER", kCustomerPassword, &error)) << error;
    }

    static std::string args(int user, const Session& s) {
        return std::to_string(user) + "\n" + std::to_string(s.conn);
    }

    // One request on a fresh component, as the host makes it.
    std::string request(const std::string& argstring, const Session& s, const std::string& action = "",
                        const std::string& context = "", const std::string& browser = "Mozilla/5.0",
                        std::vector<std::string>* items = nullptr) {
        Component page;
        EXPECT_EQ(client().create(kPage, page), 0) << client().last_error();
        std::vector<Variant> token = {Variant(s.token)};
        Variant ignored;
        EXPECT_EQ(page.call("of_setsessiontoken", token, &ignored), 0);
        std::vector<Variant> call = {Variant("dwClient"), Variant(argstring), Variant(browser),
                                     Variant("qvChangePass.asp"), Variant(""), Variant(action), Variant(context)};
        Variant result;
        const int32_t rc = page.call("onetripex", call, &result);
        // What the form holds afterwards is what its sealed context carries.
        if (items)
            for (const char* column : {"user_password", "old_password", "new_password", "confirm_password"}) {
                std::vector<Variant> at = {Variant(int32_t(1)), Variant(column)};
                Variant item;
                EXPECT_EQ(page.call("getitemstring", at, &item), 0);
                items->push_back(item.to_display());
            }
        return rc == 0 ? result.to_display() : "failure " + std::to_string(rc);
    }

    // The browser part of the three boxes; a null box is not posted.
    static std::string boxes(const std::optional<std::string>& old_password,
                             const std::optional<std::string>& new_password,
                             const std::optional<std::string>& confirmation) {
        std::string part;
        auto add = [&](const char* name, const std::optional<std::string>& v) {
            if (v) part += std::string("&") + name + "_0=" + platform::dw::url_encode(*v);
        };
        add("old_password", old_password);
        add("new_password", new_password);
        add("confirm_password", confirmation);
        return part;
    }

    // Gets the form on session s for user, then posts "Update" with the boxes.
    std::string change(const Session& s, int user, const std::string& browser_part,
                       std::vector<std::string>* items = nullptr) {
        const std::string form = request(args(user, s), s);
        const std::string ctx = hdtest::context_of(form);
        EXPECT_FALSE(ctx.empty()) << form.substr(0, 400);
        return request(args(user, s), s, "Update", ctx + "|row=1" + browser_part, "Mozilla/5.0", items);
    }

    std::string stored(int user) {
        std::vector<Value> row{Value()};
        (void)trans().select_into("SELECT USER_PASSWORD FROM USERS WHERE USER_ID = " + std::to_string(user), {}, row);
        return row[0].to_text();
    }
    std::string modified(int user) {
        std::vector<Value> row{Value()};
        (void)trans().select_into("SELECT DATE_MODIFIED FROM USERS WHERE USER_ID = " + std::to_string(user), {},
                                  row);
        return row[0].to_text();
    }
    bool session_open(const Session& s) {
        std::vector<Value> row{Value()};
        (void)trans().select_into(
            "SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = " + std::to_string(s.conn), {}, row);
        return row[0].to_text() == "1";
    }

    // Whether another connection could take, right now, the locks a
    // password change writes under: SQLite's write lock, and on PostgreSQL
    // the user's row and the page's guess counts.
    bool writes_free() {
        platform::db::Transaction other;
        other.dbparm = db().dbparm_with_lock_wait(100);
        if (other.connect() != 0) return false;
        const bool free = other.begin() == 0 &&
                          other.execute("UPDATE USERS SET USER_FULLNAME = USER_FULLNAME WHERE USER_ID = " +
                                        std::to_string(kTech)) == 0 &&
                          other.execute("UPDATE GUESS_COUNTS SET FAILURES = FAILURES WHERE GUESS_KEY LIKE "
                                        "'password:%'") >= 0;
        (void)other.rollback();
        return free;
    }

    void TearDown() override {
        g_before_hash = nullptr;
        DbTest::TearDown();
    }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
};

// The form: three empty password boxes, the user's name nowhere needed, no
// password of any kind in the answer.
TEST_P(ChangePassword, TheFormHoldsEmptyBoxesAndNoPassword) {
    std::vector<std::string> items;
    const std::string page = request(args(kTech, kTechHere), kTechHere, "", "", "Mozilla/5.0", &items);
    for (const char* box : {"old_password_0", "new_password_0", "confirm_password_0"})
        EXPECT_TRUE(has(page, "name=\"" + std::string(box) + "\"")) << box;
    EXPECT_TRUE(has(page, "type=\"password\""));
    EXPECT_TRUE(has(page, "Old password:"));
    EXPECT_TRUE(has(page, "Confirm new password:"));
    // The button gets its click from the page's script, not from an attribute.
    EXPECT_TRUE(has(page, "<INPUT id=INPUT1 type=button value=\"Submit\">"));
    EXPECT_FALSE(has(page, "onclick=\"dwClient.Update();\""));
    EXPECT_TRUE(has(page, "lo_submit.addEventListener(\"click\""));
    EXPECT_TRUE(has(page, "change_password_data"));
    EXPECT_TRUE(has(page, "function dwClient_OnSubmit()"));
    EXPECT_FALSE(has(page, stored(kTech)));
    EXPECT_FALSE(has(page, "$argon2"));
    EXPECT_FALSE(has(page, kIncorrect));
    EXPECT_FALSE(has(page, kChanged));
    for (const std::string& item : items) EXPECT_TRUE(item.empty()) << item;
}

TEST_P(ChangePassword, ASessionThatIsNotTheUsersEndsThePage) {
    const std::pair<std::string, const char*> cases[] = {
        {args(kCustomer, kTechHere), "another user's number on this session"},
        {std::to_string(kTech), "one field"},
        {args(kTech, kTechHere) + "\n1", "three fields"},
        {"", "empty"},
    };
    for (const auto& [argstring, name] : cases) EXPECT_EQ(request(argstring, kTechHere), "SessionEnded") << name;
}

// Every refusal answers with its text and writes nothing: not the
// password, not the stamp, and every session stays.
TEST_P(ChangePassword, RefusalsWriteNothing) {
    const std::string long_text(10000, 'x');
    struct Case {
        const char* name;
        std::optional<std::string> old_password, new_password, confirmation;
        const char* answer;
    };
    const Case cases[] = {
        {"wrong old", "not it", "new one", "new one", kIncorrect},
        {"old of another user", kCustomerPassword, "new one", "new one", kIncorrect},
        {"blank old", "   ", "new one", "new one", kIncorrect},
        {"old not posted", std::nullopt, "new one", "new one", kIncorrect},
        {"old of 10,000 characters", long_text, "new one", "new one", kIncorrect},
        {"old with a control character", std::string(kOld) + "\x01", "new one", "new one", kIncorrect},
        {"empty new", kOld, "", "", "Please enter your new password."},
        {"blank new", kOld, "   ", "   ", "Please enter your new password."},
        {"new not posted", kOld, std::nullopt, std::nullopt, "Please enter your new password."},
        {"no confirmation", kOld, "new one", std::nullopt, "Please enter your new password."},
        {"confirmation differs", kOld, "new one", "new onE", "The new password is incorrect."},
        // The logon takes at most 128 bytes: a longer password would lock its user out.
        {"new of 129 bytes", kOld, std::string(129, 'x'), std::string(129, 'x'), "The new password is too long."},
        {"new of 1,024 bytes", kOld, std::string(1024, 'x'), std::string(1024, 'x'),
         "The new password is too long."},
        {"new of 10,000 characters", kOld, long_text, long_text, "The new password is too long."},
        {"new with a line feed", kOld, "new\none", "new\none", "The new password may not hold control characters."},
        {"new with a tab", kOld, "new\tone", "new\tone", "The new password may not hold control characters."},
        {"new with DEL", kOld, "new\x7Fone", "new\x7Fone", "The new password may not hold control characters."},
        {"new with U+0085", kOld, "new\xC2\x85one", "new\xC2\x85one",
         "The new password may not hold control characters."},
    };
    const std::string before = stored(kTech), stamp = modified(kTech);
    for (const Case& c : cases) {
        std::vector<std::string> items;
        const std::string page =
            change(kTechHere, kTech, boxes(c.old_password, c.new_password, c.confirmation), &items);
        EXPECT_TRUE(has(page, c.answer)) << c.name << "\n" << page.substr(0, 2000);
        EXPECT_FALSE(has(page, kChanged)) << c.name;
        EXPECT_EQ(stored(kTech), before) << c.name;
        EXPECT_EQ(modified(kTech), stamp) << c.name;
        EXPECT_TRUE(session_open(kTechElsewhere)) << c.name;
        for (const std::string& item : items) EXPECT_TRUE(item.empty()) << c.name << ": " << item;
        for (const auto& typed : {c.old_password, c.new_password}) {
            if (typed && !platform::text::trim(*typed).empty()) {
                EXPECT_FALSE(has(page, *typed)) << c.name;
            }
        }
    }
    EXPECT_TRUE(config::password_verify(kOld, stored(kTech)));
}

// A change stores the new password, so that the logon takes the new one and
// not the old; it ends the user's other sessions and keeps this one and
// everyone else's. The same old password then no longer works.
TEST_P(ChangePassword, AChangeTakesTheNewPasswordAndEndsTheOtherSessions) {
    std::vector<std::string> items;
    const std::string page = change(kTechHere, kTech, boxes(kOld, "brand new", "brand new"), &items);
    EXPECT_TRUE(has(page, kChanged)) << page.substr(0, 2000);
    EXPECT_FALSE(has(page, kIncorrect));
    const std::string now_stored = stored(kTech);
    EXPECT_TRUE(config::password_verify("brand new", now_stored));
    EXPECT_FALSE(config::password_verify(kOld, now_stored));
    for (const char* secret : {kOld, "brand new", "$argon2"}) EXPECT_FALSE(has(page, secret)) << secret;
    EXPECT_FALSE(has(page, now_stored));
    for (const std::string& item : items) EXPECT_TRUE(item.empty()) << item;
    EXPECT_TRUE(session_open(kTechHere));
    EXPECT_FALSE(session_open(kTechElsewhere));
    EXPECT_TRUE(session_open(kCustomerHere));
    EXPECT_TRUE(config::password_verify(kCustomerPassword, stored(kCustomer)));

    EXPECT_TRUE(has(change(kTechHere, kTech, boxes(kOld, "third", "third")), kIncorrect));
    EXPECT_TRUE(config::password_verify("brand new", stored(kTech)));
}

// A password and its stamp are bookkeeping, as a logon's date is: a change
// by the page or by hdadmin moves no version of the users' lists, so no
// browser fetches them again; a change that the lists show still does.
TEST_P(ChangePassword, APasswordChangeMovesNoListVersion) {
    const auto version = [&] {
        std::vector<Value> row{Value()};
        EXPECT_EQ(trans().select_into("SELECT VERSION FROM CACHE_VERSIONS WHERE TABLE_NAME = 'USERS'", {}, row), 0)
            << trans().sqlerrtext;
        return row[0].to_text();
    };
    const std::string before = version();
    EXPECT_TRUE(has(change(kTechHere, kTech, boxes(kOld, "brand new", "brand new")), kChanged));
    EXPECT_NE(modified(kTech), "") << "the page stamps the row";
    std::string error;
    ASSERT_TRUE(config::set_user_password(trans(), "CUSTOMER", "another one", &error)) << error;
    EXPECT_EQ(version(), before);
    db().exec("UPDATE USERS SET USER_FULLNAME = 'Terry Two' WHERE USER_ID = " + std::to_string(kTech));
    EXPECT_NE(version(), before) << "a name the lists show moves it";
}

// The user changed is the session's: a form of another user posted on this
// session, or a user number in the browser part, changes no one.
TEST_P(ChangePassword, APostedUserIsIgnored) {
    const std::string tech_before = stored(kTech), customer_before = stored(kCustomer);
    // The technician's form posted by the customer (with the customer's own
    // password as the old one).
    const std::string tech_form = request(args(kTech, kTechHere), kTechHere);
    const std::string posted = request(args(kCustomer, kCustomerHere), kCustomerHere, "Update",
                                       hdtest::context_of(tech_form) + "|row=1" +
                                           boxes(kCustomerPassword, "taken over", "taken over"));
    EXPECT_FALSE(has(posted, kChanged)) << posted.substr(0, 2000);
    EXPECT_EQ(stored(kTech), tech_before);
    EXPECT_EQ(stored(kCustomer), customer_before);

    // A user number in the browser part is no input of the form.
    const std::string page = change(kCustomerHere, kCustomer,
                                    "&user_id_0=" + std::to_string(kTech) + boxes(kCustomerPassword, "mine", "mine"));
    EXPECT_TRUE(has(page, kChanged)) << page.substr(0, 2000);
    EXPECT_TRUE(config::password_verify("mine", stored(kCustomer)));
    EXPECT_EQ(stored(kTech), tech_before);
}

// CHANGE_PASSWORD decides at every request and at the save itself, never
// as the form was made.
TEST_P(ChangePassword, OnlyAUserWhoMayChangeIt) {
    const std::string form = request(args(kTech, kTechHere), kTechHere);
    db().exec("UPDATE USERS SET CHANGE_PASSWORD = 0 WHERE USER_ID = " + std::to_string(kTech));
    const std::string refused = request(args(kTech, kTechHere), kTechHere);
    EXPECT_TRUE(has(refused, "Insufficient Rights.")) << refused.substr(0, 2000);
    EXPECT_FALSE(has(refused, "name=\"old_password_0\""));
    EXPECT_FALSE(has(refused, "id=INPUT1")) << "no Submit button";

    const std::string before = stored(kTech);
    const std::string posted = request(args(kTech, kTechHere), kTechHere, "Update",
                                       hdtest::context_of(form) + "|row=1" + boxes(kOld, "new one", "new one"));
    EXPECT_FALSE(has(posted, kChanged)) << posted.substr(0, 2000);
    EXPECT_TRUE(has(posted, "Insufficient Rights"));
    EXPECT_EQ(stored(kTech), before);
    EXPECT_TRUE(session_open(kTechElsewhere));
}

// A row changed since the form was made is refused; an action other than
// a save writes nothing.
TEST_P(ChangePassword, ChangedRowsAndOtherActionsWriteNothing) {
    const std::string before = stored(kTech);
    const std::string form = request(args(kTech, kTechHere), kTechHere);
    db().exec("UPDATE USERS SET DATE_MODIFIED = '2020-01-02 03:04:05' WHERE USER_ID = " + std::to_string(kTech));
    const std::string late = request(args(kTech, kTechHere), kTechHere, "Update",
                                     hdtest::context_of(form) + "|row=1" + boxes(kOld, "new one", "new one"));
    EXPECT_TRUE(has(late, "another user has already modified it")) << late.substr(0, 2000);
    EXPECT_EQ(stored(kTech), before);
    EXPECT_TRUE(session_open(kTechElsewhere));

    for (const char* action : {"DeleteRow", "deleterow", "InsertRow", "update"}) {
        const std::string fresh = request(args(kTech, kTechHere), kTechHere);
        (void)request(args(kTech, kTechHere), kTechHere, action,
                      hdtest::context_of(fresh) + "|row=1" + boxes(kOld, "new one", "new one"));
        EXPECT_EQ(stored(kTech), before) << action;
        std::vector<Value> row{Value()};
        (void)trans().select_into("SELECT COUNT(*) FROM USERS WHERE USER_ID = " + std::to_string(kTech), {}, row);
        EXPECT_EQ(row[0].to_text(), "1") << action;
    }
}

// Wrong old passwords are limited per user as the logon's are (5, then 30 s
// refused): the right one is refused too, with the limit's text and nothing
// written, until the refusal has run out; another user changes his own
// meanwhile. The log names the user and no password.
TEST_P(ChangePassword, WrongOldPasswordsAreLimitedPerUser) {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(has(change(kTechHere, kTech, boxes("guess " + std::to_string(i), "new one", "new one")),
                        kIncorrect))
            << i;
    const std::string before = stored(kTech), stamp = modified(kTech);
    for (int64_t later_ms : {0, 29999}) {
        g_guess_clock_ms += later_ms;
        const std::string page = change(kTechHere, kTech, boxes(kOld, "new one", "new one"));
        EXPECT_TRUE(has(page, kTooMany)) << later_ms << "\n" << page.substr(0, 2000);
        EXPECT_FALSE(has(page, kChanged)) << later_ms;
        EXPECT_EQ(stored(kTech), before) << later_ms;
        EXPECT_EQ(modified(kTech), stamp) << later_ms;
        EXPECT_TRUE(session_open(kTechElsewhere)) << later_ms;
    }
    EXPECT_TRUE(has(change(kCustomerHere, kCustomer, boxes(kCustomerPassword, "bread", "bread")), kChanged));

    g_guess_clock_ms += 2;  // the 30 s have run out
    EXPECT_TRUE(has(change(kTechHere, kTech, boxes(kOld, "new one", "new one")), kChanged));
    EXPECT_TRUE(config::password_verify("new one", stored(kTech)));
    // The success forgot the wrong guesses: one more is only wrong.
    EXPECT_TRUE(has(change(kTechHere, kTech, boxes("guess", "x1", "x1")), kIncorrect));

    const std::string log = hdtest::read_text(dir_.file("Pelto.log"));
    EXPECT_TRUE(has(log, "too many wrong old passwords")) << log;
    EXPECT_TRUE(has(log, "TECH")) << log;
    for (const char* secret : {kOld, "guess", "new one", "bread"}) EXPECT_FALSE(has(log, secret)) << secret;
}

// Guesses posted at once from one session each take a place on the user's
// count before any hash, as the logon's do: no more are hashed than the
// limit lets through, however many are sent; the others are refused
// without a word on their passwords.
TEST_P(ChangePassword, GuessesSentAtOnceAreHashedNoMoreThanTheLimit) {
    std::mutex m;
    std::condition_variable cv;
    int hashing = 0, answered = 0;
    bool go = false;
    g_before_hash = [&] {
        std::unique_lock lock(m);
        ++hashing;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
    };
    constexpr int kSent = 20;
    std::vector<std::string> pages(kSent);
    std::vector<std::thread> guesses;
    for (int i = 0; i < kSent; ++i)
        guesses.emplace_back([&, i] {
            pages[i] = change(kTechHere, kTech, boxes("guess " + std::to_string(i), "new one", "new one"));
            std::lock_guard lock(m);
            ++answered;
            cv.notify_all();
        });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return hashing + answered == kSent; });
        EXPECT_EQ(hashing, 5) << "the limit's worth, while the others are answered";
        go = true;
    }
    cv.notify_all();
    for (std::thread& t : guesses) t.join();
    g_before_hash = nullptr;
    int incorrect = 0, refused = 0;
    for (const std::string& page : pages) {
        if (has(page, kIncorrect)) ++incorrect;
        else if (has(page, kBeingChecked) || has(page, kTooMany)) ++refused;
        else ADD_FAILURE() << page.substr(0, 2000);
    }
    EXPECT_EQ(incorrect, 5);
    EXPECT_EQ(refused, kSent - 5);
    EXPECT_TRUE(has(change(kTechHere, kTech, boxes(kOld, "new one", "new one")), kTooMany));
    EXPECT_TRUE(config::password_verify(kOld, stored(kTech)));
}

// The hashes (the old password's check, the new one's stored form) run
// while nothing is locked: a slow hash holds up no other writer. A wrong
// old password costs one hash, a change two, and an attempt the count
// refuses none, right password or wrong.
TEST_P(ChangePassword, HashesRunWhileNothingIsLocked) {
    // Counts from an earlier attempt exist, so that there is a row to lock.
    ASSERT_TRUE(has(change(kTechHere, kTech, boxes("guess", "new one", "new one")), kIncorrect));
    int hashes = 0, locked = 0;
    g_before_hash = [&] {
        ++hashes;
        if (!writes_free()) ++locked;
    };
    struct Case {
        const char* what;
        const char* old_password;
        const char* answer;
        int hashes;
    };
    const Case cases[] = {
        {"wrong old password", "guess 2", kIncorrect, 1},
        {"a change", kOld, kChanged, 2},
        {"wrong after the change", "guess 3", kIncorrect, 1},
        {"wrong again", "guess 4", kIncorrect, 1},
        {"wrong again", "guess 5", kIncorrect, 1},
        {"wrong again", "guess 6", kIncorrect, 1},
        {"the fifth wrong one", "guess 7", kIncorrect, 1},
        {"refused: wrong", "guess 8", kTooMany, 0},
        {"refused: right", "new one", kTooMany, 0},
    };
    for (const Case& c : cases) {
        hashes = locked = 0;
        const std::string page = change(kTechHere, kTech, boxes(c.old_password, "new one", "new one"));
        EXPECT_TRUE(has(page, c.answer)) << c.what << "\n" << page.substr(0, 2000);
        EXPECT_EQ(hashes, c.hashes) << c.what;
        EXPECT_EQ(locked, 0) << c.what;
    }
    g_before_hash = nullptr;
    EXPECT_TRUE(config::password_verify("new one", stored(kTech)));
}

// The password changed by another (hdadmin password) while this change
// verified the old one: that verification proves nothing now, and the
// change is refused as a changed row, leaving the other's password and
// every session.
TEST_P(ChangePassword, APasswordChangedDuringTheCheckIsNotOverwritten) {
    bool changed = false;
    g_before_hash = [&] {
        if (changed) return;
        changed = true;
        std::string error;
        EXPECT_TRUE(config::set_user_password(trans(), "TECH", "set elsewhere", &error)) << error;
    };
    const std::string page = change(kTechHere, kTech, boxes(kOld, "new one", "new one"));
    g_before_hash = nullptr;
    EXPECT_TRUE(changed);
    EXPECT_TRUE(has(page, "another user has already modified it")) << page.substr(0, 2000);
    EXPECT_FALSE(has(page, kChanged));
    EXPECT_TRUE(config::password_verify("set elsewhere", stored(kTech)));
    EXPECT_TRUE(session_open(kTechElsewhere));
    // Its count was not forgiven nor counted: the next wrong one is only wrong.
    EXPECT_TRUE(has(change(kTechHere, kTech, boxes("guess", "x1", "x1")), kIncorrect));
    EXPECT_TRUE(has(change(kTechHere, kTech, boxes("set elsewhere", "x1", "x1")), kChanged));
}

// The install's language.ini relabels the form and words the messages of
// the browser check and of the save; a blank entry keeps the English text.
TEST_P(ChangePassword, LanguageTextsReplaceTheEnglishOnes) {
    hdtest::write_text(dir_.file("language.ini"),
                       "[change password]\nold=Altes Kennwort\nnew=\nconfirm=Wiederholung\n"
                       "message01=Altes Kennwort fehlt\nmessage02=Neues Kennwort fehlt\n"
                       "message04=Die Kennworte sind verschieden\nmessage05=Altes Kennwort falsch\n"
                       "message06=Kennwort geaendert\n");
    const std::string form = request(args(kTech, kTechHere), kTechHere);
    for (const char* text : {"Altes Kennwort:", "New password:", "Wiederholung:", "Altes Kennwort fehlt",
                             "Die Kennworte sind verschieden"})
        EXPECT_TRUE(has(form, text)) << text;
    EXPECT_FALSE(has(form, "Old password:"));
    EXPECT_TRUE(has(change(kTechHere, kTech, boxes("wrong", "x1", "x1")), "Altes Kennwort falsch"));
    EXPECT_TRUE(has(change(kTechHere, kTech, boxes(kOld, "", "")), "Neues Kennwort fehlt"));
    EXPECT_TRUE(has(change(kTechHere, kTech, boxes(kOld, "x1", "x1")), "Kennwort geaendert"));
}

// The one old browser name is served the HTML of Internet Explorer 5;
// the name with any other suffix keeps its own.
TEST_P(ChangePassword, TheBrowserNameOfOneOldVersionIsReplaced) {
    auto browser_of = [&](const std::string& name) {
        Component page;
        EXPECT_EQ(client().create(kPage, page), 0);
        std::vector<Variant> token = {Variant(kTechHere.token)};
        Variant ignored;
        EXPECT_EQ(page.call("of_setsessiontoken", token, &ignored), 0);
        std::vector<Variant> call = {Variant("dwClient"), Variant(args(kTech, kTechHere)), Variant(name),
                                     Variant("qvChangePass.asp"), Variant(""), Variant(""), Variant("")};
        EXPECT_EQ(page.call("onetripex", call, &ignored), 0);
        std::vector<Variant> what = {Variant("datawindow.htmlgen.browser")};
        Variant result;
        EXPECT_EQ(page.call("describe", what, &result), 0);
        return result.to_display();
    };
    const std::string netscape =
        "Mozilla/5.0 (Windows; U; Windows NT 5.0; en-US; rv:1.0.2) Gecko/20030208 Netscape/7.02";
    EXPECT_EQ(browser_of(netscape), "Mozilla/4.0 (compatible; MSIE 5.x;) : Microsoft Internet Explorer 5.0");
    EXPECT_EQ(browser_of(netscape + " extra"), netscape + " extra");
}

HD_INSTANTIATE_DB_TEST(ChangePassword);

}  // namespace
