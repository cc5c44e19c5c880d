#include "host/server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/builtin_pages.h"
#include "host/customer_lists.h"
#include "host/document.h"
#include "host/http_reader.h"
#include "host/http_server.h"
#include "host/logged_off.h"
#include "host/logon.h"
#include "host/logon_throttle.h"
#include "host/owed_ends.h"
#include "host/page_call.h"
#include "host/pages.h"
#include "host/request.h"
#include "host/shared_lists.h"
#include "host/static_files.h"
#include "platform/dw/html/html.h"
#include "platform/guess_run.h"
#include "platform/text.h"

namespace host {

namespace pa = platform::automation;

namespace {

constexpr const char* kSessionCookie = "hd_session";
constexpr const char* kPreCookie = "hd_pre";
constexpr const char* kDeviceCookie = "hd_device";
constexpr std::string_view kTooManyFailures =
    "Too many failed logons. Please wait a few minutes and try again.";
constexpr std::string_view kBeingChecked =
    "Other logons with this name or from this address are being checked. Please try again in a moment.";
constexpr std::string_view kCannotCheck =
    "The logon cannot be checked now. Please try again in a few minutes.";
constexpr std::string_view kFormExpired = "This form has expired. Please open the page again.";
constexpr std::string_view kNoConnection =
    "Your logon was accepted, but no connection could be opened for you. Please try again later.";

using platform::text::iequals;

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

void log_line(const std::string& address, const std::string& method, const std::string& path,
              const std::string& why) {
    const std::string line = "hdhost: " + address + " " + method + " " + log_safe(path) + ": " + log_safe(why) + "\n";
    std::fputs(line.c_str(), stderr);
}

void log_line(const HttpRequest& req, const std::string& why) { log_line(req.remote_addr, req.method, req.path, why); }

// True when every name and value is UTF-8 text.
bool all_utf8(const Pairs& pairs) {
    for (const auto& [key, value] : pairs.items())
        if (!pa::valid_utf8(key) || !pa::valid_utf8(value)) return false;
    return true;
}

// A logon attempt the throttle admitted: settled as failed or succeeded, or
// else given back when it goes (a check that failed does not count). An
// outcome that cannot be written now is owed by the throttle.
class Attempt {
public:
    Attempt(LogonThrottle& throttle, GuessKey key) : throttle_(throttle), key_(std::move(key)) {}
    ~Attempt() {
        if (!settled_) (void)throttle_.settle(key_, GuessOutcome::withdrawn);
    }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    // False when the outcome could not be written now.
    [[nodiscard]] bool settle(GuessOutcome outcome) {
        settled_ = true;
        return throttle_.settle(key_, outcome);
    }

private:
    LogonThrottle& throttle_;
    GuessKey key_;
    bool settled_ = false;
};

// Every line of a header, joined with ",".
std::string all_lines(const HttpRequest& req, std::string_view name) {
    std::string joined;
    for (const auto& [key, value] : req.headers) {
        if (!iequals(key, name)) continue;
        if (!joined.empty()) joined += ',';
        joined += value;
    }
    return joined;
}

}  // namespace

// What one request brings and what the host has learnt about it so far.
struct Server::Exchange {
    Exchange(const HttpRequest& rq, HttpResponse& rs) : req(rq), res(rs) {}
    const HttpRequest& req;
    HttpResponse& res;
    std::string name;  // the page name without the leading "/"
    std::string raw_query;
    Pairs query;
    Pairs form;
    std::string cookies;  // the Cookie header
    bool post = false;
    std::optional<Session> session;
    SessionCheck session_check = SessionCheck::malformed;
    bool has_session_cookie = false;
    bool logged_off = false;  // a sound cookie of a session logged off on this host
    std::optional<std::string> pre_nonce;
};

std::string Server::refusal(const Exchange& x) {
    if (!x.has_session_cookie) return "no session cookie";
    if (x.logged_off) return "session logged off on this host";
    switch (x.session_check) {
        case SessionCheck::forged: return "session cookie fails its MAC";
        case SessionCheck::expired: return "session cookie expired";
        default: return "session cookie malformed";
    }
}

Server::Server(Settings settings, std::unique_ptr<SessionKeys> keys, pa::Client& client)
    : settings_(settings), keys_(std::move(keys)), logged_off_(std::make_unique<LoggedOff>()), client_(client) {
    // How long an attempt waits for busy places (tests shorten it).
    std::chrono::milliseconds busy_wait{5000};
    if (const char* ms = std::getenv("HD_LOGON_BUSY_WAIT_MS")) busy_wait = std::chrono::milliseconds(std::atol(ms));
    throttle_ = std::make_unique<LogonThrottle>(component_guess_book(client_), busy_wait);
}

Server::~Server() = default;

bool Server::open_logons(const std::string& host) {
    const bool opened = throttle_->open(host);
    // The change-password page takes its places for this run too.
    platform::name_guess_run(host, throttle_->run().run);
    // The decoy hash made now: no logon pays for it.
    if (!prepare_check(client_)) std::fputs("hdhost: the logon's check could not be prepared\n", stderr);
    return opened;
}

void Server::keep_logged_off(const std::string& file, const std::string& earlier) {
    owed_ends_.reset();
    logged_off_ = std::make_unique<LoggedOff>(65536, file);
    (void)logged_off_->load(now_seconds(), earlier);  // it logs its troubles
    auto write = [&client = client_](const OwedEnd& end) {
        bool down = false;
        const int32_t rc = delete_session(client, end.conn_id, end.token, down);
        if (rc == 0 || rc == 100) return OwedEnds::Outcome::written;
        return down ? OwedEnds::Outcome::down : OwedEnds::Outcome::failed;
    };
    // How often they are tried while owed (tests shorten it).
    std::chrono::milliseconds period{5000};
    if (const char* ms = std::getenv("HD_OWED_LOG_OFFS_MS")) period = std::chrono::milliseconds(std::atol(ms));
    // Four at once: on PostgreSQL each end is a few round trips, and 65,536
    // of them one by one took longer than a minute; SQLite's writes take turns.
    owed_ends_ = std::make_unique<OwedEnds>(*logged_off_, write, period, 4);
}

void Server::start_owed_ends() {
    if (owed_ends_) owed_ends_->start();
}

std::string Server::client_of(const HttpRequest& req) const {
    const ForwardedHeader header = settings_.forwarded_header;
    const std::string value = settings_.trusted_proxies.empty() ? std::string() : all_lines(req, header_name(header));
    // Every client then counts as the proxy: a proxy set up to write the
    // other header, or none. Said once, not at every logon.
    if (value.empty() && !settings_.trusted_proxies.empty() && !told_no_forwarded_) {
        const std::optional<IpAddress> peer = parse_address(req.remote_addr);
        if (peer && settings_.trusted_proxies.trusts(*peer) && !told_no_forwarded_.exchange(true))
            log_line(req, "trusted proxy sent no " + std::string(header_name(header)));
    }
    return client_address(req.remote_addr, header, value, settings_.trusted_proxies);
}

std::optional<Device> Server::known_device(const HttpRequest& req, const std::string& name) const {
    const std::optional<std::string> cookie = cookie_value(req.header("Cookie"), kDeviceCookie);
    if (!cookie || name.empty()) return std::nullopt;
    std::optional<Device> d = keys_->open_device(*cookie, now_seconds(), settings_.device_seconds);
    if (!d || d->name != device_name(name)) return std::nullopt;
    return d;
}

std::optional<LaneTicket> Server::logon_ticket(const HttpRequest& req) const {
    if (req.method != "POST" || !iequals(req.path, "/" + std::string(kValidatePage))) return std::nullopt;
    LaneTicket t;
    t.flow = client_of(req);
    if (is_form_type(req.header("Content-Type"))) {
        const std::optional<std::string> name = Pairs::parse(req.body).get("sle_username");
        // Known devices take turns by the account their cookie was issued
        // to: one account's many logons, in whatever spelling, are one flow.
        if (acceptable_logon_field(name))
            if (std::optional<Device> device = known_device(req, *name)) {
                t.first = true;
                t.flow = std::move(device->name);
            }
    }
    return t;
}

void Server::handle(const HttpRequest& req, HttpResponse& res) const {
    Exchange x(req, res);
    x.name = req.path.starts_with('/') ? req.path.substr(1) : req.path;
    x.post = req.method == "POST";
    if (req.path == "/" || req.path.empty()) {
        const std::optional<std::string> cookie = cookie_value(req.header("Cookie"), kSessionCookie);
        Session s;
        const bool valid = cookie &&
                           keys_->open(*cookie, now_seconds(), settings_.session_seconds, s) == SessionCheck::ok &&
                           !logged_off_->has(s.nonce, now_seconds());
        redirect(x, std::string(valid ? kHomePage : kLogonPage));
        return;
    }
    if (client_runtime(x)) return;
    if (std::optional<StaticFile> file = find_static(x.name)) {
        res.set_header("Cache-Control", "public, max-age=3600");
        res.set_content(std::string(file->data), file->content_type);
        return;
    }
    route(x);
}

void Server::route(Exchange& x) const {
    x.raw_query = target_query(x.req.target);
    x.query = Pairs::parse(x.raw_query);
    if (x.post && is_form_type(x.req.header("Content-Type"))) x.form = Pairs::parse(x.req.body);
    for (const Pairs* pairs : {&x.query, &x.form})
        for (const auto& [key, value] : pairs->items())
            if (is_identity_key(key))
                return refuse(x, 400, "User and connection ids come from the logon, never from the request.",
                              "identity key in the request");

    x.cookies = x.req.header("Cookie");
    if (std::optional<std::string> c = cookie_value(x.cookies, kSessionCookie)) {
        x.has_session_cookie = true;
        Session s;
        x.session_check = keys_->open(*c, now_seconds(), settings_.session_seconds, s);
        if (x.session_check == SessionCheck::ok) {
            x.logged_off = logged_off_->has(s.nonce, now_seconds());
            if (!x.logged_off) x.session = std::move(s);
        }
    }
    if (std::optional<std::string> c = cookie_value(x.cookies, kPreCookie)) x.pre_nonce = keys_->open_pre(*c);

    if (iequals(x.name, kLogonPage)) return logon_page(x);
    if (iequals(x.name, kValidatePage)) return validate_logon(x);
    if (iequals(x.name, kLogOffPage)) return log_off(x);
    if (iequals(x.name, kCheckCallPage)) return check_call(x);
    if (iequals(x.name, kCustomerListsPage)) return customer_lists(x);
    if (iequals(x.name, kSearchListsPage)) return search_lists(x);
    if (const PageEntry* entry = find_page(x.name)) return table_page(x, *entry);
    refuse(x, 404, "There is no such page.", "unknown page");
}

bool Server::token_ok(const Exchange& x, const std::string& nonce) const {
    const std::optional<std::string> posted = x.form.get("hd_csrf");
    return posted && keys_->check_token(nonce, *posted);
}

bool Server::either_token_ok(const Exchange& x) const {
    return (x.pre_nonce && token_ok(x, *x.pre_nonce)) || (x.session && token_ok(x, x.session->nonce));
}

void Server::logon_page(Exchange& x) const {
    if (x.post && !either_token_ok(x))
        return refuse(x, 403, std::string(kFormExpired), "missing or wrong form token");
    std::string nonce;
    if (x.pre_nonce) {
        nonce = *x.pre_nonce;
    } else {
        nonce = new_nonce();
        x.res.set_header("Set-Cookie", set_cookie(kPreCookie, keys_->seal_pre(nonce), -1, settings_.secure_cookies));
    }
    PageResult r = call_text(client_, "Pelto.nv_logon", "onetripex", {});
    if (r.outcome == Outcome::not_registered) return page(x, "Pelliton", builtin_logon_form(), nonce);
    if (r.outcome != Outcome::page)
        return refuse(x, 500, "The logon page cannot be shown.", "logon page failed: " + std::to_string(r.code));
    page(x, "Pelliton", r.html(), nonce);
}

void Server::validate_logon(Exchange& x) const {
    if (!x.post) return redirect(x, std::string(kLogonPage));
    if (!either_token_ok(x))
        return refuse(x, 403, "This form has expired. Please open the logon page again.",
                      "missing or wrong form token");
    const std::optional<std::string> name = x.form.get("sle_username");
    const std::optional<std::string> password = x.form.get("sle_password");
    // An unusable name is counted against the address only; a known device
    // of the name on its own count. The attempt counts as failed before its
    // password is checked, so parallel ones see it.
    GuessKey key;
    key.name = acceptable_logon_field(name) ? *name : "";
    key.address = client_of(x.req);
    if (std::optional<Device> device = known_device(x.req, key.name)) key.device = std::move(device->id);
    // Admitted, refused or busy by the counts alone, before the name is
    // looked up: what these answers and their times tell is the same
    // whether or not the name has an account.
    const LogonAdmission admission = throttle_->begin(key, x.req.check_by);
    switch (admission.verdict) {
        case LogonAdmission::Verdict::unavailable:
            if (admission.unreachable) return database_unreachable(x, "logon: the database cannot be reached");
            return cannot_check(x, "logon attempts cannot be counted");
        case LogonAdmission::Verdict::refused: {
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(admission.wait).count();
            return logon_failure(x, std::string(kTooManyFailures),
                                 "too many failed logons: refused for " + std::to_string(seconds) + " s more");
        }
        case LogonAdmission::Verdict::busy:
            logon_failure(x, std::string(kBeingChecked), "busy: other logons of the name or address being checked");
            x.res.status = 503;
            x.res.set_header("Retry-After", "2");
            return;
        case LogonAdmission::Verdict::admitted: break;
    }
    Attempt attempt(*throttle_, key);
    if (key.name.empty() || !acceptable_logon_field(password)) {
        if (!attempt.settle(GuessOutcome::failed)) log_line(x.req, "a failed logon is owed to the counts");
        return logon_failure(x, incorrect_text(client_), "unusable user name or password");
    }
    // Every name is checked alike, with or without an account: the same
    // lookup, one hash of the same cost, the same counts, answered when its
    // own check ends.
    const LogonResult r = validate_user(client_, *name, *password,
                                        [&] { return x.req.socket < 0 || !peer_gone(x.req.socket); });
    if (r.code != 0) return cannot_check(x, "logon component failed: " + std::to_string(r.code));
    if (r.left) {
        if (!attempt.settle(GuessOutcome::succeeded)) log_line(x.req, "a successful logon is owed to the counts");
        return refuse(x, 503, "The logon was not completed. Please try again.",
                      "the browser left while its logon was checked");
    }
    if (r.unreachable) return database_unreachable(x, "logon: the database cannot be reached");
    if (r.busy) return database_busy(x, "logon: the database was busy");
    if (r.result == -1) {
        // A failure of the database is not the user's: the attempt is given back.
        if (r.counts && !attempt.settle(GuessOutcome::failed)) log_line(x.req, "a failed logon is owed to the counts");
        return logon_failure(x, r.message, r.counts ? "logon refused" : "logon failed: database error");
    }
    if (r.result == 0) return logon_failure(x, std::string(kNoConnection), "logon accepted without a connection");
    if (!attempt.settle(GuessOutcome::succeeded)) log_line(x.req, "a successful logon is owed to the counts");
    // A logon over a live session ends that session's own row: its id may
    // have been expired and handed to another logon (even this one), whose
    // row holds another token and stays.
    if (x.session) {
        bool down = false;
        const int32_t rc = delete_session(client_, x.session->conn_id, x.session->token, down);
        if (rc < 0) log_line(x.req, "logon could not delete the previous connection: " + std::to_string(rc));
    }

    Session s;
    s.nonce = new_nonce();
    s.user_id = r.user_id;
    s.conn_id = r.conn_id;
    s.cust_no = r.cust_no;
    s.cust_name = r.cust_name;
    s.token = r.session_token;
    s.login_time = s.issued = now_seconds();
    const long max_age = static_cast<long>(settings_.session_seconds);
    x.res.set_header("Set-Cookie", set_cookie(kSessionCookie, keys_->seal(s), max_age, settings_.secure_cookies));
    x.res.set_header("Set-Cookie", set_cookie(kPreCookie, "", 0, settings_.secure_cookies));
    // This browser is a known device of the name from now on, with a fresh id.
    const Device device{new_device_id(), device_name(*name), now_seconds()};
    x.res.set_header("Set-Cookie", set_cookie(kDeviceCookie, keys_->seal_device(device),
                                              static_cast<long>(settings_.device_seconds), settings_.secure_cookies));
    redirect(x, std::string(kHomePage));
}

void Server::log_off(Exchange& x) const {
    // Only a post with the session's token ends it; a link or another site
    // cannot.
    if (!x.post) return redirect(x, "/");
    if (x.session && !token_ok(x, x.session->nonce))
        return refuse(x, 403, std::string(kFormExpired), "missing or wrong form token");
    // The session's lists are kept by the browser for a year under their
    // addresses: the next user of the browser must not read them.
    x.res.set_header("Clear-Site-Data", "\"cache\"");
    x.res.set_header("Set-Cookie", set_cookie(kSessionCookie, "", 0, settings_.secure_cookies));
    if (!x.session) return redirect(x, std::string(kLogonPage));
    bool down = false;
    const int32_t rc = delete_session(client_, x.session->conn_id, x.session->token, down);
    if (rc == 0 || rc == 100) {
        // The database takes log-offs again: those owed to it need not wait.
        if (owed_ends_ && logged_off_->size() > 0) owed_ends_->nudge();
        return redirect(x, std::string(kLogonPage));
    }
    // The row is still there, so the pages would take the cookie: this host
    // refuses it until it would have expired, also after a restart, and
    // deletes the row once the database takes it.
    const LoggedOff::Added added = logged_off_->add(x.session->nonce, x.session->issued + settings_.session_seconds,
                                                    now_seconds(), x.session->conn_id, x.session->token);
    if (!added.kept_all)
        log_line(x.req, "log-off: the session nearest its expiry of those ended on this host only was let go");
    if (!added.saved) log_line(x.req, "log-off: the list of sessions ended on this host only cannot be written");
    log_line(x.req, down ? "log-off: the database cannot be reached; the session ends on this host only"
                         : "log-off could not delete the connection (" + std::to_string(rc) +
                               "); the session ends on this host only");
    page(x, "Pelliton", builtin_logged_off_here(), "");
}

bool Server::text_ok(Exchange& x) const {
    if (pa::valid_utf8(x.raw_query) && all_utf8(x.query) && all_utf8(x.form)) return true;
    refuse(x, 400, "The request holds text that is not UTF-8.", "request text not UTF-8");
    return false;
}

void Server::check_call(Exchange& x) const {
    if (!x.session) return session_ended(x, refusal(x));
    if (!text_ok(x)) return;
    if (x.post && !token_ok(x, x.session->nonce))
        return refuse(x, 403, std::string(kFormExpired), "missing or wrong form token");
    const std::string call_no = one_line(x.query.get("call_no").value_or(""));
    std::vector<pa::Variant> args = {pa::Variant(call_no), pa::Variant(x.session->user_id),
                                     pa::Variant(x.session->conn_id), pa::Variant(x.session->token)};
    const PageResult r = call_text(client_, "Pelto.nv_retrieve_call", "of_which_page_session", args);
    if (r.outcome == Outcome::not_registered)
        return refuse(x, 404, "This page is not available yet.", "not registered");
    if (r.outcome == Outcome::unreachable) return database_unreachable(x, "call router: the database cannot be reached");
    if (r.outcome == Outcome::busy) return database_busy(x, "call router: the database was busy");
    if (r.outcome == Outcome::session_ended) return session_ended(x, "the call router ended the session");
    if (r.outcome == Outcome::call_not_found) return call_not_found(x);
    const PageEntry* target = r.outcome == Outcome::page ? find_page(r.html()) : nullptr;
    if (!target)
        return refuse(x, 500, "The call cannot be shown.", "call router failed: " + std::to_string(r.code));
    redirect(x, std::string(target->page) + "?call_no=" + platform::dw::url_encode(call_no));
}

void Server::table_page(Exchange& x, const PageEntry& entry) const {
    if (!x.session) return session_ended(x, refusal(x));
    if (!text_ok(x)) return;
    if (x.post && !token_ok(x, x.session->nonce))
        return refuse(x, 403, std::string(kFormExpired), "missing or wrong form token");
    if (entry.page == kHomePage && !is_registered(client_, entry.progid)) return redirect(x, std::string(kAboutPage));

    PageArgs a;
    const Ids ids{x.session->user_id, x.session->conn_id, x.session->cust_no};
    a.argstring = build_args(entry, ids, x.query, timezone_minutes(cookie_value(x.cookies, "timezoneoffset")));
    a.browsername = utf8_or_replaced(x.req.header("User-Agent"));
    a.selflink = std::string(entry.page) + (x.raw_query.empty() ? "" : "?" + x.raw_query);
    // The session header tells the page base which session this request's
    // forms belong to; what the browser posted follows it.
    a.context = platform::dw::session_header(
        {keys_->form_binding(x.session->nonce), now_seconds(), settings_.session_seconds});
    if (x.post) {
        a.action = x.form.get("dwClient_action").value_or("");
        a.context += x.form.get("dwClient_context").value_or("");
    }
    a.session_token = x.session->token;
    std::string_view key_column;
    if (entry.follow.find("{#}") != std::string_view::npos) key_column = entry.key_column;
    const PageResult r = call_page(client_, entry.progid, a, key_column);
    switch (r.outcome) {
        case Outcome::page: return page(x, entry.title, r.html(), x.session->nonce);
        case Outcome::session_ended: return session_ended(x, "the page ended the session");
        case Outcome::unreachable: return database_unreachable(x, "the page cannot reach the database");
        case Outcome::busy: return database_busy(x, "the database was busy; nothing was stored");
        case Outcome::call_not_found: return call_not_found(x);
        case Outcome::not_registered: return refuse(x, 404, "This page is not available yet.", "not registered");
        case Outcome::failed:
            return refuse(x, 500, "The page cannot be shown.", "component failed: " + std::to_string(r.code));
        case Outcome::done: break;
    }
    std::string_view follow = entry.follow;
    if (!entry.follow_fallback.empty()) {
        const std::string_view target = follow.substr(0, follow.find('?'));
        const PageEntry* next = find_page(target);
        if (!next || !is_registered(client_, next->progid)) follow = entry.follow_fallback;
    }
    if (follow.empty() || (follow.find("{#}") != std::string_view::npos && r.new_key <= 0))
        return redirect(x, a.selflink);
    redirect(x, expand_follow(follow, x.query, r.new_key));
}

// JSON for a page's script: refusals are plain sentences, never a page.
void Server::customer_lists(Exchange& x) const {
    if (!x.session) return refuse(x, 403, "Your session has ended. Please log on again.", refusal(x));
    if (x.post) {
        x.res.set_header("Allow", "GET, HEAD");
        return refuse(x, 405, "This address is read, never posted to.", "customer lists: posted");
    }
    if (!text_ok(x)) return;
    const ListsAnswer a = customer_lists_answer(client_, *x.session, x.query);
    if (a.status == 503) x.res.set_header("Retry-After", "5");
    if (a.status != 200) return refuse(x, a.status, a.body, a.why);
    x.res.status = 200;
    x.res.set_header("Cache-Control", "no-store");
    x.res.set_content(a.body, "application/json; charset=utf-8");
}

// A shared list at its versioned address: kept by the browser, never by a
// cache between (the session decides who may read it).
void Server::search_lists(Exchange& x) const {
    if (!x.session) return refuse(x, 403, "Your session has ended. Please log on again.", refusal(x));
    if (x.post) {
        x.res.set_header("Allow", "GET, HEAD");
        return refuse(x, 405, "This address is read, never posted to.", "search lists: posted");
    }
    if (!text_ok(x)) return;
    const ListsAnswer a = search_lists_answer(client_, *x.session, x.query);
    if (a.status == 503) x.res.set_header("Retry-After", "5");
    if (a.status != 200) return refuse(x, a.status, a.body, a.why);
    x.res.status = 200;
    x.res.set_header("Cache-Control", std::string(kListCacheControl));
    x.res.set_content(a.body, "application/json; charset=utf-8");
}

// The runtime at its versioned address, kept by browsers and caches for a
// year: a new runtime has a new address. Another version's address (a page
// of an older or newer host) is not found, and not cached, so that a reload
// of the page brings both from one version.
bool Server::client_runtime(Exchange& x) const {
    constexpr std::string_view kPrefix = "dwruntime.";
    if (x.name.size() < kPrefix.size() || !iequals(std::string_view(x.name).substr(0, kPrefix.size()), kPrefix))
        return false;
    if ("/" + x.name != platform::dw::client_runtime_address()) {
        refuse(x, 404, "This script belongs to another version of the pages. Please reload the page.",
               "another version of the client runtime");
        return true;
    }
    x.res.status = 200;
    x.res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    x.res.set_content(std::string(platform::dw::client_runtime_text()), "text/javascript; charset=utf-8");
    return true;
}

void Server::session_ended(Exchange& x, const std::string& why) const {
    log_line(x.req, why);
    if (x.has_session_cookie)
        x.res.set_header("Set-Cookie", set_cookie(kSessionCookie, "", 0, settings_.secure_cookies));
    const PageResult r = call_text(client_, "Pelto.nv_sessionended", "onetripex", {});
    page(x, "Pelliton", r.outcome == Outcome::page ? r.html() : builtin_session_ended(), "");
}

// The session may well be alive: the cookie stays, and the same request
// works again once the database is back.
void Server::database_unreachable(Exchange& x, const std::string& why) const {
    log_line(x.req, why);
    page(x, "Pelliton", builtin_database_unreachable(), "");
    x.res.status = 503;
    x.res.set_header("Retry-After", "5");
}

// As unreachable: the request stored nothing and may be sent again as it is.
void Server::database_busy(Exchange& x, const std::string& why) const {
    log_line(x.req, why);
    page(x, "Pelliton", builtin_database_busy(), "");
    x.res.status = 503;
    x.res.set_header("Retry-After", "5");
}

// A database that fails otherwise (a full disk, a read-only file): the
// logon failure page with the sentence that says to try again later.
void Server::cannot_check(Exchange& x, const std::string& why) const {
    logon_failure(x, std::string(kCannotCheck), why);
    x.res.status = 503;
    x.res.set_header("Retry-After", "30");
}

void Server::call_not_found(Exchange& x) const {
    const PageResult r = call_text(client_, "Pelto.nv_nocalldetails", "onetripex", {});
    page(x, "Pelliton", r.outcome == Outcome::page ? r.html() : builtin_call_not_found(), "");
}

void Server::logon_failure(Exchange& x, const std::string& msg, const std::string& why) const {
    log_line(x.req, why);
    std::vector<pa::Variant> args = {pa::Variant(msg)};
    const PageResult r = call_text(client_, "Pelto.nv_logonfailure", "onetripex", args);
    page(x, "Pelliton", r.outcome == Outcome::page ? r.html() : builtin_logon_failure(msg), x.pre_nonce.value_or(""));
}

void Server::refuse(Exchange& x, int status, const std::string& sentence, const std::string& why) const {
    log_line(x.req, why);
    x.res.status = status;
    x.res.set_header("Cache-Control", "no-store");
    x.res.set_content(sentence + "\n", "text/plain; charset=utf-8");
}

// The document goes straight into the answer's body, which the worker keeps
// from one request to the next: the fragment is copied once, here.
void Server::page(Exchange& x, std::string_view title, std::string_view fragment, const std::string& nonce) const {
    x.res.status = 200;
    x.res.set_header("Cache-Control", "no-store");
    x.res.body.clear();
    append_document(x.res.body, title, fragment, nonce.empty() ? std::string() : keys_->token(nonce));
    x.res.set_type("text/html; charset=utf-8");
}

void Server::redirect(Exchange& x, const std::string& to) const {
    x.res.status = 303;
    // An absolute path: clients resolve it alike whatever the request's path.
    x.res.set_header("Location", to.starts_with('/') ? to : "/" + to);
    x.res.set_header("Cache-Control", "no-store");
}

}  // namespace host
