/*
 * Request and answer helpers around the wire. They cover header lookup by name regardless of
 * letter case, the single Content-Type, reason phrases, the fixed security headers, and writing
 * the status line and headers. target_path and target_query split a request target through
 * origin_part; only the path is percent-decoded.
 */
#include "host/http_message.h"

#include <ctime>

#include "platform/text.h"

namespace host {

namespace {

using platform::text::iequals;

// The first match wins; an absent header and an empty one both give "".
std::string first_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return "";
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A "%" must be followed by two hex digits, otherwise it is copied as it is: "%2" and
        // "%zz" stay unchanged.
        if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            // For example, "%41" gives 4*16 + 1 = 65, the letter "A".
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The origin-form part of a target: itself, or what follows the authority
// of an absolute-form target ("/" when nothing does); "" for other forms.
std::string_view origin_part(std::string_view target) {
    if (target.starts_with('/')) return target;
    const size_t scheme = target.find("://");
    // "://" at position 0 has no scheme before it, so the target counts as neither form.
    if (scheme == std::string_view::npos || scheme == 0) return "";
    const std::string_view rest = target.substr(scheme + 3);
    const size_t slash = rest.find_first_of("/?");
    if (slash == std::string_view::npos) return "/";
    if (rest[slash] == '?') return "/";
    return rest.substr(slash);
}

std::string http_date() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // gmtime_r gives the current time in UTC, which the "GMT" suffix of the format states.
    gmtime_r(&now, &tm);
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return std::string(buf, n);
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const { return first_header(headers, name); }

void HttpResponse::set_header(std::string_view name, std::string_view value) {
    // Appends without replacing, so the same name can appear more than once. set_type is the
    // replacing form for Content-Type.
    headers.emplace_back(std::string(name), std::string(value));
}

void HttpResponse::set_content(std::string text, std::string_view content_type) {
    body = std::move(text);
    set_type(content_type);
}

void HttpResponse::reset() {
    status = 200;
    headers.clear();
    body.clear();
}

void HttpResponse::set_type(std::string_view content_type) {
    // Replaces the first Content-Type in place and adds one only when none exists, so set_type
    // never adds a second one.
    for (auto& [k, v] : headers)
        if (iequals(k, "Content-Type")) {
            v = std::string(content_type);
            return;
        }
    set_header("Content-Type", content_type);
}

std::string HttpResponse::header(std::string_view name) const { return first_header(headers, name); }

std::string_view status_text(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 303: return "See Other";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

// Built on the first call as a function-local static and shared by every answer after that.
const HeaderList& security_headers() {
    // The pages carry their own scripts inline, in script elements and in
    // event attributes (onMouseOver, onload), so scripts need
    // 'unsafe-inline'; the one script file is the host's own client runtime
    // ('self'). No frame, plug-in or other site is ever used. Scripts may
    // read the host's own answers (the call page's customer lists).
    static const HeaderList headers = {
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "same-origin"},
        {"X-Frame-Options", "SAMEORIGIN"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
         "connect-src 'self'; form-action 'self'; base-uri 'self'; object-src 'none'; frame-ancestors 'self'"},
    };
    return headers;
}

void append_head(std::string& out, const HttpResponse& res, bool keep_alive) {
    out += "HTTP/1.1 ";
    out += std::to_string(res.status);
    out += ' ';
    out += status_text(res.status);
    out += "\r\n";
    auto add = [&out](std::string_view k, std::string_view v) {
        out += k;
        out += ": ";
        out += v;
        out += "\r\n";
    };
    // The answer's own headers come first, then the security headers, then Date, Content-Length
    // and Connection.
    for (const auto& [k, v] : res.headers) add(k, v);
    for (const auto& [k, v] : security_headers()) add(k, v);
    add("Date", http_date());
    // The length is the body's size even when serialize omits the body, so a HEAD answer states
    // the length a GET would get.
    add("Content-Length", std::to_string(res.body.size()));
    add("Connection", keep_alive ? "keep-alive" : "close");
    out += "\r\n";
}

std::string serialize(const HttpResponse& res, bool head_only, bool keep_alive) {
    std::string out;
    // 1024 bytes are reserved for the head. A HEAD answer reserves no room for the body.
    out.reserve((head_only ? 0 : res.body.size()) + 1024);
    append_head(out, res, keep_alive);
    if (!head_only) out += res.body;
    return out;
}

HttpResponse plain_answer(int status, std::string_view sentence) {
    HttpResponse r;
    r.status = status;
    r.set_header("Cache-Control", "no-store");
    // A newline ends the sentence, and no-store keeps these answers out of caches.
    r.set_content(std::string(sentence) + "\n", "text/plain; charset=utf-8");
    return r;
}

std::string target_path(std::string_view target) {
    const std::string_view origin = origin_part(target);
    // The query is cut off before decoding, so an encoded "%3F" stays in the path as "?" instead
    // of splitting it.
    return percent_decode(origin.substr(0, origin.find('?')));
}

std::string target_query(std::string_view target) {
    const std::string_view origin = origin_part(target);
    const size_t q = origin.find('?');
    return q == std::string_view::npos ? "" : std::string(origin.substr(q + 1));
}

}  // namespace host
