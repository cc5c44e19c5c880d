// The web host over HTTP: logon, sessions, tokens, pages and refusals
// (tests/host_test_util.h starts it); and its pieces without a server.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "config/admin/admin_install.h"
#include "config/password.h"
#include "config/web_session.h"
#include "host/document.h"
#include "host/logged_off.h"
#include "host/logon.h"
#include "host/pages.h"
#include "host/request.h"
#include "host/server.h"
#include "host/session.h"
#include "host/static_files.h"
#include "host_test_util.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "test_db.h"

namespace {

using hdtest::Browser;
using hdtest::has;
using hdtest::HostProcess;
using hdtest::kIncorrectText;
using hdtest::kSessionEndedText;

// The empty subclass gives the HTTP tests their own suite; HD_INSTANTIATE_DB_TEST near the end
// instantiates it over the fixture's parameters, so each test runs once for each.
class HostHttp : public hdtest::HostFixture {};

// Posts the change-password form of b's session: the page's answer.
std::string change_password(Browser& b, const std::string& from, const std::string& to) {
    // The form is fetched first because the post needs two things from this very page: its sealed
    // context and its token.
    auto form = b.get("/qvChangePass.asp");
    EXPECT_TRUE(form);
    if (!form) return "";
    const std::string key = ",ctx:\"";
    // The context is the quoted text after the key: for a body holding ,ctx:"abc" the substring
    // runs from after the key's last character to the next quote and gives abc.
    const size_t at = form->body.find(key);
    EXPECT_NE(at, std::string::npos) << form->body.substr(0, 400);
    const std::string context =
        form->body.substr(at + key.size(), form->body.find('"', at + key.size()) - at - key.size());
    // The browser part follows a bar and names row 1 with three fields; url_encode keeps a
    // password holding & or = as one value.
    const std::string part = "|row=1&old_password_0=" + platform::dw::url_encode(from) +
                             "&new_password_0=" + platform::dw::url_encode(to) +
                             "&confirm_password_0=" + platform::dw::url_encode(to);
    // Update is the action the page's form posts, with the sealed context and this session's token
    // beside it.
    auto r = b.post("/qvChangePass.asp", {{"hd_csrf", Browser::token_of(form->body)},
                                          {"dwClient_action", "Update"},
                                          {"dwClient_context", context + part}});
    EXPECT_TRUE(r && r->status == 200);
    // With no answer the function returns an empty string, so a caller's has() check on the page
    // fails rather than crashing.
    return r ? r->body : std::string();
}

TEST_P(HostHttp, LogonGivesAFlaggedSessionCookieAndTheUsersPages) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    // Without a session cookie the root redirects to the logon page instead of serving anything.
    auto root = b.get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 303);
    EXPECT_EQ(root->get_header_value("Location"), "/qvLogon.asp");

    // The path is asked for in mixed case on purpose: the host serves qvLogon.asp whatever the
    // case of its letters.
    auto form = b.get("/qvlogon.ASP");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    EXPECT_TRUE(has(form->get_header_value("Content-Type"), "text/html"));
    EXPECT_EQ(form->get_header_value("Cache-Control"), "no-store");
    EXPECT_TRUE(has(form->body, "href=\"qvstyle.css\""));
    EXPECT_TRUE(has(form->body, "f_setfocus()"));
    // The logon form sets a pre-session cookie; the token in the form is checked against it when
    // the logon is posted.
    ASSERT_TRUE(b.cookies.count("hd_pre"));
    const std::string token = Browser::token_of(form->body);
    ASSERT_FALSE(token.empty()) << form->body;

    auto ok = b.post("/qvValidateLogon.asp",
                     {{"hd_csrf", token}, {"sle_username", "TECH"}, {"sle_password", "tech-pw-1"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 303);
    EXPECT_EQ(ok->get_header_value("Location"), "/qvUserInfoPage.asp");
    // Of all the Set-Cookie lines received, the last one naming hd_session is taken, so its flags
    // are those of the cookie the browser keeps.
    std::string session_line;
    for (const std::string& line : b.set_cookie_lines)
        if (line.rfind("hd_session=", 0) == 0) session_line = line;
    EXPECT_TRUE(has(session_line, "HttpOnly")) << session_line;
    EXPECT_TRUE(has(session_line, "SameSite=Lax")) << session_line;
    EXPECT_TRUE(has(session_line, "Path=/")) << session_line;
    EXPECT_FALSE(has(session_line, "Secure")) << "only with --secure-cookies";
    EXPECT_FALSE(b.cookies.count("hd_pre")) << "the pre-session cookie is cleared";
    // connections counts the user's connection rows, here exactly one for this logon.
    EXPECT_EQ(connections("TECH"), 1);

    // The home page (the about page while there is no home page yet) inside the technician's menu.
    auto home = b.get("/qvUserInfoPage.asp");
    ASSERT_TRUE(home);
    // Both answers are accepted: a redirect to the about page, or the home page itself; either way
    // the page checked must carry the technician's menu.
    if (home->status == 303) {
        EXPECT_EQ(home->get_header_value("Location"), "/qvAbout.asp");
        home = b.get("/qvAbout.asp");
        ASSERT_TRUE(home);
    }
    EXPECT_EQ(home->status, 200);
    EXPECT_TRUE(has(home->body, "id=\"maintenancemenu\"")) << home->body;
    auto about = b.get("/qvAbout.asp");
    ASSERT_TRUE(about);
    EXPECT_TRUE(has(about->body, "Version 1.28"));
    EXPECT_TRUE(has(about->body, "<title>Pelliton</title>"));
    auto again = b.get("/");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_header_value("Location"), "/qvUserInfoPage.asp") << "a valid session goes home";
    // Neither the password nor the session cookie's value may appear anywhere in the host's log.
    EXPECT_FALSE(has(log(), "tech-pw-1"));
    EXPECT_FALSE(has(log(), b.cookies["hd_session"]));
}

TEST_P(HostHttp, SecureCookiesWhenAskedFor) {
    ASSERT_TRUE(start({"--secure-cookies"}));
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    bool secure = false, device_secure = false;
    for (const std::string& line : b.set_cookie_lines) {
        // Each cookie's own line must carry the flag; the check is for "; Secure", the form in
        // which it follows another attribute.
        if (line.rfind("hd_session=", 0) == 0) secure = has(line, "; Secure");
        if (line.rfind("hd_device=", 0) == 0) device_secure = has(line, "; Secure");
    }
    EXPECT_TRUE(secure);
    EXPECT_TRUE(device_secure);
}

TEST_P(HostHttp, RefusedCookiesGiveTheSessionEndedPage) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    const std::string good = b.cookies["hd_session"];

    unsigned char secret[32];
    // install_secret gives the install's session secret, so cookies sealed here are ones the
    // running host could accept.
    install_secret(secret);
    host::SessionKeys same(secret);
    unsigned char other_secret[32];
    // A different secret, bytes 1, 8, 15 and so on (i * 7 + 1), so seals made with it carry a MAC
    // the host must refuse.
    for (size_t i = 0; i < sizeof other_secret; ++i) other_secret[i] = static_cast<unsigned char>(i * 7 + 1);
    host::SessionKeys other(other_secret);
    host::Session s;
    // The session is built by hand: a fresh nonce, user 1 and connection 1, issued and logged on
    // now, so only the field each case changes can make it fail.
    s.nonce = host::new_nonce();
    s.user_id = 1;
    s.conn_id = 1;
    const int64_t now = std::time(nullptr);
    s.login_time = s.issued = now;
    host::Session old = s, future = s;
    // Both times are moved 13 hours back, so the cookie is refused for its age alone.
    old.issued = old.login_time = now - 13 * 3600;
    future.issued = now + 3600;

    // Swaps one character between A and B, any other character becoming A: the cookie keeps its
    // length and alphabet and differs in one place.
    auto flip = [](std::string c, size_t at) {
        c[at] = c[at] == 'A' ? 'B' : 'A';
        return c;
    };
    struct Case {
        std::string cookie;
        const char* why;
    } cases[] = {
        {flip(good, good.size() - 2), "a flipped bit in the MAC"},
        {flip(good, 3), "a flipped bit in the payload"},
        {other.seal(s), "signed with another install's secret"},
        {same.seal(old), "older than the session hours"},
        {same.seal(future), "issued in the future"},
        {"garbage", "no signature"},
        {good.substr(0, good.find('.')), "payload alone"},
        {"", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Browser forged(host_->port());
        forged.cookies["hd_session"] = c.cookie;
        // Each refusal writes exactly one log line, counted before and after the request.
        const size_t lines = log_lines();
        auto r = forged.get("/qvAbout.asp");
        ASSERT_TRUE(r);
        // A refused cookie still gets status 200, with the session-ended page rather than an error
        // code.
        EXPECT_EQ(r->status, 200);
        EXPECT_TRUE(has(r->body, kSessionEndedText)) << r->body;
        EXPECT_FALSE(has(r->body, "Version 1.28"));
        EXPECT_EQ(log_lines(), lines + 1) << log();
    }
    // The same install's secret signs a cookie the host accepts: the check is the MAC, not the form.
    Browser real(host_->port());
    // The unaltered cookie in a fresh browser is accepted: nothing beyond the cookie ties a
    // session to the browser that logged on.
    real.cookies["hd_session"] = good;
    auto r = real.get("/qvAbout.asp");
    ASSERT_TRUE(r);
    EXPECT_TRUE(has(r->body, "Version 1.28"));
}

TEST_P(HostHttp, PostsWithoutTheSessionsTokenAreRefused) {
    ASSERT_TRUE(start());
    Browser tech(host_->port()), customer(host_->port());
    ASSERT_EQ(tech.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(customer.logon("CUSTOMER", "cust-pw-1"), 303);
    auto page = tech.get("/qvAbout.asp");
    ASSERT_TRUE(page);
    // The token is read from the page's form, as a browser would send it back.
    const std::string token = Browser::token_of(page->body);
    ASSERT_FALSE(token.empty()) << "the page's form carries the token";
    auto other_page = customer.get("/qvAbout.asp");
    ASSERT_TRUE(other_page);
    const std::string other_token = Browser::token_of(other_page->body);
    ASSERT_NE(token, other_token);

    struct Case {
        const char* path;
        std::optional<std::string> token;
        const char* why;
    } cases[] = {
        {"/qvAbout.asp", std::nullopt, "no token"},
        {"/qvAbout.asp", "", "empty token"},
        {"/qvAbout.asp", (token[0] == 'x' ? "y" : "x") + token.substr(1), "altered token"},
        {"/qvAbout.asp", other_token, "another session's token"},
        {"/qvLogOff.asp", std::nullopt, "log-off without token"},
        {"/qvLogOff.asp", other_token, "log-off with another session's token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        httplib::Params form = {{"dwClient_action", ""}, {"dwClient_context", ""}};
        // The token field is sent only when the case has one, so "no token" and "empty token" are
        // two different requests.
        if (c.token) form.emplace("hd_csrf", *c.token);
        const size_t lines = log_lines();
        auto r = tech.post(c.path, form);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
        EXPECT_TRUE(has(r->get_header_value("Content-Type"), "text/plain"));
        // Each refusal writes one log line; the technician's connection row stays, so the refused
        // log-off posts ended nothing.
        EXPECT_EQ(log_lines(), lines + 1);
        EXPECT_EQ(connections("TECH"), 1) << "nothing changed";
    }
    auto ok = tech.post("/qvAbout.asp", {{"hd_csrf", token}, {"dwClient_action", ""}, {"dwClient_context", ""}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_TRUE(has(ok->body, "Version 1.28"));
    // A large sealed context is an ordinary form field too.
    auto large = tech.post("/qvAbout.asp", {{"hd_csrf", token}, {"dwClient_action", "Update"},
                                            {"dwClient_context", std::string(200000, 'c')}});
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 200);
    EXPECT_TRUE(has(large->body, "Version 1.28"));
    // A logon post needs the token of its pre-session cookie.
    Browser stranger(host_->port());
    // A browser that never fetched the logon form has neither the pre-session cookie nor a token,
    // and is refused before any password check.
    auto no_token = stranger.post("/qvValidateLogon.asp", {{"sle_username", "TECH"}, {"sle_password", "tech-pw-1"}});
    ASSERT_TRUE(no_token);
    EXPECT_EQ(no_token->status, 403);
    EXPECT_EQ(connections("TECH"), 1);
}

TEST_P(HostHttp, IdentityKeysFromTheBrowserAreRefused) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("CUSTOMER", "cust-pw-1"), 303);
    // Spellings vary in case, in underscores and in position; user%5Fid is user_id once
    // percent-decoded, so the check runs on decoded keys.
    for (const char* query : {"user_id=1", "UserID=1", "CONN_ID=3", "connection_id=1", "ConnectionId=1",
                              "a=1&user_id=1", "user%5Fid=1"}) {
        SCOPED_TRACE(query);
        const size_t lines = log_lines();
        auto r = b.get(std::string("/qvAbout.asp?") + query);
        ASSERT_TRUE(r);
        // 400, not a page: an identity key in the request is refused outright, and one log line is
        // written for it.
        EXPECT_EQ(r->status, 400);
        EXPECT_FALSE(has(r->body, "maintenancemenu"));
        EXPECT_EQ(log_lines(), lines + 1);
    }
    // The post has an identity key and no token at all, yet gets 400 rather than 403, so the
    // identity check comes before the token check.
    auto posted = b.post("/qvAbout.asp", {{"user_id", "1"}});
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 400);
}

TEST_P(HostHttp, TwoUsersOnOneWorkerEachSeeTheirOwnMenu) {
    // One worker serves both browsers in turn, so each request must get the menu of its own
    // session, never one left by the request before.
    ASSERT_TRUE(start({"--workers", "1"}));
    Browser tech(host_->port()), customer(host_->port());
    ASSERT_EQ(tech.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(customer.logon("CUSTOMER", "cust-pw-1"), 303);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto t = tech.get("/qvAbout.asp");
        auto c = customer.get("/qvAbout.asp");
        ASSERT_TRUE(t);
        ASSERT_TRUE(c);
        EXPECT_TRUE(has(t->body, "id=\"maintenancemenu\""));
        EXPECT_TRUE(has(c->body, "id=\"supportmenu\""));
        EXPECT_FALSE(has(c->body, "maintenancemenu")) << "the customer never gets the technician's menu";
    }
}

