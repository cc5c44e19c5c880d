/*
 * Reads HTTP/1.x requests from bytes fed in pieces, one request at a time, by driving http-parser.
 * Its callbacks fill request_ through the parser's data pointer. The parser is paused when a
 * request completes or is refused, so feed reports the bytes it used and the rest stays with the
 * caller. check_head applies the method, version, target, size and type rules once the head is
 * read. step_ says whether more bytes are needed, the request is complete or it was refused;
 * next() resets everything for the following request.
 */
#include "host/http_reader.h"

#include <http_parser.h>

#include "platform/text.h"

namespace host {

namespace {

using platform::text::iequals;
using platform::text::trim_blanks;

RequestReader& reader_of(http_parser* p) { return *static_cast<RequestReader*>(p->data); }

}  // namespace

// http-parser's state and the callbacks that fill the request; they reach
// the reader through the parser's data pointer.
struct RequestReader::Parser {
    http_parser p{};

    static int on_message_begin(http_parser* p) {
        RequestReader& r = reader_of(p);
        r.started_ = true;
        return 0;
    }
    static int on_url(http_parser* p, const char* at, size_t n) {
        reader_of(p).request_.target.append(at, n);
        return 0;
    }
    static int on_header_field(http_parser* p, const char* at, size_t n) {
        RequestReader& r = reader_of(p);
        // A header name may arrive in several pieces. After a value, the next piece of name text
        // starts a new name instead of continuing the old one.
        if (r.in_value_) {
            r.field_.clear();
            r.in_value_ = false;
        }
        r.field_.append(at, n);
        return 0;
    }
    static int on_header_value(http_parser* p, const char* at, size_t n) {
        RequestReader& r = reader_of(p);
        if (!r.in_value_) {
            // The limit is checked when a value begins, so max_headers counts name and value
            // pairs. The next pair after the limit is refused with 431.
            if (r.request_.headers.size() >= r.limits_.max_headers) {
                r.refuse(431, "too many header fields");
                // Pausing, instead of returning non-zero, stops the parser with HPE_PAUSED, which
                // feed does not count as an error.
                http_parser_pause(p, 1);
                return 0;
            }
            r.request_.headers.emplace_back(r.field_, std::string());
            r.field_.clear();
            r.in_value_ = true;
        }
        r.request_.headers.back().second.append(at, n);
        return 0;
    }
    static int on_headers_complete(http_parser* p) {
        RequestReader& r = reader_of(p);
        r.in_value_ = false;
        if (r.check_head() != 0) {
            http_parser_pause(p, 1);
            return 0;
        }
        r.in_body_ = true;
        return 0;
    }
    static int on_body(http_parser* p, const char* at, size_t n) {
        RequestReader& r = reader_of(p);
        // Checked on every piece of the body, so a chunked body with no declared length is bounded
        // too.
        if (r.request_.body.size() + n > r.limits_.max_body) {
            r.refuse(413, "body over the limit");
            http_parser_pause(p, 1);
            return 0;
        }
        r.request_.body.append(at, n);
        return 0;
    }
    static int on_message_complete(http_parser* p) {
        RequestReader& r = reader_of(p);
        r.in_body_ = false;
        r.continue_due_ = false;
        // A connection that asked for an upgrade is never kept open.
        r.request_.keep_alive = http_should_keep_alive(p) != 0 && !(p->flags & F_UPGRADE);
        r.step_ = Step::complete;
        // Pausing here stops at the end of this message, so pipelined bytes of the next request
        // stay unused until next() and the following feed.
        http_parser_pause(p, 1);
        return 0;
    }

