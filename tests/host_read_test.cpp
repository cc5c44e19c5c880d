// The host's request reader and messages without a server: what a client's
// bytes make of a request, fed at once and a byte at a time; which answers
// go out gzipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compression.h"
#include "host/http_message.h"
#include "host/http_reader.h"
#include "gunzip_test_util.h"

namespace {

using host::RequestReader;
using Step = RequestReader::Step;

// Feeds text whole, or a byte at a time; the bytes left after the request.
size_t feed(RequestReader& r, const std::string& text, bool bytewise) {
    // Whole, the text goes in one call and the result is whatever feed reports it took; the
    // pipelined test relies on that count stopping at the end of the first request.
    if (!bytewise) return r.feed(text);
    size_t used = 0;
    while (used < text.size() && r.step() == Step::more) used += r.feed(std::string_view(text).substr(used, 1));
    // used sums what feed took of each one-byte piece, so it matches the whole-text count when the
    // request ends inside the text.
    return used;
}

// The reader refuses a POST with a body of any other type with 415; a POST with no body at all (or
// Content-Length 0) passes whatever its type.
constexpr const char* kForm = "Content-Type: application/x-www-form-urlencoded\r\n";

// Every case runs twice, whole and a byte at a time, so a head or body split at any byte must
// reach the same step, status and request.
TEST(HostRequestReader, RequestsAndRefusals) {
    const std::string form = kForm;
    struct Case {
        std::string text;
        Step step;
        // Checked only for refused cases; a case left at more or complete keeps 0.
        int status = 0;                 // when refused
        const char* method = nullptr;  // when complete
        const char* path = nullptr;
        const char* body = nullptr;
        // HTTP/1.1 keeps the connection unless Connection: close; HTTP/1.0 closes it unless
        // Connection: keep-alive.
        bool keep_alive = false;
    } cases[] = {
        {"GET /qvAbout.asp?a=1 HTTP/1.1\r\nHost: x\r\n\r\n", Step::complete, 0, "GET", "/qvAbout.asp", "", true},
        {"GET /a%20b%2Fc+d HTTP/1.1\r\n\r\n", Step::complete, 0, "GET", "/a b/c+d", "", true},
        {"GET http://x:80/qvstyle.css?q HTTP/1.1\r\n\r\n", Step::complete, 0, "GET", "/qvstyle.css", "", true},
        {"HEAD / HTTP/1.1\r\nConnection: close\r\n\r\n", Step::complete, 0, "HEAD", "/", "", false},
        {"GET / HTTP/1.0\r\n\r\n", Step::complete, 0, "GET", "/", "", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", Step::complete, 0, "GET", "/", "", true},
        {"POST /p HTTP/1.1\r\n" + form + "Content-Length: 3\r\n\r\na=b", Step::complete, 0, "POST", "/p", "a=b",
         true},
        {"POST /p HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
         "Transfer-Encoding: chunked\r\n\r\n2\r\na=\r\n1\r\nb\r\n0\r\n\r\n",
         Step::complete, 0, "POST", "/p", "a=b", true},
        {"POST /p HTTP/1.1\r\n\r\n", Step::complete, 0, "POST", "/p", "", true},
        {"POST /p HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n", Step::complete, 0, "POST",
         "/p", "", true},
        // Refused at the end of the head, before any body byte is read.
        {"POST /p HTTP/1.1\r\n" + form + "Content-Length: 20971520\r\n\r\n", Step::refused, 413},
        {"POST /p HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: 9\r\n\r\n",
         Step::refused, 415},
        {"POST /p HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n", Step::refused, 415},
        {"POST /p HTTP/1.1\r\nContent-Length: 3\r\n\r\n", Step::refused, 415},
        {"PUT /p HTTP/1.1\r\n\r\n", Step::refused, 405},
        {"OPTIONS * HTTP/1.1\r\n\r\n", Step::refused, 405},
        {"GET * HTTP/1.1\r\n\r\n", Step::refused, 400},
        {"HELLO\r\n\r\n", Step::refused, 400},
        {"GET / HTTP/9.9\r\n\r\n", Step::refused, 505},
        {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", Step::refused, 400},
        {"POST /p HTTP/1.1\r\n" + form + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n", Step::refused, 400},
        {"POST /p HTTP/1.1\r\n" + form + "Content-Length: x\r\n\r\n", Step::refused, 400},
        {"POST /p HTTP/1.1\r\n" + form + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", Step::refused,
         400},
        {"GET / HTTP/1.1\r\nX: " + std::string(100000, 'a') + "\r\n\r\n", Step::refused, 431},
        {"GET /" + std::string(100000, 'a') + " HTTP/1.1\r\n\r\n", Step::refused, 431},
        // Not complete yet: the head or the body is still on its way.
        {"GET / HTTP/1.1\r\nHost: x\r\n", Step::more},
        {"POST /p HTTP/1.1\r\n" + form + "Content-Length: 10\r\n\r\nabc", Step::more},
    };
    // Built by loop outside the table: 101 one-line headers of a few bytes each, refused with 431,
    // so the reader bounds the number of header lines and not only their bytes.
    std::string many_headers = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i) many_headers += "X" + std::to_string(i) + ": 1\r\n";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({many_headers + "\r\n", Step::refused, 431});

    for (const Case& c : all) {
        for (bool bytewise : {false, true}) {
            // Cut to 120 characters, since two cases carry 100000-byte headers or targets.
            SCOPED_TRACE(c.text.substr(0, 120) + (bytewise ? " (a byte at a time)" : ""));
            RequestReader r;
            feed(r, c.text, bytewise);
            // An ASSERT inside the loop ends the whole test on the first wrong step; why() gives
            // the reader's reason.
            ASSERT_EQ(r.step(), c.step) << r.why();
            if (c.step == Step::refused) {
                EXPECT_EQ(r.refusal(), c.status) << r.why();
            }
            // Only complete cases have a request to take.
            if (c.step != Step::complete) continue;
            const host::HttpRequest req = r.take();
            EXPECT_EQ(req.method, c.method);
            EXPECT_EQ(req.path, c.path);
            EXPECT_EQ(req.body, c.body);
            EXPECT_EQ(req.keep_alive, c.keep_alive);
        }
    }
}

// With max_body 8, two chunks of 5 bytes reach 10 and are refused with 413 though no
// Content-Length announced the size, so the limit is checked against the chunks' running total.
TEST(HostRequestReader, BodiesOverTheLimitAndCutRequests) {
    host::ReadLimits small;
    small.max_body = 8;
    RequestReader chunked(small);
    chunked.feed(std::string("POST /p HTTP/1.1\r\n") + kForm +
                 "Transfer-Encoding: chunked\r\n\r\n5\r\naaaaa\r\n5\r\nbbbbb\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.step(), Step::refused);
    EXPECT_EQ(chunked.refusal(), 413) << "a chunked body is stopped at the limit";

    struct Cut {
        std::string text;
        Step step;
        int status;
    } cuts[] = {
        {"", Step::more, 0},  // nothing sent: the connection just ends
        {"GET / HTTP/1.1\r\nHo", Step::refused, 400},
        {std::string("POST /p HTTP/1.1\r\n") + kForm + "Content-Length: 100\r\n\r\nsle_username=TECH", Step::refused,
         400},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.text);
        RequestReader r;
        r.feed(c.text);
        // end_of_input turns a head or body cut short into a 400; the POST case announces 100 body
        // bytes but sends 17.
        r.end_of_input();
        EXPECT_EQ(r.step(), c.step);
        EXPECT_EQ(r.refusal(), c.status);
        if (c.status) {
            // in_body is true only for the POST cut, whose head was complete before the input
            // ended.
            EXPECT_TRUE(r.in_body() == (c.text.find("POST") == 0)) << r.why();
        }
    }
}

TEST(HostRequestReader, PipelinedRequestsAndContinue) {
    const std::string two = "GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nExpect: 100-continue\r\n" +
                            std::string(kForm) + "Content-Length: 3\r\n\r\n";
    RequestReader r;
    // The first feed stops after the first request's 19 bytes ("GET /a HTTP/1.1" plus two CRLFs),
    // leaving the second request unread.
    const size_t used = r.feed(two);
    ASSERT_EQ(r.step(), Step::complete);
    EXPECT_EQ(r.take().path, "/a");
    // The first request sent no Expect header, so no 100 Continue is owed.
    EXPECT_FALSE(r.take_continue());
    // next() must come before the rest is fed; started() then shows the reader back at the start
    // of a new request.
    r.next();
    EXPECT_FALSE(r.started());
    // The rest is a full head with no body bytes yet, so every byte is taken and the reader waits
    // in the body.
    EXPECT_EQ(r.feed(std::string_view(two).substr(used)), two.size() - used);
    EXPECT_EQ(r.step(), Step::more);
    EXPECT_TRUE(r.in_body());
    EXPECT_TRUE(r.take_continue()) << "the client waits for 100 Continue";
    EXPECT_FALSE(r.take_continue()) << "once";
    r.feed("x=1");
    ASSERT_EQ(r.step(), Step::complete);
    const host::HttpRequest b = r.take();
    EXPECT_EQ(b.path, "/b");
    EXPECT_EQ(b.body, "x=1");
    // Header lookup ignores the case of the name.
    EXPECT_EQ(b.header("expect"), "100-continue");
    EXPECT_EQ(b.header("content-LENGTH"), "3");
}

// Percent escapes in the path are decoded, a malformed one is kept as written and %FF gives a raw
// byte; an absolute target drops scheme and authority and an empty path becomes "/"; "*" and
// "host:80" give no path; the query is returned undecoded.
TEST(HostHttpMessage, TargetsAnswersAndFormTypes) {
    struct Target {
        const char* target;
        const char* path;
        const char* query;
    } targets[] = {
        {"/qvAbout.asp?a=1&b=%20", "/qvAbout.asp", "a=1&b=%20"},
        {"/Graphics%5CTopStrip.jpg", "/Graphics\\TopStrip.jpg", ""},
        {"/%zz%4", "/%zz%4", ""},
        {"/%FF", "/\xff", ""},
        {"http://host:8080", "/", ""},
        {"http://host?x=1", "/", ""},
        {"https://host/p?x=1", "/p", "x=1"},
        {"*", "", ""},
        {"host:80", "", ""},
    };
    for (const Target& t : targets) {
        EXPECT_EQ(host::target_path(t.target), t.path) << t.target;
        EXPECT_EQ(host::target_query(t.target), t.query) << t.target;
    }

    // The match ignores case, parameters and surrounding blanks, but the type itself must be
    // whole: a trailing letter fails.
    for (const char* type : {"application/x-www-form-urlencoded", "Application/X-WWW-Form-Urlencoded; charset=utf-8",
                             " application/x-www-form-urlencoded "})
        EXPECT_TRUE(host::is_form_type(type)) << type;
    for (const char* type : {"", "multipart/form-data; boundary=a", "text/plain", "application/x-www-form-urlencodedx"})
        EXPECT_FALSE(host::is_form_type(type)) << type;

    // Set twice, Set-Cookie keeps both values, while the second set_content replaces both the body
    // and its type.
    host::HttpResponse res;
    res.set_header("Set-Cookie", "a=1");
    res.set_header("Set-Cookie", "b=2");
    res.set_content("hello", "text/plain");
    res.set_content("hello!", "text/html");
    // The second argument leaves out the body (true for HEAD) and the third chooses keep-alive or
    // close.
    const std::string wire = host::serialize(res, false, true);
    EXPECT_EQ(wire.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    for (const char* line : {"\r\nSet-Cookie: a=1\r\n", "\r\nSet-Cookie: b=2\r\n", "\r\nContent-Type: text/html\r\n",
                             "\r\nContent-Length: 6\r\n", "\r\nConnection: keep-alive\r\n",
                             "\r\nX-Content-Type-Options: nosniff\r\n"})
        EXPECT_NE(wire.find(line), std::string::npos) << line;
    // The last 10 characters are the blank line's 4 and the 6 body bytes.
    EXPECT_EQ(wire.substr(wire.size() - 10), "\r\n\r\nhello!");
    const std::string head = host::serialize(res, true, false);
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n") << "no body for HEAD";
    // The head of a HEAD answer still states the length of the body it would have sent.
    EXPECT_NE(head.find("\r\nContent-Length: 6\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos);
}

TEST(HostCompression, AcceptEncodingWithQValues) {
    struct Case {
        const char* header;
        bool gzip;
    } cases[] = {
        {"gzip", true},
        {"gzip, deflate, br", true},
        {"GZIP", true},
        {"x-gzip", true},
        {" deflate ,  gzip ; q=0.5 ", true},
        {"gzip;q=1.000", true},
        {"gzip;Q=0.001", true},
        {"*", true},
        {"br;q=1, *;q=0.1", true},
        {"", false},
        {"identity", false},
        {"deflate, br", false},
        {"gzip;q=0", false},
        {"gzip; q=0.000", false},
        {"gzip;q=0, *", false},  // named: the star does not bring it back
        {"*;q=0", false},
        {"gzip;q=1.5", false},  // malformed q-values count as 0
        {"gzip;q=0.0001", false},
        {"gzip;q=abc", false},
        {"gzip;q=", false},
        {"gzipx", false},
        {"gzip;level=1", true},  // other parameters are ignored
        {"gzip;q=0, x-gzip;q=0.5", true},
    };
    // The quotes make leading and trailing blanks in a failing header visible.
    for (const Case& c : cases) EXPECT_EQ(host::accepts_gzip(c.header), c.gzip) << "'" << c.header << "'";
}

TEST(HostCompression, WhichAnswersAreGzipped) {
    std::string page = "<html><body>";
    // Hundreds of near-identical options make a page of several kilobytes that shrinks far below a
    // quarter when gzipped.
    for (int i = 0; i < 400; ++i) page += "<option value=\"" + std::to_string(i) + "\">Customer " + std::to_string(i);
    page += "</body></html>";
    struct Case {
        const char* type;
        std::string body;
        const char* accept;
        int level;
        bool gzipped;
        bool vary;
        // Empty means no ETag header is set for the case.
        const char* etag = "";
    } cases[] = {
        {"text/html; charset=utf-8", page, "gzip, deflate", 2, true, true},
        {"text/css; charset=utf-8", page, "gzip", 1, true, true},
        {"application/json; charset=utf-8", page, "gzip", 4, true, true, "\"v7\""},
        {"text/javascript; charset=utf-8", page, "*", 9, true, true},
        {"image/svg+xml", page, "gzip", 2, true, true},
        {"text/html; charset=utf-8", page, "identity", 2, false, true, "\"v7\""},
        {"text/html; charset=utf-8", page, "gzip;q=0", 2, false, true},
        {"text/html; charset=utf-8", page, "", 2, false, true},
        {"text/html; charset=utf-8", page, "gzip", 0, false, false},  // switched off
        {"text/plain; charset=utf-8", std::string(1023, 'a'), "gzip", 2, false, true},  // too small to gain
        {"text/plain; charset=utf-8", std::string(1024, 'a'), "gzip", 2, true, true},
        {"image/png", page, "gzip", 2, false, false},  // pictures are compressed already
        {"image/jpeg", page, "gzip", 2, false, false},
        {"application/octet-stream", page, "gzip", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.body.size()) + " '" + c.accept + "' level " +
                     std::to_string(c.level));
        host::HttpResponse res;
        res.set_content(c.body, c.type);
        // Only a case with a non-empty etag sets the header.
        if (*c.etag) res.set_header("ETag", c.etag);
        host::compress_answer(res, c.accept, c.level);
        EXPECT_EQ(res.header("Content-Encoding"), c.gzipped ? "gzip" : "");
        EXPECT_EQ(res.header("Vary"), c.vary ? "Accept-Encoding" : "");
        if (c.gzipped) {
            // A gzipped answer must be under a quarter of the original and unzip back to it
            // exactly.
            EXPECT_LT(res.body.size(), c.body.size() / 4);
            EXPECT_EQ(hdtest::gunzip(res.body), c.body);
        } else {
            EXPECT_EQ(res.body, c.body);
        }
        if (*c.etag) {
            // Gzipping changes the ETag inside its quotes, "v7" to "v7-gz", so the two encodings
            // never share a validator; an unzipped answer keeps its own.
            EXPECT_EQ(res.header("ETag"), c.gzipped ? "\"v7-gz\"" : c.etag);
        }
    }

    // An answer encoded already is left as it is.
    host::HttpResponse encoded;
    encoded.set_content(page, "text/html");
    // An answer already carrying a Content-Encoding keeps its body untouched even when the client
    // accepts gzip.
    encoded.set_header("Content-Encoding", "br");
    host::compress_answer(encoded, "gzip", 2);
    EXPECT_EQ(encoded.body, page);

    // One worker compresses answer after answer with the same stream.
    for (const std::string& body : {page, std::string(5000, 'x'), page + "tail"}) {
        host::HttpResponse res;
        res.set_content(body, "text/html");
        host::compress_answer(res, "gzip", 2);
        // Each body must unzip alone to itself, so nothing from the previous answer may carry into
        // the next.
        EXPECT_EQ(hdtest::gunzip(res.body), body);
    }
}

}  // namespace
