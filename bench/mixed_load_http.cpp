// The browser's side of a request: cookies in and out, the form encoding,
// the time from sending to the last byte, and what makes a page the real one.
#include "bench/mixed_load_http.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

namespace mixed {
namespace {

// What the host and the pages answer in place of the page asked for.
constexpr std::string_view kNotThePage[] = {
    "name=\"sle_username\"",                     // the logon form
    "Your session has been terminated.",         // session ended
    "The database cannot be reached",            // unreachable
    "Call details cannot be displayed.",         // call not found
    "Insufficient Rights",                       // rights refused
    "could not be saved",                        // a form of another session or expired
    "has already modified it",                   // row changed by another user
    "Please choose one of the values offered",   // a posted code not offered
    "The page cannot be",                        // the host's 500
    "Too many failed logons",
};

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Session::Session(const std::string& host, int port, const std::string& local_address)
    : client_(std::make_unique<httplib::Client>(host, port)) {
    client_->set_keep_alive(true);
    // Browsers send without delay; with Nagle on, a POST's body written
    // after its head waits for the host's delayed ACK (40 ms and more).
    client_->set_tcp_nodelay(true);
    client_->set_interface(local_address);
    client_->set_connection_timeout(30, 0);
    // Longer than the host's own limit of a request: its answer is measured.
    client_->set_read_timeout(120, 0);
    client_->set_write_timeout(30, 0);
    cookies_["timezoneoffset"] = "0";
}

Session::~Session() = default;

std::string Session::cookie_header() const {
    std::string out;
    for (const auto& [name, value] : cookies_) {
        if (!out.empty()) out += "; ";
        out += name + "=" + value;
    }
    return out;
}

Answer Session::finish(double ms, const void* raw) {
    const auto& result = *static_cast<const httplib::Result*>(raw);
    Answer a;
    a.ms = ms;
    if (!result) return a;
    a.status = result->status;
    a.body = result->body;
    a.location = result->get_header_value("Location");
    for (size_t i = 0, n = result->get_header_value_count("Set-Cookie"); i < n; ++i) {
        const std::string line = result->get_header_value("Set-Cookie", i);
        const std::string pair = line.substr(0, line.find(';'));
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) continue;
        if (line.find("Max-Age=0") != std::string::npos) cookies_.erase(pair.substr(0, eq));
        else cookies_[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return a;
}

Answer Session::get(const std::string& path) {
    const httplib::Headers headers = {{"Cookie", cookie_header()}};
    const auto start = std::chrono::steady_clock::now();
    httplib::Result r = client_->Get(path.c_str(), headers);
    return finish(since(start), &r);
}

Answer Session::post(const std::string& path, const Form& form) {
    std::string body;
    for (const auto& [name, value] : form) {
        if (!body.empty()) body += '&';
        body += url_encode(name) + "=" + url_encode(value);
    }
    const httplib::Headers headers = {{"Cookie", cookie_header()}};
    const auto start = std::chrono::steady_clock::now();
    httplib::Result r = client_->Post(path.c_str(), headers, body, "application/x-www-form-urlencoded");
    return finish(since(start), &r);
}

std::string csrf_token(std::string_view html) {
    for (std::string_view marker : {std::string_view("name=hd_csrf value=\""), std::string_view("name=\"hd_csrf\" value=\"")}) {
        const size_t at = html.find(marker);
        if (at == std::string_view::npos) continue;
        const size_t start = at + marker.size(), end = html.find('"', start);
        if (end != std::string_view::npos) return std::string(html.substr(start, end - start));
    }
    return "";
}

std::string form_context(std::string_view html, std::string_view object) {
    const std::string create = "window." + std::string(object) + "=DW_Runtime.create(";
    size_t at = html.find(create);
    if (at == std::string_view::npos) return "";
    constexpr std::string_view kCtx = "ctx:\"";
    at = html.find(kCtx, at);
    if (at == std::string_view::npos) return "";
    const size_t start = at + kCtx.size(), end = html.find('"', start);
    return end == std::string_view::npos ? "" : std::string(html.substr(start, end - start));
}

std::vector<long> numbers_after(std::string_view html, std::string_view name) {
    std::vector<long> out;
    const std::string key = std::string(name) + "=";
    for (size_t at = html.find(key); at != std::string_view::npos; at = html.find(key, at + 1)) {
        long n = 0;
        size_t i = at + key.size();
        bool any = false;
        for (; i < html.size() && html[i] >= '0' && html[i] <= '9'; ++i, any = true) n = n * 10 + (html[i] - '0');
        if (any) out.push_back(n);
    }
    return out;
}

std::string url_encode(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += ch;
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string failure_of(const Answer& a, int status, std::string_view must_hold) {
    if (a.status == 0) return "no answer";
    if (a.status != status) return "status " + std::to_string(a.status);
    for (std::string_view text : kNotThePage)
        if (a.body.find(text) != std::string::npos) return "answered \"" + std::string(text) + "\"";
    if (!must_hold.empty() && a.body.find(must_hold) == std::string::npos)
        return "lacks \"" + std::string(must_hold) + "\"";
    return "";
}

}  // namespace mixed