TEST_P(HostHttp, LogOffTakesAPostWithTheTokenAndEndsTheSession) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(connections("TECH"), 1);
    const std::string old = b.cookies["hd_session"];

    // A link (or another site's page) cannot log anyone off.
    auto got = b.get("/qvLogOff.asp");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 303);
    EXPECT_EQ(got->get_header_value("Location"), "/");
    EXPECT_EQ(b.cookies["hd_session"], old) << "the cookie is kept";
    EXPECT_EQ(connections("TECH"), 1) << "the connection row is kept";

    // The menu's entry is a form that posts the session's token.
    auto page = b.get("/qvAbout.asp");
    ASSERT_TRUE(page);
    // The log-off form is found by its action; rfind then looks back from there for the start of
    // the same form tag, which must say method=post.
    const size_t form = page->body.find("action=\"qvLogOff.asp\"");
    ASSERT_NE(form, std::string::npos) << page->body;
    EXPECT_TRUE(has(page->body.substr(page->body.rfind("<form", form)), "method=post"));
    // The token is read from the text after the log-off form's action, so it is the field inside
    // that form.
    const std::string token = Browser::token_of(page->body.substr(form));
    ASSERT_FALSE(token.empty());
    auto off = b.post("/qvLogOff.asp", {{"hd_csrf", token}});
    ASSERT_TRUE(off);
    EXPECT_EQ(off->status, 303);
    EXPECT_EQ(off->get_header_value("Location"), "/qvLogon.asp");
    EXPECT_FALSE(b.cookies.count("hd_session")) << "the cookie is expired";
    // The Clear-Site-Data header asks the browser to drop its cache of this session's pages.
    EXPECT_EQ(off->get_header_value("Clear-Site-Data"), "\"cache\"") << "the session's cached lists go";
    // connections is 0 here, so the row's delete was committed before the answer went.
    EXPECT_EQ(connections("TECH"), 0) << "the connection row is deleted and committed";

    Browser replay(host_->port());
    // The old cookie in a fresh browser finds its session ended and is offered the logon page.
    replay.cookies["hd_session"] = old;
    auto r = replay.get("/qvAbout.asp");
    ASSERT_TRUE(r);
    EXPECT_TRUE(has(r->body, kSessionEndedText)) << r->body;
    EXPECT_TRUE(has(r->body, "qvLogon.asp"));
    EXPECT_FALSE(has(r->body, "Version 1.28"));
}

TEST_P(HostHttp, LogonOverALiveSessionEndsItsConnection) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    const std::string first = b.cookies["hd_session"];

    // A refused logon leaves the live session as it was.
    EXPECT_EQ(b.logon("TECH", "wrong-pw"), 200);
    EXPECT_EQ(connections("TECH"), 1);
    auto still = b.get("/qvAbout.asp");
    ASSERT_TRUE(still);
    EXPECT_FALSE(has(still->body, kSessionEndedText));

    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    // A new logon gets a new cookie; the count stays at one because the first session's row went
    // when the second was made.
    EXPECT_NE(b.cookies["hd_session"], first);
    EXPECT_EQ(connections("TECH"), 1) << "the first session's row is deleted";
    ASSERT_EQ(b.logon("CUSTOMER", "cust-pw-1"), 303);
    // A logon as another user in the same browser ends the technician's session too.
    EXPECT_EQ(connections("TECH"), 0);
    EXPECT_EQ(connections("CUSTOMER"), 1);

    Browser replay(host_->port());
    replay.cookies["hd_session"] = first;
    auto r = replay.get("/qvAbout.asp");
    ASSERT_TRUE(r);
    EXPECT_TRUE(has(r->body, kSessionEndedText)) << r->body;
}

// Attempts that wait for each other's places wait as long as the test runs:
// for the places to be settled, whatever the machine's speed (the logon's
// whole wait is bounded too, by --logon-wait-seconds).
constexpr const char* kWaitForPlaces = "HD_LOGON_BUSY_WAIT_MS=600000";
// Passed to start() with the busy-wait setting, so waiting logons are not cut short by the host's
// own wait.
const std::vector<std::string> kLogonWaitsLong = {"--logon-wait-seconds", "600"};

TEST_P(HostHttp, RepeatedFailedLogonsAreRefused) {
    // 3 failures, then a refusal far longer than the test; the address's
    // limit as low as the name's.
    ASSERT_TRUE(start({}, {"HD_LOGON_THROTTLE=3,600000,600000,600000",
                           "HD_LOGON_ADDRESS_THROTTLE=3,600000,600000,600000"}));
    // The component writes a line for each logon it checks; comparing this file before and after
    // shows whether a password check happened at all.
    const std::string pelto = dir_.file("install/Pelto.log");
    Browser b(host_->port());
    // The three wrong passwords answer 200 with the incorrect page; the refusals only start after
    // them.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.logon("TECH", "wrong-pw"), 200);
    const std::string before = hdtest::read_text(pelto);
    EXPECT_TRUE(has(before, "TECH attempted to log in")) << before;

    // Right passwords now, for the name in any case and for another user
    // from the same address.
    const size_t lines = log_lines();
    // The right password for the name, the name in lower case, and another user: all come from the
    // one address that failed three times.
    const std::pair<const char*, const char*> right[] = {
        {"TECH", "tech-pw-1"}, {"tech", "tech-pw-1"}, {"CUSTOMER", "cust-pw-1"}};
    for (auto [name, password] : right) {
        SCOPED_TRACE(name);
        auto form = b.get("/qvLogon.asp");
        ASSERT_TRUE(form);
        auto r = b.post("/qvValidateLogon.asp", {{"hd_csrf", Browser::token_of(form->body)},
                                                 {"sle_username", name},
                                                 {"sle_password", password}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_TRUE(has(r->body, "Too many failed logons.")) << r->body;
        EXPECT_TRUE(has(r->body, "qvLogon.asp")) << "a way to try again";
        EXPECT_FALSE(b.cookies.count("hd_session"));
    }
    // One log line for each of the three refusals.
    EXPECT_EQ(log_lines(), lines + 3) << log();
    EXPECT_TRUE(has(log(), "too many failed logons"));
    // The component's log is unchanged, so none of the three reached the password check.
    EXPECT_EQ(hdtest::read_text(pelto), before) << "refused without calling the component";
    EXPECT_EQ(connections("TECH"), 0);
    EXPECT_EQ(connections("CUSTOMER"), 0);
    // The log names neither password nor even the user name of the refused attempts.
    EXPECT_FALSE(has(log(), "tech-pw-1") || has(log(), "wrong-pw") || has(log(), "TECH"));
}

// A name that finds no account is answered as a wrong password is (same
// page, same status, counted the same) after the same check: the
// component's log shows both reached it.
TEST_P(HostHttp, AnUnknownNameIsCheckedAsAKnownOneIs) {
    // Two failures per name, so the third try for either name is refused.
    ASSERT_TRUE(start({}, {"HD_LOGON_THROTTLE=2,600000,600000,600000"}));
    const std::string pelto = dir_.file("install/Pelto.log");
    // Only the text added after this length is read below, so earlier runs' lines do not count.
    const size_t lines = hdtest::read_text(pelto).size();
    Browser b(host_->port());
    std::string pages[2];
    for (int i = 0; i < 2; ++i) {
        for (const char* name : {"TECH", "NOBODY"}) {
            auto form = b.get("/qvLogon.asp");
            ASSERT_TRUE(form);
            auto r = b.post("/qvValidateLogon.asp", {{"hd_csrf", Browser::token_of(form->body)},
                                                     {"sle_username", name},
                                                     {"sle_password", "wrong-pw"}});
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 200) << name;
            EXPECT_TRUE(has(r->body, kIncorrectText)) << name << r->body;
            // pages[1] holds the NOBODY answer and pages[0] the TECH answer; the second round
            // overwrites both, so the pages compared come from the same round.
            pages[name[0] == 'N'] = r->body;
        }
    }
    // The two pages are byte for byte the same, so nothing in the answer tells whether the name
    // has an account.
    EXPECT_EQ(pages[0], pages[1]);
    const std::string seen = hdtest::read_text(pelto).substr(lines);
    EXPECT_TRUE(has(seen, "TECH attempted to log in")) << seen;
    EXPECT_TRUE(has(seen, "NOBODY attempted to log in")) << seen;
    // Both names' counts refuse now, alike.
    for (const char* name : {"TECH", "NOBODY"}) {
        auto form = b.get("/qvLogon.asp");
        ASSERT_TRUE(form);
        auto r = b.post("/qvValidateLogon.asp",
                        {{"hd_csrf", Browser::token_of(form->body)}, {"sle_username", name}, {"sle_password", "x"}});
        ASSERT_TRUE(r);
        EXPECT_TRUE(has(r->body, "Too many failed logons.")) << name << r->body;
    }
}

// The logon's answers, asked of the host's handler in this process: what
// it holds back, and the places and failures the database holds meanwhile.
class InProcessLogon {
public:
    explicit InProcessLogon(platform::db::Transaction& t) : t_(t) {}
    // Each request carries its own pre-session cookie and a token for the same fresh nonce, so it
    // passes the token check and reaches the password check.
    host::HttpRequest request(const std::string& name, const std::string& password, const std::string& from) {
        const std::string nonce = host::new_nonce();
        host::HttpRequest req;
        req.method = "POST";
        // The target and the path are the same because the request has no query string.
        req.target = req.path = "/qvValidateLogon.asp";
        req.remote_addr = from;
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Cookie", "hd_pre=" + keys_.seal_pre(nonce)}};
        req.body = "hd_csrf=" + platform::dw::url_encode(keys_.token(nonce)) +
                   "&sle_username=" + platform::dw::url_encode(name) +
                   "&sle_password=" + platform::dw::url_encode(password);
        return req;
    }
    // Attempts of key being checked, and its failures.
    long places(const std::string& key) {
        return number("SELECT COALESCE(SUM(PLACES), 0) FROM GUESS_PLACES WHERE GUESS_KEY = :k", key);
    }
    long failures(const std::string& key) {
        return number("SELECT COALESCE(SUM(FAILURES), 0) FROM GUESS_COUNTS WHERE GUESS_KEY = :k", key);
    }
    // A second SessionKeys over the same secret, for the Server, so the server accepts the cookies
    // and tokens that request() seals.
    std::unique_ptr<host::SessionKeys> keys() const { return std::make_unique<host::SessionKeys>(secret_); }

private:
    // Returns -1 if the query yields no row; with the COALESCE queries above one row always comes
    // back. The commit closes each read, so the transaction is not left open while the server
    // writes between calls.
    long number(const std::string& sql, const std::string& key) {
        long n = -1;
        const platform::db::Param p[] = {{"k", platform::Value(key)}};
        const platform::db::Want want[] = {platform::db::Want::Number};
        EXPECT_GE(t_.query(sql, p, want,
                           [&](const std::vector<platform::Value>& row) {
                               n = static_cast<long>(row[0].num());
                               return true;
                           }),
                  0);
        EXPECT_GE(t_.commit(), 0);
        return n;
    }
    platform::db::Transaction& t_;
    // Only the first three bytes are set; the remaining 29 are zero by aggregate initialization.
    const unsigned char secret_[32] = {7, 7, 7};
    // keys_ is built from secret_, which is declared before it and so initialized first;
    // reordering the two members would build the keys from an uninitialized array.
    host::SessionKeys keys_{secret_};
};

// What a logon's answer says: logged on, refused as incorrect, refused for
// too many failures, or else its status.
std::string answer_kind(const host::HttpResponse& r) {
    // A 303 alone is not enough: the Set-Cookie header must carry a session cookie.
    if (r.status == 303 && has(r.header("Set-Cookie"), "hd_session=")) return "logged on";
    if (r.status == 200 && has(r.body, kIncorrectText)) return "incorrect";
    if (r.status == 200 && has(r.body, "Too many failed logons.")) return "too many";
    return "status " + std::to_string(r.status);
}

// Every name, with or without an account, is checked, counted and answered
// when its own check ends: nothing is held back, no place is left taken,
// and the failure is counted before the answer goes. After five, both
// kinds are refused alike.
TEST_P(HostHttp, EveryNameIsCountedBeforeItsOwnAnswerGoes) {
    platform::automation::Client client(hdtest::registration_file());
    InProcessLogon logon(trans());
    // The server runs on a thread of its own so that what the thread held is let go when it ends,
    // while the client it borrowed still lives.
    std::thread([&] {
        host::Server server(host::Settings{}, logon.keys(), client);
        ASSERT_TRUE(server.open_logons("in-process test " + GetParam()));
        // The loop variable is a std::string copy, so name.size() and lower() work on it.
        for (const std::string name : {"NOBODY", "TECH"}) {
            SCOPED_TRACE(name);
            // The failure counts are kept under the lower-cased name, so TECH is counted as
            // logon:n:tech.
            const std::string key = "logon:n:" + platform::text::lower(name);
            std::vector<std::string> headers;
            for (int i = 1; i <= 6; ++i) {
                host::HttpResponse r;
                // The third part of the address is the name's length and the last the attempt
                // number, so every attempt comes from an address of its own and no address count
                // grows.
                const std::string from = "10.9." + std::to_string(name.size()) + "." + std::to_string(i);
                server.handle(logon.request(name, "wrong-pw", from), r);
                // The first five failures are answered as incorrect; the sixth is refused as too
                // many.
                EXPECT_EQ(answer_kind(r), i <= 5 ? "incorrect" : "too many") << i;
                // Once handle() returns, neither the name nor the address holds a place, so
                // nothing is left taken for the next attempt.
                EXPECT_EQ(logon.places(key), 0) << i;
                EXPECT_EQ(logon.places("logon:a:" + from), 0) << i;
                // Counted before the answer goes: after attempt i there are i failures, capped at
                // 5, so the refused sixth adds none.
                EXPECT_EQ(logon.failures(key), std::min(i, 5)) << i;
                // Only the first answer's headers are kept: exactly Cache-Control and
                // Content-Type, with nothing else, such as a cookie, beside them.
                if (i == 1)
                    for (const auto& [header, value] : r.headers) headers.push_back(header);
            }
            const std::vector<std::string> expected = {"Cache-Control", "Content-Type"};
            EXPECT_EQ(headers, expected);
        }
    }).join();
}

// A table of spellings of a known name and of a made-up one: every
// spelling of the known name logs on with its password, and with wrong
// passwords, one in each spelling, both names get the same answer in each
// spelling, both refused as too many from the sixth on: one count per name
// whatever its spelling, and one account it finds, on both databases.
TEST_P(HostHttp, EverySpellingGetsOneAnswerWhetherOrNotTheNameHasAnAccount) {
    // Case 0 and any number without a case return the name unchanged; cases 1 to 7 return other
    // spellings of it.
    auto spelt = [](const std::string& name, int how) -> std::string {
        switch (how) {
            case 1: return platform::text::lower(name);
            case 2: return name.substr(0, 1) + "\u00ad" + name.substr(1);  // soft hyphen
            case 3: return name.substr(0, 2) + "\u200d" + name.substr(2);  // zero-width joiner
            case 4: return name + "\ufe0f";                                // variation selector
            case 5: return name + "\ufff9";                                // interlinear annotation anchor
            case 6: return "\u0600" + name;                                // Arabic number sign
            case 7: {
                std::string wide;  // full width: U+FF21.. for A..
                for (char c : name) {
                    // The full-width letter lies as many places after U+FF21 as the letter after
                    // A, written as three UTF-8 bytes: for T, 19 after A, cp is 0xFF34 and the
                    // bytes are 0xEF, 0xBC, 0xB4. Only capital letters map this way.
                    const unsigned cp = 0xff21 + static_cast<unsigned>(c - 'A');
                    wide += static_cast<char>(0xe0 | (cp >> 12));
                    wide += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
                    wide += static_cast<char>(0x80 | (cp & 0x3f));
                }
                return wide;
            }
            default: return name;
        }
    };
    // Spellings 0 to 7, so every case of spelt is tried.
    constexpr int kSpellings = 8;
    platform::automation::Client client(hdtest::registration_file());
    InProcessLogon logon(trans());
    std::thread([&] {
        host::Server server(host::Settings{}, logon.keys(), client);
        ASSERT_TRUE(server.open_logons("in-process test " + GetParam()));
        int address = 0;
        // Every post comes from an address of its own, so only the name's count can refuse.
        auto post = [&](const std::string& name, const std::string& password) {
            host::HttpResponse r;
            server.handle(logon.request(name, password, "10.8.0." + std::to_string(++address)), r);
            return answer_kind(r);
        };
        // The right password logs on in all eight spellings, so each finds the one account.
        for (int how = 0; how < kSpellings; ++how)
            EXPECT_EQ(post(spelt("TECH", how), "tech-pw-1"), "logged on") << spelt("TECH", how);
        for (int how = 0; how < kSpellings; ++how) {
            SCOPED_TRACE(spelt("TECH", how));
            // Each spelling's wrong password for TECH is followed by NOBODY in the same spelling,
            // so both names' counts go up in step and their answers must match.
            const std::string known = post(spelt("TECH", how), "wrong-pw");
            EXPECT_EQ(post(spelt("NOBODY", how), "wrong-pw"), known);
            // The five failures of spellings 0 to 4 fill each name's one count, so spellings 5 to
            // 7 are refused as too many.
            EXPECT_EQ(known, how < 5 ? "incorrect" : "too many");
        }
    }).join();
}

// A browser that leaves while its password is checked gets no connection
// row and no session: the host looks again once the password is found right.
TEST_P(HostHttp, NoSessionForABrowserThatLeftDuringTheCheck) {
    platform::automation::Client client(hdtest::registration_file());
    // On a thread of its own: a thread's components go when it ends, while
    // the client still lives.
    std::thread([&] {
        int asked = 0;
        const host::LogonResult wrong =
            host::validate_user(client, "TECH", "wrong-pw", [&] { return ++asked, false; });
        EXPECT_EQ(wrong.result, -1);
        // counts is true: the wrong password counts as a failed logon.
        EXPECT_TRUE(wrong.counts);
        EXPECT_EQ(asked, 0) << "asked only once the password is right";
        const host::LogonResult left =
            host::validate_user(client, "TECH", "tech-pw-1", [&] { return ++asked, false; });
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(left.left);
        EXPECT_NE(left.result, 1);
        EXPECT_EQ(connections("TECH"), 0);
        // A callback that answers yes gives result 1 and a connection row.
        const host::LogonResult stayed = host::validate_user(client, "TECH", "tech-pw-1", [&] { return true; });
        EXPECT_EQ(stayed.result, 1);
        EXPECT_FALSE(stayed.left);
        EXPECT_EQ(connections("TECH"), 1);
    }).join();
}

// Guesses sent at once: each is counted before its password is checked, so
// no more than the limit reach the component, whatever the timing.
TEST_P(HostHttp, ParallelGuessesNeverPassTheLimit) {
    ASSERT_TRUE(start(kLogonWaitsLong, {"HD_LOGON_THROTTLE=3,600000,600000,600000",
                                        "HD_LOGON_ADDRESS_THROTTLE=3,600000,600000,600000", kWaitForPlaces}));
    const std::string pelto = dir_.file("install/Pelto.log");
    // Counts the lines in which the component recorded an attempt, that is, the password checks
    // that happened.
    auto attempts = [&] {
        const std::string text = hdtest::read_text(pelto);
        size_t n = 0;
        for (size_t at = text.find("attempted to log in"); at != std::string::npos;
             at = text.find("attempted to log in", at + 1))
            ++n;
        return n;
    };
    struct Guess {
        const char* user;
        const char* address;
        const char* why;
    } rounds[] = {
        {"TECH", "127.0.0.2", "one name from many addresses"},
        {nullptr, "127.0.0.3", "many names from one address"},
    };
    for (const Guess& round : rounds) {
        SCOPED_TRACE(round.why);
        const size_t before = attempts();
        std::atomic<int> checked{0};
        std::vector<std::thread> guessers;
        for (int i = 0; i < 24; ++i) {
            guessers.emplace_back([&, i] {
                const std::string user = round.user ? round.user : "GUESS" + std::to_string(i);
                // One name spread over 24 addresses, or 24 names from one address.
                const std::string from = round.user ? "127.0.1." + std::to_string(i + 1) : round.address;
                // A normal browser fetches the form, for its token and its pre-session cookie.
                Browser form_browser(host_->port());
                auto form = form_browser.get("/qvLogon.asp");
                ASSERT_TRUE(form);
                // Opened only now: the host gives a connection a bounded time to send its request.
                hdtest::RawConnection c(host_->port(), from.c_str());
                const std::string body = "hd_csrf=" + Browser::token_of(form->body) + "&sle_username=" + user +
                                         "&sle_password=wrong-pw-" + std::to_string(i);
                c.send("POST /qvValidateLogon.asp HTTP/1.1\r\nHost: x\r\nCookie: hd_pre=" +
                       form_browser.cookies["hd_pre"] +
                       "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Every answer is 200: either the incorrect page or the too-many page.
                const std::string answer = c.read_answer();
                EXPECT_EQ(hdtest::RawConnection::status_of(answer), 200);
                // Only answers with the incorrect text were checked; the counter is atomic because
                // the 24 threads add to it at once.
                if (has(answer, kIncorrectText)) ++checked;
            });
        }
        for (std::thread& t : guessers) t.join();
        // Exactly three of the 24 guesses were checked in each round, whatever order they arrived
        // in.
        EXPECT_EQ(checked, 3);
        // Made-up names reach the password check as known ones do.
        EXPECT_EQ(attempts() - before, 3u) << hdtest::read_text(pelto);
    }
    // The name is refused now even with its right password, from anywhere.
    Browser late(host_->port());
    // After the first round the name has three failures, so its right password is refused from any
    // address.
    EXPECT_EQ(late.logon("TECH", "tech-pw-1"), 200);
    EXPECT_EQ(connections("TECH"), 0);
}

// Many people logging on at once with one name, from one address, wait for
// each other's checks rather than being turned away.
TEST_P(HostHttp, SimultaneousLogonsOfOneNameAllGetIn) {
    ASSERT_TRUE(start(kLogonWaitsLong, {"HD_LOGON_THROTTLE=3,600000,600000,600000", kWaitForPlaces}));
    std::vector<int> statuses(12, 0);
    std::vector<std::thread> people;
    // Twelve browsers log on at once as the same user with the right password.
    for (size_t i = 0; i < statuses.size(); ++i)
        people.emplace_back([&, i] {
            Browser b(host_->port());
            statuses[i] = b.logon("CUSTOMER", "cust-pw-1");
        });
    for (std::thread& t : people) t.join();
    // None is turned away: successes fill no failure count, and with waits that long each waits
    // its turn.
    for (int status : statuses) EXPECT_EQ(status, 303);
    EXPECT_EQ(connections("CUSTOMER"), 12);
}

// Two hosts over one database, as behind a balancer: they count the same
// guesses, so neither the logon nor the change-password page lets more
// than the limit through, however the guesses are spread.
TEST_P(HostHttp, TwoHostsCountTheSameGuesses) {
    const std::vector<std::string> env = {"HD_LOGON_THROTTLE=3,600000,600000,600000",
                                          "HD_CHANGEPASS_THROTTLE=3,600000,600000,600000", kWaitForPlaces};
    ASSERT_TRUE(start(kLogonWaitsLong, env));
    // The second host is started with port 0 and the same env file, so it listens on a free port
    // and uses the same database.
    std::vector<std::string> args = {"--port", "0", "--env", dir_.file("install/helpdesk.env")};
    args.insert(args.end(), kLogonWaitsLong.begin(), kLogonWaitsLong.end());
    // It runs with the same environment, limits and busy wait as the first.
    hdtest::HostProcess second(args, dir_.file("host.log"), env);
    ASSERT_GT(second.port(), 0);
    const int ports[] = {host_->port(), second.port()};
    const std::string pelto = dir_.file("install/Pelto.log");
    auto attempts = [&] {
        const std::string text = hdtest::read_text(pelto);
        size_t n = 0;
        for (size_t at = text.find("attempted to log in"); at != std::string::npos;
             at = text.find("attempted to log in", at + 1))
            ++n;
        return n;
    };

    // Wrong old passwords on one session, by turns on each host.
    Browser here(ports[0]), there(ports[1]);
    ASSERT_EQ(here.logon("TECH", "tech-pw-1"), 303);
    // Copying the cookies makes one session usable on both hosts: both hold the same install's
    // secret.
    there.cookies = here.cookies;
    // Even turns go to the first host and odd ones to the second, three wrong old passwords in
    // all.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(has(change_password(i % 2 ? there : here, "guess " + std::to_string(i), "new-pw"),
                        "The old password is incorrect."))
            << i;
    // The right old password is now refused on both hosts: they count the same wrong ones.
    for (Browser* b : {&there, &here}) {
        const std::string page = change_password(*b, "tech-pw-1", "new-pw");
        EXPECT_TRUE(has(page, "Too many wrong old passwords.")) << page.substr(0, 2000);
    }

    // Guesses at the logon sent at once, half to each host.
    const size_t before = attempts();
    std::vector<std::thread> guessers;
    // Sixteen wrong passwords for one name at once, eight on each host.
    for (int i = 0; i < 16; ++i)
        guessers.emplace_back([&, i] {
            Browser b(ports[i % 2]);
            EXPECT_EQ(b.logon("CUSTOMER", "wrong-pw-" + std::to_string(i)), 200);
        });
    for (std::thread& t : guessers) t.join();
    // Three reached the password check in all, not three per host.
    EXPECT_EQ(attempts() - before, 3u) << hdtest::read_text(pelto);
    for (int port : ports) {
        Browser late(port);
        // The right password is refused on both hosts now.
        EXPECT_EQ(late.logon("CUSTOMER", "cust-pw-1"), 200) << port;
    }
    EXPECT_EQ(connections("CUSTOMER"), 0);
    EXPECT_EQ(second.stop(), 0);
}