    static const http_parser_settings& settings() {
        static const http_parser_settings s = [] {
            http_parser_settings x;
            http_parser_settings_init(&x);
            x.on_message_begin = &on_message_begin;
            x.on_url = &on_url;
            x.on_header_field = &on_header_field;
            x.on_header_value = &on_header_value;
            x.on_headers_complete = &on_headers_complete;
            x.on_body = &on_body;
            x.on_message_complete = &on_message_complete;
            return x;
        }();
        return s;
    }
};

bool is_form_type(std::string_view content_type) {
    const std::string_view type = trim_blanks(content_type.substr(0, content_type.find(';')));
    return iequals(type, "application/x-www-form-urlencoded");
}

RequestReader::RequestReader(ReadLimits limits) : limits_(limits), parser_(std::make_unique<Parser>()) {
    http_parser_init(&parser_->p, HTTP_REQUEST);
    // The callbacks reach the reader through this pointer, so it stays valid only while the reader
    // stays at this address.
    parser_->p.data = this;
}

RequestReader::~RequestReader() = default;

void RequestReader::refuse(int status, std::string why) {
    // Only the first refusal counts; a later cause keeps the first status and reason.
    if (step_ == Step::refused) return;
    step_ = Step::refused;
    refusal_ = status;
    why_ = std::move(why);
}

// The status that refuses a complete head, or 0 when the request may go on.
int RequestReader::check_head() {
    http_parser& p = parser_->p;
    const auto method = static_cast<http_method>(p.method);
    // The method and path are filled in before any check, so a refused request still carries both.
    request_.method = http_method_str(method);
    request_.path = target_path(request_.target);
    if (method != HTTP_GET && method != HTTP_HEAD && method != HTTP_POST) {
        refuse(405, "method not allowed");
        return refusal_;
    }
    if (p.http_major != 1) {
        refuse(505, "HTTP version not served");
        return refusal_;
    }
    if (request_.path.empty()) {
        refuse(400, "request target not a path");
        return refusal_;
    }
    const bool chunked = (p.flags & F_CHUNKED) != 0;
    const bool has_length = (p.flags & F_CONTENTLENGTH) != 0;
    // A declared length over max_body is refused before any body byte is read.
    if (has_length && p.content_length > limits_.max_body) {
        refuse(413, "declared body over the limit");
        return refusal_;
    }
    const bool has_body = chunked || (has_length && p.content_length > 0);
    // Only POST bodies must be URL-encoded forms; a GET or HEAD with a body is not checked here.
    if (method == HTTP_POST && has_body && !is_form_type(request_.header("Content-Type"))) {
        refuse(415, "content type not a URL-encoded form");
        return refusal_;
    }
    // 100-continue is noted only for HTTP/1.1 or later with a body, and take_continue reports it
    // once.
    if (has_body && p.http_minor >= 1 && iequals(trim_blanks(request_.header("Expect")), "100-continue"))
        continue_due_ = true;
    return 0;
}

size_t RequestReader::feed(std::string_view bytes) {
    if (step_ != Step::more || bytes.empty()) return 0;
    started_ = true;
    http_parser& p = parser_->p;
    const size_t used = http_parser_execute(&p, &Parser::settings(), bytes.data(), bytes.size());
    const http_errno err = HTTP_PARSER_ERRNO(&p);
    // A callback has already completed or refused the request, so the parser's state then only
    // reflects the pause.
    if (step_ != Step::more) return used;
    if (err == HPE_HEADER_OVERFLOW) {
        refuse(431, "request head too large");
    } else if (err != HPE_OK && err != HPE_PAUSED) {
        refuse(400, std::string("malformed request: ") + http_errno_name(err));
    } else if (p.upgrade && step_ == Step::more) {
        refuse(400, "protocol upgrade asked");
    }
    return used;
}

void RequestReader::end_of_input() {
    // A connection that closes before sending any byte is not an error; only a request that had
    // started is refused.
    if (step_ == Step::more && started_) refuse(400, in_body_ ? "body shorter than declared" : "request cut short");
}

bool RequestReader::take_continue() {
    // Reported once per request, and never after the request has completed or been refused.
    const bool due = continue_due_ && step_ == Step::more;
    continue_due_ = false;
    return due;
}

// Moves the request out; request_ stays moved-from until next() resets it.
HttpRequest RequestReader::take() { return std::move(request_); }

void RequestReader::next() {
    request_ = HttpRequest{};
    field_.clear();
    in_value_ = false;
    started_ = false;
    in_body_ = false;
    continue_due_ = false;
    step_ = Step::more;
    refusal_ = 0;
    why_.clear();
    // Unpausing lets the next feed parse the bytes that followed the previous message.
    http_parser_pause(&parser_->p, 0);
}

}  // namespace host
