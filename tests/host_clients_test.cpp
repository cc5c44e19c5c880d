// The web host under slow, idle, malformed and hostile clients, spoken to
// byte by byte (tests/host_test_util.h starts it). The reading layer does
// not touch the database, so these run on the embedded one only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "platform/dw/html/html.h"

namespace {

using hdtest::Browser;
using hdtest::has;
using hdtest::RawConnection;

// Ends in CRLF so it can be spliced into a raw head between other header lines; every form body
// below is sent with this type.
const std::string kForm = "Content-Type: application/x-www-form-urlencoded\r\n";

int status_of(const std::string& answer) { return RawConnection::status_of(answer); }

// Each test first calls start() with host options and then talks to host_->port(); log() and
// log_lines() read the host's log, which the malformed-request test counts line by line.
class HostClients : public hdtest::HostFixture {
protected:
    // The session cookie of a logged-on technician.
    std::string logged_on_cookie() {
        // Logs on through a real Browser; 303 is the redirect after a good logon.
        Browser b(host_->port());
        EXPECT_EQ(b.logon("TECH", "tech-pw-1"), 303);
        // Returned as "hd_session=<value>", ready to be put into a raw Cookie header.
        return "hd_session=" + b.cookies["hd_session"];
    }
};

TEST_P(HostClients, SlowAndIdleClientsDoNotHoldThePageWorkers) {
    // One page worker, with request and keep-alive limits of an hour, so no stalled connection
    // below is ended by a timeout; only the host's handling of them decides whether the logon at
    // 345 is served.
    ASSERT_TRUE(start({"--workers", "1", "--request-seconds", "3600", "--keep-alive-seconds", "3600"}));
    std::vector<std::unique_ptr<RawConnection>> slow, idle, bodies;
    // Eight of each kind: 24 open connections against a single worker.
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawConnection>(host_->port()));
        // A head with no blank line after it, so the request never completes.
        ASSERT_TRUE(slow.back()->send("GET /qvstyle.css HTTP/1.1\r\nHost: x\r\n"));
        bodies.push_back(std::make_unique<RawConnection>(host_->port()));
        // Declares a 7-byte body but sends only the 3 bytes of "a=1".
        ASSERT_TRUE(bodies.back()->send("POST /qvstyle.css HTTP/1.1\r\nHost: x\r\n" + kForm +
                                        "Content-Length: 7\r\n\r\na=1"));
        idle.push_back(std::make_unique<RawConnection>(host_->port()));
        ASSERT_TRUE(idle.back()->send("GET /qvstyle.css HTTP/1.1\r\nHost: x\r\n\r\n"));
        // A complete request that is answered and then left open and unused.
        ASSERT_EQ(status_of(idle.back()->read_answer()), 200);
    }
    // With one page worker, a user still gets logged on and served...
    Browser b(host_->port());
    ASSERT_EQ(b.logon("TECH", "tech-pw-1"), 303);
    auto page = b.get("/qvAbout.asp");
    ASSERT_TRUE(page);
    // The about page drawn through the one worker, while all 24 connections are still held.
    EXPECT_TRUE(has(page->body, "Version 1.28"));
    // ...while every slow and idle client is still there and is answered
    // once it has said everything.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // The blank line completes the slow head.
        ASSERT_TRUE(slow[i]->send("\r\n"));
        EXPECT_EQ(status_of(slow[i]->read_answer()), 200);
        // "&b=2" adds 4 bytes: 3 + 4 = 7, the declared Content-Length.
        ASSERT_TRUE(bodies[i]->send("&b=2"));
        EXPECT_EQ(status_of(bodies[i]->read_answer()), 200);
        // A second request on the same idle connection, so keep-alive has lasted through the wait.
        ASSERT_TRUE(idle[i]->send("GET /qvstyle.css HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(status_of(idle[i]->read_answer()), 200);
    }
}