// A browser that logged on as a name before is a known device of it: while
// others guess at the name (and the name is refused), it still gets in,
// on a small count of its own; its cookie works for that name only.
TEST_P(HostHttp, AKnownDeviceGetsInWhileItsNameIsGuessedAt) {
    ASSERT_TRUE(start({}, {"HD_LOGON_THROTTLE=3,600000,600000,600000"}));
    Browser known(host_->port()), second(host_->port()), guesser(host_->port());
    ASSERT_EQ(known.logon("TECH", "tech-pw-1"), 303);
    // A second browser logs on with the name in lower case and gets a device cookie of its own.
    ASSERT_EQ(second.logon("tech", "tech-pw-1"), 303);
    std::string line;
    for (const std::string& l : known.set_cookie_lines)
        if (l.starts_with("hd_device=")) line = l;
    // The device cookie must carry HttpOnly, SameSite=Lax and a Max-Age.
    EXPECT_TRUE(has(line, "HttpOnly") && has(line, "SameSite=Lax") && has(line, "Max-Age=")) << line;
    EXPECT_FALSE(has(line, "Secure")) << "served over plain http";
    const std::string first_device = known.cookies["hd_device"];

    // Three wrong passwords from a browser with no device cookie, then the right password, all
    // refused for the name.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(guesser.logon("TECH", "wrong-pw"), 200);
    EXPECT_EQ(guesser.logon("TECH", "tech-pw-1"), 200);
    // Two connection rows: the two known devices' sessions, none for the third browser.
    EXPECT_EQ(connections("TECH"), 2) << "the name is refused to others";
    // The known device still gets in while the name is refused to other browsers.
    EXPECT_EQ(known.logon("TECH", "tech-pw-1"), 303);
    EXPECT_NE(known.cookies["hd_device"], first_device) << "a fresh device id at every logon";
    EXPECT_EQ(connections("TECH"), 2) << "the new logon replaced the device's session";

    // Its own wrong passwords refuse it alone.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(known.logon("TECH", "wrong-pw"), 200);
    EXPECT_EQ(known.logon("TECH", "tech-pw-1"), 200);
    // The second device is not affected, so each device has a count of its own.
    EXPECT_EQ(second.logon("TECH", "tech-pw-1"), 303);

    // Another name from the device is counted as from any browser.
    Browser stranger(host_->port());
    // Another browser with the second device's cookie, trying another name: the cookie helps only
    // for the name it was given for.
    stranger.cookies["hd_device"] = second.cookies["hd_device"];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stranger.logon("CUSTOMER", "wrong-pw"), 200);
    EXPECT_EQ(stranger.logon("CUSTOMER", "cust-pw-1"), 200);
    EXPECT_EQ(connections("CUSTOMER"), 0);
}

// Other spellings of a name are the name: guesses spread over them fill
// the account's one count, after which no spelling is checked, and a
// browser that logged on with one spelling is a known device for every
// other. Every spelling finds the account alike on both databases: the
// name's key is computed by the host, never by the column's collation.
TEST_P(HostHttp, OtherSpellingsOfANameShareItsCount) {
    ASSERT_TRUE(start({}, {"HD_LOGON_THROTTLE=3,600000,600000,600000"}));
    const std::string spellings[] = {"TECH",        "T\u00adECH", "TE\u200bCH",
                                     "TEC\u200dH",  "T\u2060ECH", "\uff34\uff25\uff23\uff28",
                                     "t\u00ad\u00ad\uff45\u2060ch"};
    Browser known(host_->port()), guesser(host_->port());
    // The known browser logs on in lower case, before any guess.
    ASSERT_EQ(known.logon("tech", "tech-pw-1"), 303);
    // Guesses with spellings 1 to 3 fill the one count of the account.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(guesser.logon(spellings[i], "wrong-pw"), 200) << spellings[i];
    for (const std::string& spelling : spellings) {
        Browser someone(host_->port());
        // A new browser is refused in every spelling, the plain name included.
        EXPECT_EQ(someone.logon(spelling, "tech-pw-1"), 200) << spelling;
    }
    // Only the known browser's row stays, since every other logon was refused.
    EXPECT_EQ(connections("TECH"), 1) << "the known browser's own";
    for (const std::string& spelling : spellings)
        EXPECT_EQ(known.logon(spelling, "tech-pw-1"), 303) << spelling;
}

