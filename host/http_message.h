// One HTTP request as the host's read layer hands it to a page worker, and
// the answer the worker gives back; how an answer goes on the wire.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;       // "GET", "HEAD" or "POST"
    std::string target;       // as sent: path and query, still encoded
    std::string path;         // the path part, percent-decoded ("+" stays)
    std::string remote_addr;  // the peer's address as text
    int socket = -1;          // the connection, for looking whether the client left (-1: not known)
    // A logon's latest time to begin its check (the read layer's bound on
    // its wait); the default: none.
    std::chrono::steady_clock::time_point check_by{};
    HeaderList headers;       // in their order, names as sent
    std::string body;
    bool keep_alive = false;  // the client may send another request after this one

    // The value of the first header named name (letter case ignored), or "".
    std::string header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    std::string body;

    // Adds a header; Set-Cookie may be added more than once.
    void set_header(std::string_view name, std::string_view value);
    // The body and its Content-Type.
    void set_content(std::string text, std::string_view content_type);
    // The Content-Type of a body written in place.
    void set_type(std::string_view content_type);
    // Back to a fresh 200 answer; the body keeps its memory for the next one.
    void reset();
    // The value of the first header named name (letter case ignored), or "".
    std::string header(std::string_view name) const;
};

// The reason phrase of a status ("Not Found"); "Unknown" for codes the host
// never sends.
std::string_view status_text(int status);

// The headers every answer carries: no content sniffing, no referrer to
// other sites, no framing by other sites, and the content security policy.
const HeaderList& security_headers();

// The answer as bytes: status line, the answer's headers, the security
// headers, Date, Content-Length and Connection; no body for HEAD requests
// (head_only).
std::string serialize(const HttpResponse& res, bool head_only, bool keep_alive);

// Appends the answer's status line and headers (those of serialize, up to
// and including the blank line) to out.
void append_head(std::string& out, const HttpResponse& res, bool keep_alive);

// A short plain-text answer of the read layer itself (400, 408, 413, ...).
HttpResponse plain_answer(int status, std::string_view sentence);

// The path of a request target: the part before "?" of an origin-form
// target ("/a%20b?x" -> "/a b"), or of the path of an absolute-form one
// ("http://h/p?x" -> "/p"); %XX decoded, "+" kept; "" when the target is
// neither form ("*", "h:80").
std::string target_path(std::string_view target);

// The query of a request target without the "?", still encoded.
std::string target_query(std::string_view target);

}  // namespace host