TEST_P(HostClients, ConnectionsPerAddressAreCapped) {
    ASSERT_TRUE(start({"--per-address", "3"}));
    std::vector<std::unique_ptr<RawConnection>> held;
    // Exactly the cap of 3 from this address.
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawConnection>(host_->port()));
    // Each held connection is accepted before the next one is made.
    for (auto& c : held) {
        ASSERT_TRUE(c->send("GET /qvstyle.css HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(status_of(c->read_answer()), 200);
    }
    // Nothing is sent: the refusal comes as soon as the fourth connection is accepted, and the
    // host closes it.
    RawConnection fourth(host_->port());
    const std::string refused = fourth.read_answer();
    EXPECT_EQ(status_of(refused), 503) << refused;
    EXPECT_TRUE(has(refused, "Too many connections from your address."));
    EXPECT_TRUE(fourth.closed_by_host());

    RawConnection other(host_->port(), "127.0.0.2");
    ASSERT_TRUE(other.send("GET /qvstyle.css HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(status_of(other.read_answer()), 200) << "another address has its own places";

    // A place given back is free again once the host has seen it go.
    held.front()->close();
    // The host may not yet have seen the close, so new connections are tried up to 1000 times
    // until one is not refused; "Connection: close" makes each attempt give its own place back.
    int status = 503;
    for (int i = 0; i < 1000 && status == 503; ++i) {
        RawConnection again(host_->port());
        again.send("GET /qvstyle.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        status = status_of(again.read_answer());
    }
    EXPECT_EQ(status, 200);
}

TEST_P(HostClients, MalformedRequestsAreRefusedAndNeverNameAnException) {
    ASSERT_TRUE(start());
    const std::string cookie = "Cookie: " + logged_on_cookie() + "\r\n";
    struct Case {
        std::string bytes;
        bool shut;  // the client closes its sending side after the bytes
        int status;
        const char* why;
    } cases[] = {
        {"POST /qvAbout.asp HTTP/1.1\r\n" + cookie + kForm + "Content-Length: 20971520\r\n\r\n", false, 413,
         "a declared 20 MiB body, not sent: refused from its length"},
        {"POST /qvValidateLogon.asp HTTP/1.1\r\n" + kForm + "Content-Length: 100\r\n\r\nsle_username=TECH", true,
         400, "a body shorter than its length"},
        {"POST /qvAbout.asp HTTP/1.1\r\n" + cookie +
             "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 44\r\n\r\n"
             "--b\r\nContent-Disposition: form-data; name=a\r\n",
         false, 415, "multipart"},
        {"POST /qvAbout.asp HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", false, 415,
         "JSON"},
        {"PUT /qvAbout.asp HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false, 405, "another method"},
        {"GET /qvAbout.asp HTTP/1.1\r\nX: " + std::string(100000, 'x') + "\r\n\r\n", false, 431, "a huge head"},
        {"GARBAGE\r\n\r\n", false, 400, "no request line"},
        {"GET /qvstyle.css HTTP/1.1\r\nHost", true, 400, "a head cut short"},
        {"POST /qvAbout.asp HTTP/1.1\r\n" + kForm + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nabcde", false,
         400, "two lengths"},
    };
    // A refusal must add exactly one log line, checked at 431 against the count taken here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const size_t lines = log_lines();
        RawConnection conn(host_->port());
        ASSERT_TRUE(conn.send(c.bytes));
        // Closing the sending side lets the host see the end of input at once: the logon body is
        // 17 bytes against a declared 100, and the cut-short head has no end.
        if (c.shut) conn.shut_write();
        const std::string answer = conn.read_answer();
        EXPECT_EQ(status_of(answer), c.status) << answer;
        // Every refusal closes the connection and is plain text with nosniff, whatever the fault.
        EXPECT_EQ(RawConnection::header_of(answer, "Connection"), "close");
        EXPECT_EQ(RawConnection::header_of(answer, "Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(RawConnection::header_of(answer, "X-Content-Type-Options"), "nosniff");
        // "xception" matches both "Exception" and "exception".
        EXPECT_FALSE(has(answer, "xception") || has(answer, "what()") || has(answer, "std::")) << answer;
        EXPECT_TRUE(conn.closed_by_host());
        EXPECT_EQ(log_lines(), lines + 1) << log();
    }
    // The short-body case sent a user name in its form, so neither the field name nor that value
    // may reach the log.
    EXPECT_FALSE(has(log(), "sle_username") || has(log(), "TECH")) << "the log holds no request text";
}

TEST_P(HostClients, RequestsThatTakeTooLongAreEnded) {
    // One-second limits, so each stalled case below is ended within the test's time.
    ASSERT_TRUE(start({"--request-seconds", "1", "--keep-alive-seconds", "1"}));
    struct Case {
        std::string bytes;
        int status;  // 0: closed without an answer
        const char* why;
    } cases[] = {
        {"GET /qvstyle.css HTTP/1.1\r\nHost: x\r\n", 408, "a head that never ends"},
        {"POST /qvValidateLogon.asp HTTP/1.1\r\n" + kForm + "Content-Length: 100\r\n\r\nsle_username=TECH", 400,
         "a body that never ends"},
        {"", 0, "a connection that says nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RawConnection conn(host_->port());
        ASSERT_TRUE(conn.send(c.bytes));
        // A status of 0 expects no answer at all, only the close.
        if (c.status) {
            EXPECT_EQ(status_of(conn.read_answer()), c.status);
        }
        EXPECT_TRUE(conn.closed_by_host());
    }
    // A kept-alive connection is closed once it has been idle too long.
    RawConnection kept(host_->port());
    ASSERT_TRUE(kept.send("GET /qvstyle.css HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string answer = kept.read_answer();
    EXPECT_EQ(status_of(answer), 200);
    // The answer promises keep-alive, yet the connection must still close once it has been idle
    // past the 1-second limit.
    EXPECT_EQ(RawConnection::header_of(answer, "Connection"), "keep-alive");
    EXPECT_TRUE(kept.closed_by_host());
}

TEST_P(HostClients, KeptAliveConnectionsPipelineAndContinue) {
    ASSERT_TRUE(start());
    RawConnection c(host_->port());
    // Three requests in one send; their answers must come back in order on the same connection.
    ASSERT_TRUE(c.send("GET /qvstyle.css HTTP/1.1\r\nHost: x\r\n\r\nHEAD /qvstyle.css HTTP/1.1\r\nHost: x\r\n\r\n"
                       "GET /qvNoSuchPage.asp HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string css = c.read_answer();
    EXPECT_EQ(status_of(css), 200);
    EXPECT_TRUE(has(css, "qvMenu"));
    // The HEAD answer must carry the stylesheet's Content-Length but no body, so it has to end at
    // the blank line after its head.
    const std::string head = c.read_answer(true);
    EXPECT_EQ(status_of(head), 200);
    EXPECT_EQ(RawConnection::header_of(head, "Content-Length"), RawConnection::header_of(css, "Content-Length"));
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n") << "no body for HEAD";
    // The unknown page is answered on the connection after the two good answers.
    EXPECT_EQ(status_of(c.read_answer()), 404);

    // A client that waits for "100 Continue" before its body.
    ASSERT_TRUE(c.send("POST /qvstyle.css HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n" + kForm +
                       "Content-Length: 3\r\n\r\n"));
    // Before the host answers the POST, it must send the interim 100 answer, which has no headers.
    EXPECT_EQ(c.read_answer(), "HTTP/1.1 100 Continue\r\n\r\n");
    // Three bytes, matching the declared Content-Length of 3.
    ASSERT_TRUE(c.send("a=b"));
    EXPECT_EQ(status_of(c.read_answer()), 200);

    // HTTP/1.0 and "Connection: close" end the connection after the answer.
    for (const char* request : {"GET /qvstyle.css HTTP/1.0\r\n\r\n",
                                "GET /qvstyle.css HTTP/1.1\r\nConnection: close\r\n\r\n"}) {
        SCOPED_TRACE(request);
        RawConnection once(host_->port());
        ASSERT_TRUE(once.send(request));
        const std::string answer = once.read_answer();
        EXPECT_EQ(status_of(answer), 200);
        EXPECT_EQ(RawConnection::header_of(answer, "Connection"), "close");
        EXPECT_TRUE(once.closed_by_host());
    }
}

// Bad bytes in the query, a query name or a form value refuse the request with 400; in headers or
// other cookies they are ignored and the page is drawn; in a session cookie they end the session;
// in the path the page is not found.
TEST_P(HostClients, InvalidUtf8AnywhereGivesAPageOrA400) {
    ASSERT_TRUE(start());
    const std::string session = logged_on_cookie();
    struct Case {
        std::string request;  // after the request line's method
        int status;
        const char* shows;  // text of the page answered, when 200
        const char* why;
    } cases[] = {
        {"GET /qvAbout.asp?x=%FF HTTP/1.1\r\nCookie: " + session + "\r\n\r\n", 400, "", "encoded in the query"},
        {"GET /qvAbout.asp?x=\xff\xfe HTTP/1.1\r\nCookie: " + session + "\r\n\r\n", 400, "", "raw in the query"},
        {"GET /qvAbout.asp?%C3=1 HTTP/1.1\r\nCookie: " + session + "\r\n\r\n", 400, "", "in a query name"},
        {"POST /qvAbout.asp HTTP/1.1\r\nCookie: " + session + "\r\n" + kForm +
             "Content-Length: 26\r\n\r\ndwClient_context=%ED%A0%80",
         400, "", "a surrogate in a form value"},
        {"GET /qvAbout.asp HTTP/1.1\r\nUser-Agent: Mozilla \xff\xc3(\r\nCookie: " + session + "\r\n\r\n", 200,
         "Version 1.28", "in User-Agent"},
        {"GET /qvAbout.asp HTTP/1.1\r\nReferer: http://x/\xff\r\nAccept-Language: \xfe\r\nCookie: " + session +
             "\r\n\r\n",
         200, "Version 1.28", "in other headers"},
        {"GET /qvAbout.asp HTTP/1.1\r\nCookie: timezoneoffset=\xff; " + session + "; other=\xc0\xaf\r\n\r\n", 200,
         "Version 1.28", "in other cookies"},
        {"GET /qvAbout.asp HTTP/1.1\r\nCookie: hd_session=\xff\xfe.\xfd\r\n\r\n", 200,
         hdtest::kSessionEndedText, "in the session cookie"},
        {"GET /qvLogon.asp HTTP/1.1\r\nCookie: hd_pre=\xff.\xff\r\n\r\n", 200, "sle_username",
         "in the pre-session cookie"},
        {"GET /qv%FF.asp HTTP/1.1\r\nCookie: " + session + "\r\n\r\n", 404, "", "in the path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RawConnection conn(host_->port());
        ASSERT_TRUE(conn.send(c.request));
        const std::string answer = conn.read_answer();
        EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 400);
        // Cases with an empty text check only the status.
        if (*c.shows) {
            EXPECT_TRUE(has(answer, c.shows)) << answer.substr(0, 400);
        }
    }
}

// The same headers on every kind of answer: pages, the logon page, static files, the client
// runtime, an image, a redirect, not found, a refused parameter, a refused POST, and the
// session-ended page.
TEST_P(HostClients, EveryAnswerCarriesTheSecurityHeaders) {
    ASSERT_TRUE(start());
    const std::string session = logged_on_cookie();
    // Each directive must appear in the policy; "unsafe-eval" must never appear (571).
    const char* kPolicy[] = {"default-src 'none'", "object-src 'none'", "base-uri 'self'", "form-action 'self'",
                             "frame-ancestors 'self'", "script-src 'self' 'unsafe-inline';"};
    struct Case {
        std::string request;
        int status;
    } cases[] = {
        {"GET /qvAbout.asp HTTP/1.1\r\nCookie: " + session + "\r\n\r\n", 200},
        {"GET /qvLogon.asp HTTP/1.1\r\n\r\n", 200},
        {"GET /qvstyle.css HTTP/1.1\r\n\r\n", 200},
        {"GET " + std::string(platform::dw::client_runtime_address()) + " HTTP/1.1\r\n\r\n", 200},
        {"GET /graphics/topstrip.jpg HTTP/1.1\r\n\r\n", 200},
        {"GET / HTTP/1.1\r\n\r\n", 303},
        {"GET /qvNoSuchPage.asp HTTP/1.1\r\n\r\n", 404},
        {"GET /qvAbout.asp?user_id=1 HTTP/1.1\r\nCookie: " + session + "\r\n\r\n", 400},
        {"POST /qvAbout.asp HTTP/1.1\r\nCookie: " + session + "\r\n" + kForm + "Content-Length: 3\r\n\r\na=b", 403},
        {"GET /qvAbout.asp HTTP/1.1\r\n\r\n", 200},  // the session-ended page
    };
    for (const Case& c : cases) {
        // Traced by the request line alone, cut at its first CR.
        SCOPED_TRACE(c.request.substr(0, c.request.find('\r')));
        RawConnection conn(host_->port());
        ASSERT_TRUE(conn.send(c.request));
        const std::string answer = conn.read_answer();
        EXPECT_EQ(status_of(answer), c.status);
        EXPECT_EQ(RawConnection::header_of(answer, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(RawConnection::header_of(answer, "Referrer-Policy"), "same-origin");
        EXPECT_EQ(RawConnection::header_of(answer, "X-Frame-Options"), "SAMEORIGIN");
        const std::string policy = RawConnection::header_of(answer, "Content-Security-Policy");
        for (const char* directive : kPolicy) EXPECT_TRUE(has(policy, directive)) << directive << " in " << policy;
        EXPECT_FALSE(has(policy, "unsafe-eval")) << policy;
    }
}

// The only instantiation; the name generator returns the parameter, so each test name ends in
// "sqlite".
INSTANTIATE_TEST_SUITE_P(Sqlite, HostClients, ::testing::Values(std::string("sqlite")),
                         [](const auto& each) { return each.param; });

}  // namespace