// Many people behind one address: their typing errors do not refuse the
// address; behind a trusted proxy, each client is counted by its own
// address, and nobody else can name one.
TEST_P(HostHttp, ASharedAddressIsNotOnePerson) {
    ASSERT_TRUE(start());
    Browser office(host_->port());
    // Twelve failures, each for a different name, from one address under the default limits, then
    // another user's right password still gets in.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(office.logon("typist" + std::to_string(i), "wrong-pw"), 200);
    EXPECT_EQ(office.logon("CUSTOMER", "cust-pw-1"), 303);
    // The host is stopped so it can be started again with the address limit set.
    EXPECT_EQ(host_->stop(), 0);

    const std::vector<std::string> env = {"HD_LOGON_ADDRESS_THROTTLE=3,600000,600000,600000"};
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "behind a trusted proxy" : "no proxy trusted");
        // The counts are cleared between the two runs, so the second starts fresh.
        db().exec("DELETE FROM GUESS_COUNTS");
        ASSERT_TRUE(start(trusted ? std::vector<std::string>{"--trusted-proxies", "127.0.0.0/8"}
                                  : std::vector<std::string>{},
                          env));
        Browser a(host_->port()), b(host_->port());
        // Both browsers connect from the same place and name a different client in the header.
        a.extra = {{"X-Forwarded-For", "203.0.113.1"}};
        b.extra = {{"X-Forwarded-For", "203.0.113.2"}};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a.logon("guess" + std::to_string(i), "wrong-pw"), 200);
        EXPECT_EQ(a.logon("TECH", "tech-pw-1"), 200) << "the guesser's address is refused";
        // With the proxy trusted, the second browser is counted on the address in its header and
        // gets in; untrusted, both count as one address and both are refused.
        EXPECT_EQ(b.logon("TECH", "tech-pw-1"), trusted ? 303 : 200);
        // Only the untrusted run's host is stopped here; the last run's host is left for the
        // fixture to stop.
        if (!trusted) {
            EXPECT_EQ(host_->stop(), 0);  // the last one stops with the test
        }
    }
}

// A host started again on its address and port lets go of every place its
// killed run left, however recent, before any logon; another host's places
// stay: an attempt that finds them full is busy, which never claims failed
// logons.
TEST_P(HostHttp, PlacesLeftByAKilledHostTurnNobodyAway) {
    ASSERT_TRUE(start());
    const int port = host_->port();
    // The host is stopped so its port can be reused below, making the same host name.
    ASSERT_EQ(host_->stop(), 0);
    char machine[256] = {};
    ::gethostname(machine, sizeof machine - 1);
    // The name of places held by this host: the machine's name, then the address and port it
    // listens on.
    const std::string self = std::string(machine) + " 127.0.0.1:" + std::to_string(port);
    // The places are a minute ahead of now, so no age check would free them; only the restart can.
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    auto place = [&](const std::string& key, const std::string& host, const std::string& run) {
        const platform::db::Param p[] = {{"k", platform::Value(key)},
                                         {"h", platform::Value(host)},
                                         {"r", platform::Value(run)},
                                         {"t", platform::Value(static_cast<long long>(now_ms + 60000))}};
        // Each inserted row holds five places of its key.
        ASSERT_GE(trans().execute("INSERT INTO GUESS_PLACES (GUESS_KEY, RUN_ID, HOST_NAME, PLACES, TAKEN) VALUES "
                                  "(:k, :r, :h, 5, :t)",
                                  p),
                  0)
            << trans().sqlerrtext;
        ASSERT_GE(trans().commit(), 0);
    };
    // The customer's name and the local address are held by this host's killed run.
    place("logon:n:customer", self, "killed");
    place("logon:a:127.0.0.1", self, "killed");
    // The technician's name is held by a living run of another host, at port 1.
    place("logon:n:tech", std::string(machine) + " 127.0.0.1:1", "living");
    // Restarted on the same port, with no wait for busy places, so a held place answers at once.
    ASSERT_TRUE(start({"--port", std::to_string(port)}, {"HD_LOGON_BUSY_WAIT_MS=0"}));
    Browser b(host_->port());
    // The customer gets in: the restarted host let go of its killed run's places.
    EXPECT_EQ(b.logon("CUSTOMER", "cust-pw-1"), 303);
    auto form = b.get("/qvLogon.asp");
    ASSERT_TRUE(form);
    auto r = b.post("/qvValidateLogon.asp",
                    {{"hd_csrf", Browser::token_of(form->body)}, {"sle_username", "TECH"}, {"sle_password", "tech-pw-1"}});
    ASSERT_TRUE(r);
    // The technician's name is still held by the other host, so the answer is busy, 503, and not
    // counted as a failure.
    EXPECT_EQ(r->status, 503);
    EXPECT_TRUE(has(r->body, "are being checked")) << r->body;
    EXPECT_FALSE(has(r->body, "Too many failed logons")) << r->body;
    EXPECT_FALSE(has(log(), "too many failed logons")) << log();
}

