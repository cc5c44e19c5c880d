// Reads the requests of one connection from the bytes its client sends,
// through http-parser, and decides at the end of the head whether the
// request can be taken at all. No sockets: the read layer feeds it what it
// received, and tests and fuzzers feed it text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "host/http_message.h"

namespace host {

struct ReadLimits {
    size_t max_body = 16u << 20;  // a posted context may reach 8 MiB
    size_t max_headers = 100;
};

class RequestReader {
public:
    enum class Step {
        more,      // the request is not complete yet
        complete,  // take() gives it
        refused,   // refusal() gives the answer's status; the connection ends after it
    };

    explicit RequestReader(ReadLimits limits = {});
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Parses bytes and answers how many it used: all of them while the
    // request is incomplete; once it is complete or refused, the rest
    // belongs to what follows and is left for next().
    size_t feed(std::string_view bytes);
    // The client closed its sending side: a request begun and not complete
    // is refused (400: cut short).
    void end_of_input();

    Step step() const { return step_; }
    // 400 malformed or cut short, 405 method, 413 body over the limit (seen
    // from Content-Length without reading the body), 415 content type, 431
    // head too large, 505 an HTTP version other than 1.x.
    int refusal() const { return refusal_; }
    // Why it was refused, for the log (never holds request text).
    const std::string& why() const { return why_; }
    // Some byte of the current request has arrived.
    bool started() const { return started_; }
    // The head is complete and the body is not.
    bool in_body() const { return in_body_; }
    // The client waits for "100 Continue" before it sends the body; true
    // once per request, after which the caller sends it.
    bool take_continue();

    // The complete request (remote_addr not set).
    HttpRequest take();
    // Ready for the connection's next request.
    void next();

private:
    struct Parser;
    void refuse(int status, std::string why);
    int check_head();

    ReadLimits limits_;
    std::unique_ptr<Parser> parser_;
    Step step_ = Step::more;
    int refusal_ = 0;
    std::string why_;
    bool started_ = false;
    bool in_body_ = false;
    bool continue_due_ = false;
    HttpRequest request_;
    std::string field_;   // header name being read
    bool in_value_ = false;
};

// True when a Content-Type names a URL-encoded form (parameters allowed).
bool is_form_type(std::string_view content_type);

}  // namespace host