// Where the counts cannot be read no password is checked: the logon and the
// password change are refused, whatever was typed.
TEST_P(HostHttp, WithoutTheGuessCountsNoPasswordIsChecked) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    // The table is dropped while a session is still live.
    db().exec("DROP TABLE GUESS_COUNTS");
    const size_t lines = hdtest::read_text(dir_.file("install/Pelto.log")).size();
    Browser other(host_->port());
    auto form = other.get("/qvLogon.asp");
    ASSERT_TRUE(form);
    auto r = other.post("/qvValidateLogon.asp", {{"hd_csrf", Browser::token_of(form->body)},
                                                 {"sle_username", "TECH"},
                                                 {"sle_password", "tech-pw-1"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    // The refusal asks the browser to come back in 30 seconds.
    EXPECT_EQ(r->get_header_value("Retry-After"), "30");
    EXPECT_TRUE(has(r->body, "Please try again in a few minutes.")) << r->body;
    EXPECT_TRUE(has(r->body, "qvLogon.asp")) << "a way to try again";
    EXPECT_FALSE(other.cookies.count("hd_session"));
    // The component's log has no new logon, so the password was never checked.
    EXPECT_FALSE(has(hdtest::read_text(dir_.file("install/Pelto.log")).substr(lines), "logged in"));
    EXPECT_TRUE(has(log(), "logon attempts cannot be counted")) << log();

    // The password change is refused too, and the live session stays.
    const std::string page = change_password(b, "tech-pw-1", "new-pw");
    EXPECT_FALSE(has(page, "successfully changed")) << page.substr(0, 2000);
    EXPECT_TRUE(has(page, "The password could not be changed")) << page.substr(0, 2000);
    EXPECT_EQ(connections("TECH"), 1);
}

TEST_P(HostHttp, BadLogonInputsShowTheFailurePageAndChangeNothing) {
    // Every case fails from one address: the slowing down must not interfere.
    ASSERT_TRUE(start({}, {"HD_LOGON_THROTTLE=1000,900000,1000,1000"}));
    struct Case {
        std::optional<std::string> user, password;
        const char* why;
    } cases[] = {
        {"TECH", "wrong-pw", "wrong password"},
        {"NOBODY", "tech-pw-1", "unknown user"},
        {"", "tech-pw-1", "empty name"},
        {"TECH", "", "empty password"},
        {std::string(10000, 'T'), "tech-pw-1", "10,000 characters"},
        {"TECH", std::string(10000, 'x'), "10,000-character password"},
        {"TECH\xff", "tech-pw-1", "invalid UTF-8 name"},
        {"TECH", "tech-pw-1\xc3", "invalid UTF-8 password"},
        {"TECH\r\nX", "tech-pw-1", "line break"},
        {"TECH", std::string("tech-pw-1\0", 10), "NUL"},
        {"TE\x1b" "CH", "tech-pw-1", "escape character"},
        {std::nullopt, "tech-pw-1", "missing name"},
        {"TECH", std::nullopt, "missing password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Browser b(host_->port());
        auto form = b.get("/qvLogon.asp");
        ASSERT_TRUE(form);
        // Only the fields a case names are sent, so a missing field is absent and not empty.
        httplib::Params fields = {{"hd_csrf", Browser::token_of(form->body)}};
        if (c.user) fields.emplace("sle_username", *c.user);
        if (c.password) fields.emplace("sle_password", *c.password);
        const size_t lines = log_lines();
        auto r = b.post("/qvValidateLogon.asp", fields);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_TRUE(has(r->body, kIncorrectText)) << r->body;
        EXPECT_TRUE(has(r->body, "qvLogon.asp")) << "a way to try again";
        EXPECT_FALSE(b.cookies.count("hd_session"));
        // Each bad input writes one log line, and no connection row is made.
        EXPECT_EQ(log_lines(), lines + 1) << log();
        EXPECT_EQ(connections("TECH"), 0);
    }
    // Neither password appears in the log.
    EXPECT_FALSE(has(log(), "tech-pw-1"));
    EXPECT_FALSE(has(log(), "wrong-pw"));
}

TEST_P(HostHttp, UnknownPagesMissingComponentsAndPictures) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    struct Case {
        const char* path;
        int status;
        const char* content_type;
    } cases[] = {
        {"/qvNoSuchPage.asp", 404, "text/plain"},
        {"/sub/qvAbout.asp", 404, "text/plain"},
        {"/qvListProducts.asp", 404, "text/plain"},  // its component library is not registered here
        {"/graphics/topstrip.JPG", 200, "image/svg+xml"},
        {"/Graphics%5CTopStrip.jpg", 200, "image/svg+xml"},
        {"/GRAPHICS/passwords.gif", 200, "image/svg+xml"},
        {"/qvstyle.css", 200, "text/css"},
        {"/graphics/no-such-picture.gif", 404, "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = b.get(c.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        EXPECT_TRUE(has(r->get_header_value("Content-Type"), c.content_type)) << r->get_header_value("Content-Type");
    }
    auto picture = b.get("/graphics/topstrip.JPG");
    ASSERT_TRUE(picture);
    EXPECT_TRUE(has(picture->body, "<svg"));
    // Pictures may be cached, unlike the pages.
    EXPECT_TRUE(has(picture->get_header_value("Cache-Control"), "max-age")) << "pictures are cacheable";
}

TEST_P(HostHttp, TextAnswersAreGzippedWhenTheBrowserTakesThem) {
    // Level 2 compresses; level 0 turns compression off.
    for (const char* level : {"2", "0"}) {
        SCOPED_TRACE(std::string("--gzip-level ") + level);
        const bool on = std::string(level) != "0";
        // The second pass also runs on one malloc heap: every answer below still checked.
        ASSERT_TRUE(on ? start({"--gzip-level", level}) : start({"--gzip-level", level, "--malloc-arenas", "1"}));
        Browser b(host_->port());
        ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
        struct Case {
            const char* path;
            const char* accept;
            bool gzipped;
            const char* part;  // of the body as sent or unpacked
        } cases[] = {
            {"/qvAbout.asp", "gzip, deflate, br", on, "id=\"maintenancemenu\""},
            {"/qvAbout.asp", "br;q=1.0, gzip;q=0.8", on, "id=\"maintenancemenu\""},
            {"/qvAbout.asp", "gzip;q=0, deflate", false, "id=\"maintenancemenu\""},
            {"/qvAbout.asp", "identity", false, "id=\"maintenancemenu\""},
            {"/qvstyle.css", "gzip", on, "{"},
            {"/qvNoSuchPage.asp", "gzip", false, "There is no such page."},  // too small to gain
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + " '" + c.accept + "'");
            b.accept_encoding = c.accept;
            auto r = b.get(c.path);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->get_header_value("Content-Encoding"), c.gzipped ? "gzip" : "");
            // Vary names Accept-Encoding only while compression is on, so caches keep the two
            // forms apart.
            EXPECT_EQ(r->get_header_value("Vary"), on ? "Accept-Encoding" : "");
            // The client unpacks a gzip body itself: what was sent is shorter.
            const size_t sent = std::stoul(r->get_header_value("Content-Length"));
            // A compressed body must be less than half the size it unpacks to.
            if (c.gzipped) EXPECT_LT(sent * 2, r->body.size());
            else EXPECT_EQ(sent, r->body.size());
            EXPECT_TRUE(has(r->body, c.part)) << r->body.substr(0, 300);
        }
        // HEAD announces the length GET sends.
        b.accept_encoding = "gzip";
        auto get = b.get("/qvstyle.css");
        // A bare httplib client sends the HEAD request, with gzip accepted as in the GET above it.
        httplib::Client raw("127.0.0.1", host_->port());
        auto head = raw.Head("/qvstyle.css", {{"Accept-Encoding", "gzip"}});
        ASSERT_TRUE(get && head);
        // HEAD must announce the length GET sends for the same encoding.
        EXPECT_EQ(head->get_header_value("Content-Length"), get->get_header_value("Content-Length"));
        // A small drawing is not worth the work.
        auto picture = b.get("/graphics/topstrip.JPG");
        ASSERT_TRUE(picture);
        EXPECT_TRUE(has(picture->body, "<svg")) << "a drawing under 1 KB goes as it is";
    }
}

// The client runtime is one script at its versioned address, kept by every
// browser: pages name it instead of carrying it. Another version's address
// is not found and not kept.
TEST_P(HostHttp, TheClientRuntimeIsOneCachedScript) {
    ASSERT_TRUE(start());
    // The runtime's address comes from the platform, the same one the pages name.
    const std::string address(platform::dw::client_runtime_address());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    auto page = b.get("/qvChangePass.asp");
    ASSERT_TRUE(page && page->status == 200);
    // The page must name the runtime by this exact script tag.
    const std::string tag = "<script src=\"" + address + "\"></script>";
    const size_t at = page->body.find(tag);
    EXPECT_NE(at, std::string::npos) << page->body.substr(0, 600);
    // A second search, starting after the first find, must find nothing: the tag is there once.
    EXPECT_EQ(page->body.find(tag, at + 1), std::string::npos) << "one fragment, one script element";
    // This line of the runtime's own text must not be in the page, so the page does not carry the
    // script inline.
    EXPECT_FALSE(has(page->body, "if (window.DW_Runtime) return;"));

    // Anyone may read it (the logon page needs it too), compressed or not.
    for (const char* accept : {"gzip", "identity"}) {
        SCOPED_TRACE(std::string("Accept-Encoding '") + accept + "'");
        // A browser with no session may fetch the runtime; the logon page names it too.
        Browser anonymous(host_->port());
        anonymous.accept_encoding = accept;
        auto r = anonymous.get(address);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
        // 31536000 seconds is 365 days, marked immutable, so browsers keep it without asking
        // again.
        EXPECT_EQ(r->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
        EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
        const bool gzipped = std::string(accept) == "gzip";
        EXPECT_EQ(r->get_header_value("Content-Encoding"), gzipped ? "gzip" : "");
        const size_t sent = std::stoul(r->get_header_value("Content-Length"));
        if (gzipped) {
            EXPECT_LT(sent * 2, r->body.size());
        }
        // The body, unpacked if gzipped, equals the runtime's text exactly.
        EXPECT_TRUE(r->body == platform::dw::client_runtime_text()) << r->body.substr(0, 200);
    }

    std::string other = address;
    // One character of the address changes, so the path names another runtime; it must not be
    // found.
    other[11] = other[11] == '0' ? '1' : '0';
    for (const std::string& path : {other, std::string("/dwruntime.js"), std::string("/DWRUNTIME.x.js")}) {
        SCOPED_TRACE(path);
        auto r = b.get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404);
        // Not-found answers for runtime addresses are not cached.
        EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
        EXPECT_TRUE(has(r->body, "reload the page")) << r->body;
    }
}

TEST_P(HostHttp, TheCallRouterRedirectsOrShowsCallNotFound) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    auto found = b.get("/qvCheckCall.asp?call_no=1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 303);
    const std::string to = found->get_header_value("Location");
    // Either the edit page or the view page may be the call's page; the rights decide it.
    EXPECT_TRUE(to == "/qvEditACall.asp?call_no=1" || to == "/qvViewACall.asp?call_no=1") << to;
    // Not a number, empty, negative or out of range: each gets a 200 page with a link home, not an
    // error.
    for (const char* bad : {"abc", "", "-5", "99999999999"}) {
        SCOPED_TRACE(bad);
        auto r = b.get(std::string("/qvCheckCall.asp?call_no=") + bad);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_TRUE(has(r->body, "qvUserInfoPage.asp")) << r->body;
    }
}

TEST_P(HostHttp, SessionHoursSetTheCookiesLifetime) {
    ASSERT_TRUE(start({"--session-hours", "1"}));
    unsigned char secret[32];
    install_secret(secret);
    host::SessionKeys keys(secret);
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    const std::string fresh = b.cookies["hd_session"];
    // The session cookie's Max-Age is one hour's seconds, 3600; either the first or the last
    // Set-Cookie line carries it.
    EXPECT_TRUE(has(b.set_cookie_lines.front() + b.set_cookie_lines.back(), "Max-Age=3600"));
    host::Session s;
    // The cookie opens with the install's keys and a 3600-second limit, as the host opens it.
    ASSERT_EQ(keys.open(fresh, std::time(nullptr), 3600, s), host::SessionCheck::ok);
    // Issued two hours back and sealed again with the same keys: the MAC is good and only the age
    // fails.
    s.issued -= 2 * 3600;
    b.cookies["hd_session"] = keys.seal(s);
    auto r = b.get("/qvAbout.asp");
    ASSERT_TRUE(r);
    EXPECT_TRUE(has(r->body, kSessionEndedText)) << "two hours old with --session-hours 1";
    // The host logs the refusal as expired.
    EXPECT_TRUE(has(log(), "expired"));
}

// ---- sessions that really end ---------------------------------------------------

// Connection ids are reused: a logged-off cookie must not come back to life
// when the next logon of the same user gets its id, and must never end
// that other session.
TEST_P(HostHttp, AStaleCookieNeverWorksAgainNorEndsAnotherSession) {
    ASSERT_TRUE(start());
    Browser first(host_->port());
    ASSERT_EQ(first.logon("TECH", "tech-pw-1"), 303);
    const std::string stale = first.cookies["hd_session"];
    auto page = first.get("/qvAbout.asp");
    ASSERT_TRUE(page);
    const std::string stale_token = Browser::token_of(page->body);
    ASSERT_FALSE(stale_token.empty());
    auto off = first.post("/qvLogOff.asp", {{"hd_csrf", stale_token}});
    ASSERT_TRUE(off);
    ASSERT_EQ(off->status, 303);
    Browser second(host_->port());
    ASSERT_EQ(second.logon("TECH", "tech-pw-1"), 303);
    // The second logon gets the first logon's freed connection id, so a stale cookie could point
    // at the new row.
    ASSERT_EQ(connections("TECH"), 1) << "the second logon has the freed id";

    struct Case {
        const char* method;
        const char* path;
        const char* what;
    } cases[] = {
        {"GET", "/qvAbout.asp", "a page"},
        {"GET", "/qvCheckCall.asp?call_no=1", "the call router"},
        {"GET", "/qvLogOff.asp", "log-off by a link"},
        {"POST", "/qvLogOff.asp", "log-off posted with the stale session's token"},
        {"LOGON", "/qvValidateLogon.asp", "a logon over the stale cookie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Browser replay(host_->port());
        replay.cookies["hd_session"] = stale;
        // The LOGON case logs on as another user over the stale cookie; the stale cookie must not
        // end the new session.
        if (std::string(c.method) == "LOGON") {
            EXPECT_EQ(replay.logon("CUSTOMER", "cust-pw-1"), 303);
        } else {
            auto r = std::string(c.method) == "POST" ? replay.post(c.path, {{"hd_csrf", stale_token}})
                                                     : replay.get(c.path);
            ASSERT_TRUE(r);
            EXPECT_FALSE(has(r->body, "Version 1.28"));
            // Log-off answers a redirect whether by GET or by POST with the stale session's token;
            // other requests show the session-ended page.
            if (has(c.path, "LogOff")) EXPECT_EQ(r->status, 303);
            else EXPECT_TRUE(has(r->body, kSessionEndedText)) << r->status << r->body;
        }
        // After every case the live session's row is still there and its page still loads.
        EXPECT_EQ(connections("TECH"), 1) << "the other session's row stays";
        auto live = second.get("/qvAbout.asp");
        ASSERT_TRUE(live);
        EXPECT_TRUE(has(live->body, "Version 1.28")) << "and it works on";
    }
}

TEST_P(HostHttp, AUserOutOfUseIsEndedAndCannotLogOn) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    // The user is marked out of use while logged on.
    db().exec("UPDATE USERS SET OUT_OF_USE = 1 WHERE USER_NAME = 'TECH'");
    auto r = b.get("/qvAbout.asp");
    ASSERT_TRUE(r);
    EXPECT_TRUE(has(r->body, kSessionEndedText)) << r->body;
    // The next request ends the session: the cookie is cleared and the row deleted.
    EXPECT_FALSE(b.cookies.count("hd_session"));
    EXPECT_EQ(connections("TECH"), 0) << "the session ended at its next request";
    auto form = b.get("/qvLogon.asp");
    ASSERT_TRUE(form);
    auto again = b.post("/qvValidateLogon.asp", {{"hd_csrf", Browser::token_of(form->body)},
                                                 {"sle_username", "TECH"},
                                                 {"sle_password", "tech-pw-1"}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    // Logging on again gets the same page a wrong password gets.
    EXPECT_TRUE(has(again->body, kIncorrectText)) << "told nothing more than for a wrong password";
    EXPECT_EQ(connections("TECH"), 0);
}

TEST_P(HostHttp, APasswordChangeEndsTheUsersSessions) {
    ASSERT_TRUE(start());
    Browser one(host_->port()), two(host_->port()), customer(host_->port());
    ASSERT_EQ(one.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(two.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(customer.logon("CUSTOMER", "cust-pw-1"), 303);
    std::string error;
    // What hdadmin password does after storing the new hash.
    ASSERT_TRUE(config::set_user_password(trans(), "TECH", "tech-pw-2", &error)) << error;
    // No session is excepted here, so every session of the user ends.
    ASSERT_TRUE(config::end_user_sessions(trans(), "TECH", std::nullopt, &error)) << error;
    for (Browser* b : {&one, &two}) {
        auto r = b->get("/qvAbout.asp");
        ASSERT_TRUE(r);
        EXPECT_TRUE(has(r->body, kSessionEndedText)) << r->body;
    }
    auto c = customer.get("/qvAbout.asp");
    ASSERT_TRUE(c);
    // The customer's session is left alone.
    EXPECT_TRUE(has(c->body, "Version 1.28")) << "other users stay";
}

// The change-password page stores only a password the logon form takes:
// a longer one is refused with its reason and the old one still logs on.
TEST_P(HostHttp, TheChangePasswordPageStoresOnlyPasswordsTheLogonTakes) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    // 129 and 1024 bytes, both over 128, the longest a logon field may be.
    for (size_t bytes : {129, 1024}) {
        SCOPED_TRACE(bytes);
        const std::string page = change_password(b, "tech-pw-1", std::string(bytes, 'n'));
        EXPECT_TRUE(has(page, "The new password is too long.")) << page.substr(0, 2000);
        EXPECT_FALSE(has(page, "successfully changed"));
        Browser other(host_->port());
        // The too-long password cannot log on; the old one still does.
        EXPECT_EQ(other.logon("TECH", std::string(bytes, 'n')), 200);
        EXPECT_EQ(other.logon("TECH", "tech-pw-1"), 303) << "the old password still works";
    }
    // Exactly 128 bytes is the longest allowed.
    const std::string longest(128, 'n');
    EXPECT_TRUE(has(change_password(b, "tech-pw-1", longest), "Your password has been successfully changed."));
    Browser other(host_->port());
    // The old password fails once the new one is stored.
    EXPECT_EQ(other.logon("TECH", "tech-pw-1"), 200);
    EXPECT_EQ(other.logon("TECH", longest), 303) << "the new password logs on";
}

// ---- the database connection comes back by itself ---------------------------------

// The install's connection string with text appended inside its quotes.
void append_to_dbparm(const std::string& tressa, const std::string& extra) {
    std::string text = hdtest::read_text(tressa);
    // Assumes the install's settings hold DBParm=ConnectString= with a quoted value.
    const size_t at = text.find("DBParm=ConnectString='");
    ASSERT_NE(at, std::string::npos) << text;
    // 22 is the length of "DBParm=ConnectString='", so the search starts after the opening quote
    // and finds the closing one.
    const size_t close = text.find('\'', at + 22);
    // The extra text goes in just before the closing quote.
    text.insert(close, extra);
    hdtest::write_text(tressa, text);
}

// While the database cannot be reached every request says so and nothing
// else: the cookie stays, no session ends, no logon counts as failed; once
// it is back the same cookie and the same logon work at once.
TEST_P(HostHttp, WhileTheDatabaseCannotBeReachedNothingEndsAndNobodyIsThrottled) {
    const std::string tressa = dir_.file("install/tressa.ini");
    // Kept so the database can be brought back below.
    const std::string good = hdtest::read_text(tressa);
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    const std::string cookie = b.cookies["hd_session"];
    auto page = b.get("/qvAbout.asp");
    ASSERT_TRUE(page);
    // The host is stopped so it can be started with the broken settings.
    EXPECT_EQ(host_->stop(), 0);
    // A fresh host whose database is gone: a missing SQLite folder, a
    // PostgreSQL port where nothing listens.
    std::string broken = good;
    const bool sqlite = GetParam() == "sqlite";
    const size_t at = broken.find(sqlite ? "Database=" : "Port=");
    ASSERT_NE(at, std::string::npos) << good;
    // The setting is replaced from its key up to the next semicolon or quote: SQLite is sent to a
    // folder that does not exist with creation turned off, PostgreSQL to port 1.
    broken.replace(at, broken.find_first_of(";'", at) - at,
                   sqlite ? "NoCreat=1;Database=/nonexistent/hd/helpdesk.db" : "Port=1");
    hdtest::write_text(tressa, broken);
    // A limit of 2 with four logons below: if a failed database counted as a failed logon, the
    // third would be refused.
    ASSERT_TRUE(start({}, {"HD_LOGON_THROTTLE=2,60000,60000,60000"}));
    Browser down(host_->port());
    down.cookies["hd_session"] = cookie;
    for (const char* path : {"/qvAbout.asp", "/qvCheckCall.asp?call_no=1"}) {
        SCOPED_TRACE(path);
        auto r = down.get(path);
        ASSERT_TRUE(r);
        // Every request answers 503 with the same text, never the session-ended page.
        EXPECT_EQ(r->status, 503);
        EXPECT_TRUE(has(r->body, "The database cannot be reached; try again shortly.")) << r->body;
        EXPECT_FALSE(has(r->body, kSessionEndedText));
        // The session cookie is not cleared.
        EXPECT_EQ(down.cookies["hd_session"], cookie) << "the session cookie is kept";
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Each logon answers 503, four times over.
        EXPECT_EQ(down.logon("TECH", "tech-pw-1"), 503) << "a failed database is not a failed logon";
    }
    EXPECT_FALSE(has(log(), "too many failed logons"));

    // The good settings are written back while the host keeps running; the host reconnects by
    // itself.
    hdtest::write_text(tressa, good);
    // The cookie is set again so the request carries the same session.
    down.cookies["hd_session"] = cookie;
    auto back = down.get("/qvAbout.asp");
    ASSERT_TRUE(back);
    EXPECT_TRUE(has(back->body, "Version 1.28")) << "the same cookie works at once: " << back->body;
    // The logon works at once: nothing was counted against it.
    EXPECT_EQ(down.logon("TECH", "tech-pw-1"), 303) << "nobody was throttled";
}

// The server ends the host's connection between two requests: the second
// answers normally.
TEST_P(HostHttp, AConnectionTheServerEndedIsReplacedForTheNextRequest) {
    // SQLite has no server, so the test is skipped for it.
    if (GetParam() == "sqlite") GTEST_SKIP() << "SQLite has no server connection to lose";
    const std::string dbparm = db().dbparm();
    // The application name is the text after "search_path TO ", 15 characters, with the last
    // character dropped.
    const size_t at = dbparm.find("search_path TO ");
    ASSERT_NE(at, std::string::npos);
    const std::string app = dbparm.substr(at + 15, dbparm.size() - at - 16);
    // The host's connections take that name as their application_name, so pg_stat_activity can
    // find them.
    append_to_dbparm(dir_.file("install/tressa.ini"), ";pqopt={application_name=" + app + "}");
    // One worker, so the terminated connection is the one the next request uses.
    ASSERT_TRUE(start({"--workers", "1"}));
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto before = b.get("/qvAbout.asp");
        ASSERT_TRUE(before);
        ASSERT_TRUE(has(before->body, "Version 1.28"));
        // A second connection terminates the host's ones.
        auto admin = db().connect_another();
        long ended = 0;
        const platform::db::Param p[] = {{"app", platform::Value(app)}};
        (void)admin->query(  // a failure shows as no backend ended, checked below
            "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE application_name = :app", p, {},
            [&](const std::vector<platform::Value>&) { return ++ended, true; });
        // At least one connection was ended; if the query failed, nothing was, and this check
        // fails with its error text.
        ASSERT_GT(ended, 0) << admin->sqlerrtext;
        auto after = b.get("/qvAbout.asp");
        ASSERT_TRUE(after);
        // The next request answers 200 with the about page: the host replaced the lost connection.
        EXPECT_EQ(after->status, 200);
        EXPECT_TRUE(has(after->body, "Version 1.28")) << after->body;
    }
    EXPECT_EQ(b.logon("TECH", "tech-pw-1"), 303);
}

// The host seals each page's forms for the session that asked for them: a
// form posted by another session, or by a later logon of the same user, is
// refused and writes nothing; two technicians saving one call lose no edit.
TEST_P(HostHttp, FormsBelongToTheirSessionAndNoEditIsLost) {
    std::string error;
    // The two users' passwords are set first so they can log on.
    for (auto [user, pw] : {std::pair{"NORTHFIELD", "north-pw-1"}, std::pair{"SUPPORT", "support-pw-1"}})
        ASSERT_TRUE(config::set_user_password(trans(), user, pw, &error)) << error;
    EXPECT_GE(trans().commit(), 0);
    ASSERT_TRUE(start());
    // Returns the quoted context after ,ctx:", or an empty string when the page has none.
    auto context_of = [](const std::string& page) {
        const std::string key = ",ctx:\"";
        const size_t at = page.find(key);
        return at == std::string::npos ? std::string()
                                       : page.substr(at + key.size(), page.find('"', at + key.size()) - at - key.size());
    };
    auto calls = [&] {
        long n = -1;
        const platform::db::Want want[] = {platform::db::Want::Number};
        EXPECT_GE(trans().query("SELECT COUNT(*) FROM LOGGED_CALLS", {}, want,
                                [&](const std::vector<platform::Value>& row) {
                                    n = static_cast<long>(row[0].num());
                                    return true;
                                }),
                  0);
        EXPECT_GE(trans().commit(), 0);
        return n;
    };
    // Opens a page in one browser and posts its form with a browser part from another.
    auto post_form = [&](Browser& made_by, Browser& posted_by, const std::string& page, const std::string& part) {
        auto form = made_by.get(page);
        EXPECT_TRUE(form && form->status == 200);
        auto own = posted_by.get(page);
        EXPECT_TRUE(own);
        return posted_by.post(page, {{"hd_csrf", Browser::token_of(own->body)},
                                     {"dwClient_action", "Update"},
                                     {"dwClient_context", context_of(form->body) + "|row=1&" + part}});
    };

    Browser carol(host_->port()), carol_later(host_->port()), dan(host_->port());
    ASSERT_EQ(carol.logon("CUSTOMER", "cust-pw-1"), 303);
    ASSERT_EQ(dan.logon("NORTHFIELD", "north-pw-1"), 303);
    // The number of calls before the refused posts.
    const long before = calls();
    for (Browser* other : {&dan, &carol_later}) {
        // The second case logs the same customer on again, in another browser.
        if (other == &carol_later) {
            ASSERT_EQ(carol_later.logon("CUSTOMER", "cust-pw-1"), 303);
        }
        auto r = post_form(carol, *other, "/qvLogACall.asp", "call_description_0=Forged&problem_0=x");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        // The post answers 200 with the save-failed message and stores no call.
        EXPECT_TRUE(has(r->body, "The changes could not be saved.")) << r->body.substr(0, 400);
        EXPECT_EQ(calls(), before);
    }
    // A form posted by the session that opened it is saved, and the browser is redirected.
    auto saved = post_form(carol_later, carol_later, "/qvLogACall.asp", "call_description_0=Mine&problem_0=x");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 303);
    EXPECT_EQ(calls(), before + 1);

    Browser terry(host_->port()), sam(host_->port());
    ASSERT_EQ(terry.logon("TECH", "tech-pw-1"), 303);
    ASSERT_EQ(sam.logon("SUPPORT", "support-pw-1"), 303);
    // The call just saved is taken to have the number after the count before it.
    const std::string call = "/qvEditACall.asp?call_no=" + std::to_string(before + 1);
    // Both pages are opened before either is saved, so both carry the same state of the call.
    auto first = terry.get(call), second = sam.get(call);
    ASSERT_TRUE(first && second);
    auto post = [&](Browser& b, const std::string& page_body, const std::string& part) {
        return b.post(call, {{"hd_csrf", Browser::token_of(page_body)},
                             {"dwClient_action", "Update"},
                             {"dwClient_context", context_of(page_body) + "|row=1&" + part}});
    };
    auto ok = post(terry, first->body, "call_description_0=Terry%20was%20here");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(has(ok->body, "Terry was here"));
    // The second save starts from the state before the first and is refused as already modified.
    auto late = post(sam, second->body, "call_description_0=Sam%20was%20here");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 200);
    EXPECT_TRUE(has(late->body, "Unable to update this record as another user has already modified it."))
        << late->body.substr(0, 400);
    auto shown = sam.get(call);
    ASSERT_TRUE(shown);
    // The first edit is the one shown afterwards.
    EXPECT_TRUE(has(shown->body, "Terry was here"));
}

// A customer saved from the page of a number that does not exist is a new
// customer under a number of its own: the host goes on to that number's
// page, as after qvAddCustomer.asp, not back to the empty form of the
// number asked (whose second Submit would save another customer).
TEST_P(HostHttp, ASavedCustomerGoesOnToItsOwnPage) {
    // A registry file with the component libraries registered, so the customer pages exist.
    platform::automation::Client registry(dir_.file("records.tsv"));
    // The libraries are one colon-separated list, split and registered one by one.
    std::stringstream libs(std::string(HD_TEST_COMPONENT_LIBS) + ":" + HD_TEST_RECORDS_LIB);
    for (std::string lib; std::getline(libs, lib, ':');) ASSERT_EQ(registry.register_library(lib), 0) << lib;
    ASSERT_TRUE(start({}, {"HD_REGISTRY_FILE=" + dir_.file("records.tsv")}));
    Browser terry(host_->port());
    ASSERT_EQ(terry.logon("TECH", "tech-pw-1"), 303);
    auto newest = [&] {
        long n = -1;
        const platform::db::Want want[] = {platform::db::Want::Number};
        EXPECT_GE(trans().query("SELECT MAX(CUST_NO) FROM CUSTOMERS", {}, want,
                                [&](const std::vector<platform::Value>& row) {
                                    n = static_cast<long>(row[0].num());
                                    return true;
                                }),
                  0);
        EXPECT_GE(trans().commit(), 0);
        return n;
    };
    auto save = [&](const std::string& page, const std::string& part) {
        auto form = terry.get(page);
        EXPECT_TRUE(form && form->status == 200);
        const std::string key = ",ctx:\"";
        // The quoted context starts after the key and ends at the next quote.
        const size_t at = form->body.find(key) + key.size();
        return terry.post(page, {{"hd_csrf", Browser::token_of(form->body)},
                                 {"dwClient_action", "Update"},
                                 {"dwClient_context", form->body.substr(at, form->body.find('"', at) - at) +
                                                          "|row=1&" + part}});
    };
    // 987654 is a customer number that does not exist; qvAddCustomer.asp is the page for a new
    // one.
    for (const char* page : {"/qvMntCustomers.asp?cust_no=987654", "/qvAddCustomer.asp"}) {
        const long before = newest();
        auto saved = save(page, "cust_name_0=Found");
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->status, 303) << page;
        const long made = newest();
        EXPECT_GT(made, before) << page;
        // The redirect goes to the new number's page.
        EXPECT_EQ(saved->get_header_value("Location"), "/qvMntCustomers.asp?cust_no=" + std::to_string(made)) << page;
    }
    // An existing customer's save stays on its page.
    const std::string own = "/qvMntCustomers.asp?cust_no=" + std::to_string(newest());
    // Saving a customer that exists redirects to the same page.
    auto again = save(own, "phone_no_0=1");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_header_value("Location"), own);
}

// While another connection holds the locks a save needs longer than the
// host waits (a short wait set in the connection string), the save answers
// "busy" (503, Retry-After), never "cannot be reached" nor a driver's text;
// nothing is stored, the session stays, and the same post goes through once
// the lock is released.
TEST_P(HostHttp, ASaveThatMeetsAHeldLockAnswersBusyAndStoresNothing) {
    const std::string tressa = dir_.file("install/tressa.ini");
    // inner keeps the parameter text without its first 15 characters and its last one: the part
    // that appears inside tressa.ini.
    const auto inner = [](const std::string& dbparm) { return dbparm.substr(15, dbparm.size() - 16); };
    std::string settings = hdtest::read_text(tressa);
    const size_t at = settings.find(inner(db().dbparm()));
    ASSERT_NE(at, std::string::npos) << settings;
    // The host's connection string is replaced by the same one with a lock wait of 20.
    settings.replace(at, inner(db().dbparm()).size(), inner(db().dbparm_with_lock_wait(20)));
    hdtest::write_text(tressa, settings);
    platform::automation::Client registry(dir_.file("records.tsv"));
    std::stringstream libs(std::string(HD_TEST_COMPONENT_LIBS) + ":" + HD_TEST_RECORDS_LIB);
    for (std::string lib; std::getline(libs, lib, ':');) ASSERT_EQ(registry.register_library(lib), 0) << lib;
    ASSERT_TRUE(start({}, {"HD_REGISTRY_FILE=" + dir_.file("records.tsv")}));
    Browser terry(host_->port());
    ASSERT_EQ(terry.logon("TECH", "tech-pw-1"), 303);
    const std::string cookie = terry.cookies["hd_session"];
    auto count = [&](const std::string& sql) {
        long n = -1;
        const platform::db::Want want[] = {platform::db::Want::Number};
        EXPECT_GE(trans().query(sql, {}, want,
                                [&](const std::vector<platform::Value>& row) {
                                    // A NULL result, as MAX gives with no rows, counts as 0.
                                    n = row[0].is_null() ? 0 : static_cast<long>(row[0].num());
                                    return true;
                                }),
                  0);
        EXPECT_GE(trans().commit(), 0);
        return n;
    };
    auto form_of = [&](const std::string& page) {
        auto form = terry.get(page);
        EXPECT_TRUE(form && form->status == 200);
        return form ? form->body : std::string();
    };
    auto post = [&](const std::string& page, const std::string& form, const std::string& part) {
        const std::string key = ",ctx:\"";
        const size_t from = form.find(key) + key.size();
        return terry.post(page, {{"hd_csrf", Browser::token_of(form)},
                                 {"dwClient_action", "Update"},
                                 {"dwClient_context", form.substr(from, form.find('"', from) - from) + "|row=1&" + part}});
    };
    // A customer is made first so there is an existing customer's page to edit.
    auto made = post("/qvAddCustomer.asp", form_of("/qvAddCustomer.asp"), "cust_name_0=Held");
    ASSERT_TRUE(made && made->status == 303);
    const long customers = count("SELECT COUNT(*) FROM CUSTOMERS");
    const std::string own = "/qvMntCustomers.asp?cust_no=" + std::to_string(count("SELECT MAX(CUST_NO) FROM CUSTOMERS"));
    // Both forms are opened before the lock is taken.
    const std::string edit = form_of(own), add = form_of("/qvAddCustomer.asp");

    auto holder = db().connect_another();
    // Another connection begins a transaction and updates every row of both tables without
    // committing, so it holds their locks.
    ASSERT_EQ(holder->begin(), 0);
    ASSERT_EQ(holder->execute("UPDATE CUSTOMERS SET CUST_NAME = CUST_NAME"), 0) << holder->sqlerrtext;
    ASSERT_EQ(holder->execute("UPDATE NEXT_ID SET NEXT_ID = NEXT_ID"), 0) << holder->sqlerrtext;
    // An edit of the existing customer and a new customer, both against the held locks.
    for (const auto& [page, form, part] : {std::tuple{own, edit, "phone_no_0=555"},
                                           std::tuple{std::string("/qvAddCustomer.asp"), add, "cust_name_0=Twice"}}) {
        SCOPED_TRACE(page);
        auto r = post(page, form, part);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        // The busy answer asks the browser to come back in 5 seconds.
        EXPECT_EQ(r->get_header_value("Retry-After"), "5");
        EXPECT_TRUE(has(r->body, "The database is busy; try again shortly.")) << r->body;
        EXPECT_FALSE(has(r->body, "cannot be reached"));
        EXPECT_FALSE(has(r->body, "locked")) << "no driver's text";
        // The session cookie is kept.
        EXPECT_EQ(terry.cookies["hd_session"], cookie);
    }
    EXPECT_FALSE(has(log(), "cannot be reached"));
    // The rollback releases the locks.
    ASSERT_EQ(holder->rollback(), 0);
    // Neither save stored anything: the same number of customers, none with the new phone number.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERS"), customers) << "nothing stored";
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERS WHERE PHONE_NO = '555'"), 0);

    // The same edit form, posted again, now goes through.
    auto again = post(own, edit, "phone_no_0=555");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 303) << again->body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CUSTOMERS WHERE PHONE_NO = '555'"), 1);
}

// Makes deleting a connection row fail as a full or read-only database
// does, or lets it work again.
// rows: the condition on OLD of the rows refused ("": every row).
void refuse_connection_deletes(hdtest::TestDatabase& db, bool sqlite, bool refuse, const std::string& rows = "") {
    // The trigger is dropped to let deletes work again; the other arguments are then ignored.
    if (!refuse) return db.exec(sqlite ? "DROP TRIGGER hd_no_delete" : "DROP TRIGGER hd_no_delete ON SYS_CONNECTIONS");
    // An empty condition refuses every row; SQLite takes the WHEN expression bare, PostgreSQL in
    // parentheses.
    const std::string when = rows.empty() ? "" : sqlite ? "WHEN " + rows + " " : "WHEN (" + rows + ") ";
    if (sqlite)
        return db.exec("CREATE TRIGGER hd_no_delete BEFORE DELETE ON SYS_CONNECTIONS " + when +
                       "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END");
    // The PostgreSQL function raises the read-only-transaction error with that SQLSTATE, and the
    // trigger below calls it for each row.
    db.exec("CREATE OR REPLACE FUNCTION hd_no_delete() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "RAISE EXCEPTION 'cannot execute DELETE in a read-only transaction' USING ERRCODE = '25006'; END $$");
    db.exec("CREATE TRIGGER hd_no_delete BEFORE DELETE ON SYS_CONNECTIONS FOR EACH ROW " + when +
            "EXECUTE FUNCTION hd_no_delete()");
}

// A log-off the database cannot record (it refuses writes, or cannot be
// reached) still ends the session at once and says so: its cookie is
// refused, also once the database takes writes again and the row it could
// not delete is still there.
TEST_P(HostHttp, ALogOffTheDatabaseCannotRecordStillEndsTheSession) {
    const bool sqlite = GetParam() == "sqlite";
    const std::string tressa = dir_.file("install/tressa.ini");
    const std::string good = hdtest::read_text(tressa);
    // Two runs: writes refused by a trigger, then a database that cannot be reached.
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "writes refused" : "unreachable");
        ASSERT_TRUE(start());
        Browser b(host_->port());
        ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
        const std::string cookie = b.cookies["hd_session"];
        auto page = b.get("/qvAbout.asp");
        ASSERT_TRUE(page);
        if (reachable) {
            // The database refuses to delete connection rows.
            refuse_connection_deletes(db(), sqlite, true);
        } else {
            // A fresh host whose database is gone: a missing SQLite folder,
            // a PostgreSQL port where nothing listens.
            EXPECT_EQ(host_->stop(), 0);
            std::string broken = good;
            const size_t at = broken.find(sqlite ? "Database=" : "Port=");
            ASSERT_NE(at, std::string::npos) << good;
            broken.replace(at, broken.find_first_of(";'", at) - at,
                           sqlite ? "NoCreat=1;Database=/nonexistent/hd/helpdesk.db" : "Port=1");
            hdtest::write_text(tressa, broken);
            // The host is started again with the broken settings.
            ASSERT_TRUE(start());
        }
        Browser user(host_->port());
        user.cookies["hd_session"] = cookie;
        // The token comes from the page opened before the database went away.
        auto off = user.post("/qvLogOff.asp", {{"hd_csrf", Browser::token_of(page->body)}});
        ASSERT_TRUE(off);
        // 200 with a page saying the log-off was not recorded, not a redirect.
        EXPECT_EQ(off->status, 200);
        EXPECT_TRUE(has(off->body, "You have been logged off here, but the database could not record it."))
            << off->body;
        EXPECT_TRUE(has(off->body, "href=\"qvLogon.asp\""));
        EXPECT_EQ(off->get_header_value("Clear-Site-Data"), "\"cache\"");
        // The cookie is expired anyway.
        EXPECT_FALSE(user.cookies.count("hd_session")) << "the cookie is expired";
        EXPECT_TRUE(has(log(), "the session ends on this host only")) << log();

        for (const bool writable : {false, true}) {
            SCOPED_TRACE(writable ? "the database takes writes again" : "still refusing");
            if (writable) {
                // Writes are allowed again by dropping the trigger, or by writing the good
                // settings back.
                if (reachable) refuse_connection_deletes(db(), sqlite, false);
                else hdtest::write_text(tressa, good);
            }
            Browser replay(host_->port());
            replay.cookies["hd_session"] = cookie;
            auto r = replay.get("/qvAbout.asp");
            ASSERT_TRUE(r);
            // The cookie is refused in both passes, before writes work again and after.
            EXPECT_TRUE(has(r->body, kSessionEndedText)) << r->body;
            EXPECT_FALSE(has(r->body, "Version 1.28"));
            replay.cookies["hd_session"] = cookie;
            auto root = replay.get("/");
            ASSERT_TRUE(root);
            // The root also sends the cookie to the logon page.
            EXPECT_EQ(root->get_header_value("Location"), "/qvLogon.asp");
        }
        // The row the log-off could not delete is still there.
        EXPECT_EQ(connections("TECH"), 1) << "the row the log-off could not delete";
        // The row is deleted by hand so the next run starts with none.
        db().exec("DELETE FROM SYS_CONNECTIONS");
        EXPECT_EQ(host_->stop(), 0);
    }
    // A host is started so the fixture has one to stop.
    ASSERT_TRUE(start());  // the fixture stops the last one
}

// A log-off the database could not record stays in force when the host
// starts again; once the database takes writes again the host deletes the
// row in the background, without any request, after which it keeps
// nothing of it. The list is kept beside the key, named for the machine.
TEST_P(HostHttp, ALogOffOwedToTheDatabaseOutlivesARestart) {
    const bool sqlite = GetParam() == "sqlite";
    // The owed log-offs are tried every 20 milliseconds.
    const std::vector<std::string> often = {"HD_OWED_LOG_OFFS_MS=20"};
    ASSERT_TRUE(start({}, often));
    const int port = host_->port();
    Browser b(port);
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    const std::string cookie = b.cookies["hd_session"];
    auto page = b.get("/qvAbout.asp");
    ASSERT_TRUE(page);
    refuse_connection_deletes(db(), sqlite, true);
    auto off = b.post("/qvLogOff.asp", {{"hd_csrf", Browser::token_of(page->body)}});
    ASSERT_TRUE(off);
    EXPECT_TRUE(has(off->body, "the database could not record it")) << off->body;
    char machine[256] = {};
    ::gethostname(machine, sizeof machine - 1);
    // The kept list is named for the machine, the address and the port.
    const std::string kept =
        dir_.file("install/hdhost-logged-off-" + std::string(machine) + "-127.0.0.1-" + std::to_string(port));
    // The list is not empty: the log-off is owed.
    EXPECT_FALSE(hdtest::read_text(kept).empty()) << "kept beside the key";

    auto refused = [&](const char* when) {
        Browser replay(port);
        replay.cookies["hd_session"] = cookie;
        auto r = replay.get("/qvAbout.asp");
        ASSERT_TRUE(r);
        EXPECT_TRUE(has(r->body, kSessionEndedText)) << when << "\n" << r->body;
    };
    EXPECT_EQ(host_->stop(), 0);
    ASSERT_TRUE(start({"--port", std::to_string(port)}, often));
    refused("after a restart");
    // After a restart the cookie is still refused, and the host has tried the delete and been
    // refused.
    EXPECT_TRUE(await_log("log-offs owed to the database were refused by it")) << log();
    EXPECT_EQ(connections("TECH"), 1);

    refuse_connection_deletes(db(), sqlite, false);
    // Once deletes work again the host writes the owed log-off by itself.
    EXPECT_TRUE(await_log("log-offs owed to the database written: 1")) << log();
    EXPECT_EQ(connections("TECH"), 0);
    // The list is emptied.
    EXPECT_EQ(hdtest::read_text(kept), "") << "nothing owed any more";
    refused("by the pages, the row gone");
    EXPECT_EQ(host_->stop(), 0);
    // A restart without the short interval: the cookie is still refused, with nothing owed.
    ASSERT_TRUE(start({"--port", std::to_string(port)}));
    refused("after another restart");
}

// Ends the database keeps refusing (an operator's trigger on the rows of
// the nine oldest, more than a round's run of refusals) do not hold up the
// others: their rows are deleted, the refused ones stay owed.
TEST_P(HostHttp, OwedEndsTheDatabaseRefusesDoNotHoldUpTheOthers) {
    const bool sqlite = GetParam() == "sqlite";
    ASSERT_TRUE(start());
    const int port = host_->port();
    // The host is stopped so the list can be written for its port before it starts again.
    EXPECT_EQ(host_->stop(), 0);
    char machine[256] = {};
    ::gethostname(machine, sizeof machine - 1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char checkin[32];
    // The check-in time is written in local time as the table's text.
    std::strftime(checkin, sizeof checkin, "%Y-%m-%d %H:%M:%S", &local);
    {
        // The list object lives only inside this block, so it is gone before the host is started
        // on the same file.
        host::LoggedOff owed(65536, dir_.file("install/hdhost-logged-off-" + std::string(machine) + "-127.0.0.1-" +
                                              std::to_string(port)));
        ASSERT_TRUE(owed.load(now));
        // Twelve connection rows, ids 101 to 112.
        for (int id = 101; id <= 112; ++id) {
            const std::string n = std::to_string(id);
            db().exec("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, USER_TYPE, LAST_CHECKIN, "
                      "WEB_CONNECTION, SESSION_TOKEN) VALUES (" + n + ", 'TECH', 1, '" + checkin + "', 1, 'token-" +
                      n + "')");
            // Oldest expiry first: the refused ones are tried first.
            ASSERT_TRUE(owed.add("nonce-" + n, now + 3600 + id, now, id, "token-" + n).saved);
        }
    }
    // Deletes of rows 101 to 109, nine of them, are refused.
    refuse_connection_deletes(db(), sqlite, true, "OLD.CONNECTION_ID <= 109");
    auto rows = [&](const char* ids) {
        long n = -1;
        const platform::db::Want want[] = {platform::db::Want::Number};
        EXPECT_GE(trans().query("SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID " + std::string(ids), {},
                                want,
                                [&](const std::vector<platform::Value>& row) {
                                    n = static_cast<long>(row[0].num());
                                    return true;
                                }),
                  0);
        EXPECT_GE(trans().commit(), 0);
        return n;
    };
    ASSERT_TRUE(start({"--port", std::to_string(port)}, {"HD_OWED_LOG_OFFS_MS=20"}));
    // The three remaining rows, 110 to 112, are written.
    EXPECT_TRUE(await_log("log-offs owed to the database written: 3")) << log();
    EXPECT_EQ(rows("BETWEEN 110 AND 112"), 0);
    // The nine refused rows are still there.
    EXPECT_EQ(rows("BETWEEN 101 AND 109"), 9);
}

// The list an earlier version kept (named for the address and port only,
// without checks) is carried over when the host is upgraded: its sessions
// stay refused, and their rows are deleted once the host listens.
TEST_P(HostHttp, ALogOffOwedByAnEarlierVersionIsCarriedOver) {
    ASSERT_TRUE(start());
    const int port = host_->port();
    Browser b(port);
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    const std::string cookie = b.cookies["hd_session"];
    EXPECT_EQ(host_->stop(), 0);
    unsigned char secret[32];
    install_secret(secret);
    host::SessionKeys keys(secret);
    host::Session s;
    // The cookie is opened to read its connection id, nonce and token.
    ASSERT_EQ(keys.open(cookie, std::time(nullptr), 3600, s), host::SessionCheck::ok);
    // Turns bytes into lowercase hex; the extra byte holds the terminating zero, then is dropped.
    auto hex = [](const std::string& bytes) {
        std::string out(bytes.size() * 2 + 1, '\0');
        sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        out.pop_back();
        return out;
    };
    // As an earlier version left the folder: its own file, none of this one.
    char machine[256] = {};
    ::gethostname(machine, sizeof machine - 1);
    // The current list file is deleted, so the host finds only the older file.
    ASSERT_EQ(::unlink(dir_.file("install/hdhost-logged-off-" + std::string(machine) + "-127.0.0.1-" +
                                 std::to_string(port)).c_str()),
              0);
    // The older file: a line with expiry, connection id, nonce and token in hex, separated by
    // spaces.
    hdtest::write_text(dir_.file("install/hdhost-logged-off-127.0.0.1-" + std::to_string(port)),
                       std::to_string(std::time(nullptr) + 3600) + " " + std::to_string(s.conn_id) + " " +
                           hex(s.nonce) + " " + hex(s.token) + "\n");

    ASSERT_TRUE(start({"--port", std::to_string(port)}));
    Browser replay(port);
    replay.cookies["hd_session"] = cookie;
    auto r = replay.get("/qvAbout.asp");
    ASSERT_TRUE(r);
    // The carried-over session is refused.
    EXPECT_TRUE(has(r->body, kSessionEndedText)) << r->body;
    // Its row is deleted once the host listens.
    EXPECT_TRUE(await_log("log-offs owed to the database written: 1")) << log();
    EXPECT_EQ(connections("TECH"), 0);
}

// A trusted proxy that writes no header of the named kind makes every
// client count as the proxy: the log says so once.
TEST_P(HostHttp, ATrustedProxyThatNamesNobodyIsLoggedOnce) {
    for (const std::string named : {"X-Forwarded-For", "Forwarded"}) {
        SCOPED_TRACE(named);
        std::vector<std::string> args = {"--trusted-proxies", "127.0.0.0/8"};
        // For Forwarded, the host is told to read that header.
        if (named == "Forwarded") args.insert(args.end(), {"--forwarded-header", "Forwarded"});
        ASSERT_TRUE(start(args));
        Browser b(host_->port());
        // The other header is no help: it is never read.
        b.extra = {{named == "Forwarded" ? "X-Forwarded-For" : "Forwarded",
                    named == "Forwarded" ? "203.0.113.9" : "for=203.0.113.9"}};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(b.logon("guess" + std::to_string(i), "wrong-pw"), 200);
        EXPECT_EQ(host_->stop(), 0);
        const std::string text = log();
        const std::string line = "trusted proxy sent no " + named;
        // find and rfind agree, so the line is there at most once; the next check finds it at
        // least once.
        EXPECT_EQ(text.find(line), text.rfind(line)) << text;
        EXPECT_NE(text.find(line), std::string::npos) << text;
        // The host's log is cleared and the counts deleted before the next run.
        hdtest::write_text(dir_.file("host.log"), "");
        db().exec("DELETE FROM GUESS_COUNTS");
    }
    // Loopback connections are not from the trusted range, so nothing is written about the proxy.
    ASSERT_TRUE(start({"--trusted-proxies", "10.0.0.0/8"}));
    Browser direct(host_->port());
    EXPECT_EQ(direct.logon("guess", "wrong-pw"), 200);
    EXPECT_FALSE(has(log(), "trusted proxy sent no")) << "not from a trusted proxy: " << log();
}

// Behind an appending proxy (nginx's $proxy_add_x_forwarded_for, HAProxy's
// forwardfor) a browser's own Forwarded header is passed on untouched: the
// host reads only the header the operator names, so a browser cannot choose
// the address it is counted on.
TEST_P(HostHttp, OnlyTheHeaderTheProxyWritesNamesTheClient) {
    const std::vector<std::string> env = {"HD_LOGON_ADDRESS_THROTTLE=3,600000,600000,600000"};
    // What the stand-in proxy passes on for a browser at address that sent
    // headers: it appends the browser to the header it writes, and the
    // other goes through as the browser wrote it.
    auto through_proxy = [](const std::string& writes, const std::string& address, httplib::Headers headers) {
        const std::string hop = writes == "Forwarded" ? "for=" + address : address;
        const auto own = headers.find(writes);
        if (own == headers.end()) {
            headers.emplace(writes, hop);
        } else {
            own->second += ", " + hop;
        }
        return headers;
    };
    for (const std::string writes : {"X-Forwarded-For", "Forwarded"}) {
        SCOPED_TRACE("the proxy writes " + writes);
        const std::string other = writes == "Forwarded" ? "X-Forwarded-For" : "Forwarded";
        const std::string victim = "203.0.113.1";
        std::vector<std::string> args = {"--trusted-proxies", "127.0.0.0/8"};
        if (writes == "Forwarded") args.insert(args.end(), {"--forwarded-header", "Forwarded"});
        ASSERT_TRUE(start(args, env));
        Browser attacker(host_->port()), office(host_->port());
        // Each guess names the victim's office, or a fresh address, in the
        // header the proxy does not write.
        for (int i = 0; i < 4; ++i) {
            // Odd guesses name the other browser's address, even ones a fresh address, in the
            // header the proxy does not write.
            const std::string named = i % 2 ? victim : "198.51.100." + std::to_string(i + 1);
            // Every guess comes through the proxy from the same address.
            attacker.extra = through_proxy(writes, "192.0.2.66",
                                           {{other, other == "Forwarded" ? "for=" + named : named}});
            EXPECT_EQ(attacker.logon("guess" + std::to_string(i), "wrong-pw"), 200);
        }
        // Three failures from the one address refuse it; the right password is refused too.
        EXPECT_EQ(attacker.logon("TECH", "tech-pw-1"), 200) << "the attacker's own address is refused";
        office.extra = through_proxy(writes, victim, {});
        // The browser whose address was named in the unread header still logs on.
        EXPECT_EQ(office.logon("TECH", "tech-pw-1"), 303) << "the office is not";
        EXPECT_EQ(host_->stop(), 0);
        db().exec("DELETE FROM GUESS_COUNTS");
    }
    ASSERT_TRUE(start());  // the fixture stops the last one
}

// Each answer masks the session's token with a fresh pad, so a compressed
// page never repeats the same secret bytes; every masked form is taken.
TEST_P(HostHttp, EachAnswerMasksTheTokenAfresh) {
    ASSERT_TRUE(start());
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    std::vector<std::string> tokens;
    for (int i = 0; i < 3; ++i) {
        auto page = b.get("/qvAbout.asp");
        ASSERT_TRUE(page);
        tokens.push_back(Browser::token_of(page->body));
        ASSERT_FALSE(tokens.back().empty());
    }
    // Each page carries a different token.
    EXPECT_NE(tokens[0], tokens[1]);
    EXPECT_NE(tokens[1], tokens[2]);
    // Every one of them is accepted.
    for (const std::string& token : tokens) {
        auto r = b.post("/qvAbout.asp", {{"hd_csrf", token}, {"dwClient_action", ""}, {"dwClient_context", ""}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_TRUE(has(r->body, "Version 1.28"));
    }
}

HD_INSTANTIATE_DB_TEST(HostHttp);

TEST(HostCommandLine, BadOptionsStopTheHost) {
    hdtest::TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--port", "x"}, 2},          {{"--port", "70000"}, 2},         {{"--workers", "0"}, 2},
        {{"--session-hours", "0"}, 2}, {{"--bogus"}, 2},                 {{"--port"}, 2},
        {{"--per-address", "0"}, 2},   {{"--request-seconds", "x"}, 2},  {{"--keep-alive-seconds", "-1"}, 2},
        {{"--gzip-level", "10"}, 2},   {{"--malloc-arenas", "0"}, 2},    {{"--forwarded-header", "Via"}, 2},
        {{"--logon-wait-seconds", "0"}, 2},
        {{"--env", dir.file("missing.env")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // A bad option stops the host before it listens, so its port is 0.
        HostProcess p(c.args, dir.file("log"));
        EXPECT_EQ(p.port(), 0);
        // Bad options end with status 2; a missing env file with status 1.
        EXPECT_EQ(p.stop(), c.status);
    }
}

// The pieces without a server.

TEST(HostPages, ArgumentStringsFollowEachPagesFieldOrder) {
    // The values passed to build_args, which places them in each page's own order.
    const host::Ids ids{7, 12, 3};
    struct Case {
        const char* page;
        const char* query;
        const char* tz;
        const char* want;
    } cases[] = {
        {"qvAbout.asp", "", "0", "7\n12"},
        {"QVABOUT.ASP", "", "0", "7\n12"},
        {"qvLogACall.asp", "", "-60", "3\n7\n12\n-60"},
        {"qvEditACall.asp", "call_no=42", "0", "3\n7\n12\n42\n0"},
        {"qvViewACall.asp", "call_no=42", "5", "42\n7\n12\nd_view_weblogged_call_header_info\n5"},
        {"qvViewACall.asp", "call_no=42&confirm=1", "5", "42\n7\n12\nd_view_call_confirmation\n5"},
        {"qvViewAllCalls.asp", "", "0", "7\n12\n0"},
        {"qvViewOpenCalls.asp", "product=9&CALLSTATUS=2", "0", "\n\n\n\n\n\n\n\n\n9\n\n2\n7\n12\n0"},
        {"qvListAdditionalCalls.asp", "call_no=4", "0", "4\n12\n7\n0"},
        {"qvEditAdditionalCall.asp", "additional_call_no=2&call_no=4", "0", "4\n2\n12\n7\n0"},
        {"qvCallActivity.asp", "activity_id=1&call_no=4", "0", "1\n4\n\n7\n12\n0\nqvEditACall.asp?call_no=4"},
        {"qvCallActivity.asp", "", "0", "\n\n\n7\n12\n0\nqvEditACall.asp?call_no="},
        {"qvCallActivity.asp", "activity_id=0&call_no=4&additional_call_no=9", "0",
         "0\n4\n9\n7\n12\n0\nqvEditAdditionalCall.asp?call_no=4&additional_call_no=9"},
        {"qvCallActivity.asp", "activity_id=0&call_no=4&additional_call_no=0", "0",
         "0\n4\n0\n7\n12\n0\nqvEditACall.asp?call_no=4"},
        {"qvAddAdditionalCall.asp", "call_no=4", "-60", "4\n12\n7\n-60"},
        {"qvViewAdditionalCall.asp", "additional_call_no=2", "0", "2\n7\n12\n0"},
        {"qvKnowledgeBase.asp", "searchstr=printer%0D%0Ajam&product=null", "0",
         "printer  jam\nnull\n\n\n3\n12\n7\n0"},
        {"qvCustomFields.asp", "system_type=L&system_no=5", "0", "L\n5\n12\n7"},
        {"qvMntCustomerContacts.asp", "cust_no=3&contact_name=Ann+Lee", "0", "3\nAnn Lee\n12\n7"},
        {"qvMntCustomercontact.asp", "cust_no=3&contact_name=Ann", "0", "3\nAnn\n12\n7"},
        {"qvMntCustomerProduct.asp", "cust_no=3&prod_no=8", "0", "3\n8\n12\n7"},
        // The serial number only when the link names one, an empty one too.
        {"qvMntCustomerProduct.asp", "cust_no=3&prod_no=8&serial_no=A%27%3Cb%3E+1", "0", "3\n8\nA'<b> 1\n12\n7"},
        {"qvMntCustomerProduct.asp", "cust_no=3&prod_no=8&serial_no=", "0", "3\n8\n\n12\n7"},
        {"qvAddProduct.asp", "", "0", "12\n7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + "?" + c.query);
        const host::PageEntry* page = host::find_page(c.page);
        ASSERT_NE(page, nullptr);
        // build_args joins the page's values with newlines; a value the query lacks is an empty
        // line, so for qvViewOpenCalls product 9 is the tenth value and CALLSTATUS 2 the twelfth.
        EXPECT_EQ(host::build_args(*page, ids, host::Pairs::parse(c.query), c.tz), c.want);
    }
    EXPECT_EQ(host::find_page("qvNoSuchPage.asp"), nullptr);
    EXPECT_EQ(host::find_page("qvLogon.asp"), nullptr) << "served by the host itself";
}

TEST(HostPages, FollowUpAddresses) {
    // %26 decodes to &, so call_no holds 4&x.
    const host::Pairs q = host::Pairs::parse("call_no=4%26x&cust_no=9");
    // The value goes back into the address encoded again, so 4&x reads as 4%26x.
    EXPECT_EQ(host::expand_follow("qvListAdditionalCalls.asp?call_no={call_no}", q, 0),
              "qvListAdditionalCalls.asp?call_no=4%26x");
    // {#} takes the number passed in.
    EXPECT_EQ(host::expand_follow("qvMntCustomers.asp?cust_no={#}", q, 57), "qvMntCustomers.asp?cust_no=57");
    EXPECT_EQ(host::expand_follow("qvListProducts.asp", q, 0), "qvListProducts.asp");
    // A name the query lacks becomes an empty value.
    EXPECT_EQ(host::expand_follow("x.asp?a={missing}", q, 0), "x.asp?a=");
}

TEST(HostRequest, TimezoneIdentityKeysAndCookies) {
    struct Tz {
        std::optional<std::string> cookie;
        const char* want;
    } tzs[] = {{std::nullopt, "0"}, {"", "0"}, {"-60", "-60"}, {" 120 ", "120"}, {"1440", "1440"},
               {"1441", "0"}, {"-1441", "0"}, {"abc", "0"}, {"60x", "0"}, {"99999999999", "0"}, {"+60", "0"}};
    // Only a whole number from -1440 to 1440, spaces around allowed, is taken; anything else, a
    // leading plus included, gives 0.
    for (const Tz& t : tzs) EXPECT_EQ(host::timezone_minutes(t.cookie), t.want) << t.cookie.value_or("(none)");

    for (const char* key : {"user_id", "USERID", "conn_id", "Connection_ID", "connectionid", " user_id "})
        EXPECT_TRUE(host::is_identity_key(key)) << key;
    for (const char* key : {"user", "call_no", "cust_no", "userids", "dwClient_action"})
        EXPECT_FALSE(host::is_identity_key(key)) << key;

    const std::string header = "a=1; hd_session=abc.def; timezoneoffset=\"-60\"";
    // A cookie is found by its exact name; quotes around a value are dropped.
    EXPECT_EQ(host::cookie_value(header, "hd_session"), "abc.def");
    EXPECT_EQ(host::cookie_value(header, "timezoneoffset"), "-60");
    EXPECT_EQ(host::cookie_value(header, "hd_pre"), std::nullopt);
    EXPECT_EQ(host::cookie_value("xhd_session=1", "hd_session"), std::nullopt);
    // A CR LF pair becomes two spaces, a lone LF one.
    EXPECT_EQ(host::one_line("a\r\nb\nc"), "a  b c");
}

TEST(HostDocument, TheTokenFollowsEveryFormsOpeningTag) {
    const std::string field = "<input type=hidden name=hd_csrf value=\"T\">";
    struct Case {
        const char* fragment;
        std::string want;
    } cases[] = {
        {"<p>no form</p>", "<p>no form</p>"},
        {"<FORM action=x method=post>a</FORM>", "<FORM action=x method=post>" + field + "a</FORM>"},
        {"<form\nname=\"a>b\" action='c>d'>x", "<form\nname=\"a>b\" action='c>d'>" + field + "x"},
        {"<form>1</form><Form id=2>2</form>", "<form>" + field + "1</form><Form id=2>" + field + "2</form>"},
        {"<formula>not a form</formula>", "<formula>not a form</formula>"},
        {"<form name=\"unclosed", "<form name=\"unclosed"},
        {"text <form", "text <form"},
    };
    for (const Case& c : cases) {
        // The token field goes right after each form tag's closing bracket, with brackets inside
        // quotes skipped; formula is not a form tag, and an unclosed tag gets no field.
        EXPECT_EQ(host::inject_token(c.fragment, "T"), c.want) << c.fragment;
        // The host's one pass makes the same page as the two steps.
        std::string page;
        host::append_document(page, "A<B", c.fragment, "T");
        // The host's one pass gives the same page as injecting and then wrapping.
        EXPECT_EQ(page, host::wrap_document("A<B", c.want)) << c.fragment;
    }
    std::string untokened;
    host::append_document(untokened, "t", "<form>x</form>", "");
    // With an empty token no field is added.
    EXPECT_EQ(untokened, host::wrap_document("t", "<form>x</form>")) << "no session, no token";

    const std::string doc = host::wrap_document("Knowledge Base", "\n<b>x</b>");
    // The page starts with this head and title.
    EXPECT_EQ(doc.rfind("<html><head><meta charset=\"utf-8\"><title>Knowledge Base</title>", 0), 0u);
    EXPECT_TRUE(has(doc, "<link rel=\"stylesheet\" type=\"text/css\" href=\"qvstyle.css\">"));
    EXPECT_TRUE(has(doc, "if (typeof f_setfocus == 'function') f_setfocus();"));
    EXPECT_TRUE(has(doc, "\n<b>x</b></body></html>"));
}

// The token is the session's MAC under a fresh pad: each one differs, each
// is taken for its own nonce only, and a changed byte anywhere or the bare
// MAC is refused.
TEST(HostSession, TokensAreMaskedAfresh) {
    unsigned char secret[32] = {5, 4, 3};
    const host::SessionKeys keys(secret);
    const std::string nonce = host::new_nonce(), other = host::new_nonce();
    const std::string a = keys.token(nonce), b = keys.token(nonce);
    // The same nonce gives a different token each time, and both are accepted.
    EXPECT_NE(a, b);
    EXPECT_TRUE(keys.check_token(nonce, a));
    EXPECT_TRUE(keys.check_token(nonce, b));
    EXPECT_FALSE(keys.check_token(other, a));
    EXPECT_FALSE(keys.check_token("", a));
    // A changed character at the start, the middle or the second-to-last place is refused.
    for (const size_t at : {size_t{0}, a.size() / 2, a.size() - 2}) {
        std::string changed = a;
        changed[at] = changed[at] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(keys.check_token(nonce, changed)) << at;
    }
    // The pad and the masked MAC as one: the bare MAC, cut or doubled, is no token.
    for (const std::string& bad : {a.substr(0, a.size() / 2), a.substr(a.size() / 2), a + a, std::string()})
        EXPECT_FALSE(keys.check_token(nonce, bad)) << bad;
}

TEST(HostLogon, FieldChecksAndTheFailureMessage) {
    struct Field {
        std::optional<std::string> value;
        bool ok;
    } fields[] = {
        {"TECH", true}, {"Grüße", true}, {std::string(128, 'a'), true}, {std::string(129, 'a'), false},
        {"", false}, {std::nullopt, false}, {"a\tb", false}, {"a\x7f", false}, {"a\xc2\x85", false},
        {"\xff", false}, {"\xc0\xaf", false}, {std::string("a\0b", 3), false},
    };
    for (const Field& f : fields) EXPECT_EQ(host::acceptable_logon_field(f.value), f.ok) << f.value.value_or("(none)");

    struct Strip {
        const char* in;
        const char* want;
    } strips[] = {
        {"login failed for UID=hd;PWD=s3cret;Server=x", "login failed for ;;Server=x"},
        {"pwd={a;b}c", "c"},
        {"Password=abc def", ""},
        {"uid='sa' pwd=\"p\" end", "'sa' \"p\" end"},
        {"no logins here", "no logins here"},
    };
    // strip_logins removes the login keys with their values, as each case shows.
    for (const Strip& s : strips) EXPECT_EQ(host::strip_logins(s.in), s.want) << s.in;

    const std::string err = "[driver] <b>bad</b> PWD=hunter2;";
    const std::string msg = "Could not connect to database.<BR><BR>DBCode : 7<BR><BR>" + err;
    // The error text is escaped and has its logins stripped.
    EXPECT_EQ(host::safe_failure_message(msg, err),
              "Could not connect to database.<BR><BR>DBCode : 7<BR><BR>[driver] &lt;b&gt;bad&lt;/b&gt; ;");
    // HTML in a message that is not the error text is escaped too.
    EXPECT_FALSE(has(host::safe_failure_message("<i>PWD=x</i>", "other"), "<i>"));
}

TEST(HostStatic, PicturesMatchWithoutRegardToCaseSlashOrExtension) {
    struct Case {
        const char* path;
        bool found;
    } cases[] = {
        {"/qvstyle.css", true},          {"/QVSTYLE.CSS", true},
        {"/Graphics/TopStrip.jpg", true}, {"Graphics\\TopStrip.jpg", true},
        {"/graphics/topstrip.svg", true}, {"/graphics/topstrip", true},
        {"/graphics/../qvstyle.css", false}, {"/topstrip.jpg", false},
        {"/graphics/nothing.gif", false}, {"/", false},
        {"/favicon.ico", true},           {"/graphics/favicon.ico", false},
    };
    // A path going up out of graphics is not found; favicon.ico is found at the root only.
    for (const Case& c : cases) EXPECT_EQ(host::find_static(c.path).has_value(), c.found) << c.path;
    EXPECT_EQ(host::find_static("Graphics\\TopStrip.jpg")->content_type, "image/svg+xml");
    // The icon every browser asks for beside each page: an icon file, not a 404.
    const std::optional<host::StaticFile> icon = host::find_static("/favicon.ico");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->content_type, "image/x-icon");
    // The icon's first four bytes must match an icon file's header.
    EXPECT_EQ(icon->data.substr(0, 4), std::string_view("\0\0\1\0", 4)) << "an icon file's header";
}

}  // namespace
