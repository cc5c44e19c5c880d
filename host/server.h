// The request handler of the web host: static files, the logon pages and
// the page table, behind signed sessions and anti-forgery tokens.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/http_message.h"
#include "host/request.h"
#include "host/session.h"
#include "host/work_lane.h"
#include "platform/automation/client.h"

namespace host {

struct PageEntry;
class LogonThrottle;
class LoggedOff;
class OwedEnds;

struct Settings {
    bool secure_cookies = false;
    int64_t session_seconds = 12 * 3600;
    // How long a browser stays a known device after its last logon.
    int64_t device_seconds = 90 * 24 * 3600;
    TrustedProxies trusted_proxies;  // none: the socket's peer is the client
    // The one header the trusted proxies name the client in.
    ForwardedHeader forwarded_header = ForwardedHeader::x_forwarded_for;
};

class Server {
public:
    // client is shared by every worker thread (it is thread-safe).
    Server(Settings settings, std::unique_ptr<SessionKeys> keys, platform::automation::Client& client);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Answers one complete request; runs on a lane's thread.
    void handle(const HttpRequest& req, HttpResponse& res) const;
    // A logon's place on the logon lane (nullopt: not a logon): the flow of
    // its client address; first, in the flow of the account its device
    // cookie was issued to, when that is the name it posts (in any
    // spelling). Runs on the reading thread.
    std::optional<LaneTicket> logon_ticket(const HttpRequest& req) const;
    // Names this host for the logon's places (its machine, listening
    // address and port: stable across restarts, different for each host on
    // one database) and lets go of the places of its earlier runs; has the
    // logon's decoy hash made. Before serving; false when the places could
    // not be let go (the first logon tries again, and no logon is checked
    // before).
    bool open_logons(const std::string& host);
    // Reads the sessions logged off on this host only from file (the first
    // time, from earlier: the file of an earlier version) and keeps them
    // there from now on. Before serving and before start_owed_ends.
    void keep_logged_off(const std::string& file, const std::string& earlier = "");
    // Writes the ends the database owes those sessions in the background,
    // from now on. Once the host listens.
    void start_owed_ends();

private:
    struct Exchange;
    void route(Exchange& x) const;
    void logon_page(Exchange& x) const;
    void validate_logon(Exchange& x) const;
    void log_off(Exchange& x) const;
    void check_call(Exchange& x) const;
    void table_page(Exchange& x, const PageEntry& entry) const;
    void customer_lists(Exchange& x) const;
    void search_lists(Exchange& x) const;
    // Answers an address of the client runtime; false for any other path.
    bool client_runtime(Exchange& x) const;

    void session_ended(Exchange& x, const std::string& why) const;
    void database_unreachable(Exchange& x, const std::string& why) const;
    void database_busy(Exchange& x, const std::string& why) const;
    void call_not_found(Exchange& x) const;
    void cannot_check(Exchange& x, const std::string& why) const;
    void logon_failure(Exchange& x, const std::string& msg, const std::string& why) const;
    void refuse(Exchange& x, int status, const std::string& sentence, const std::string& why) const;
    void page(Exchange& x, std::string_view title, std::string_view fragment, const std::string& nonce) const;
    void redirect(Exchange& x, const std::string& to) const;
    bool token_ok(const Exchange& x, const std::string& nonce) const;
    // True when the query and form hold only UTF-8 text (they go on to the
    // components as text); else answers 400.
    bool text_ok(Exchange& x) const;
    // True when the form carries the token of the pre-session or the session.
    bool either_token_ok(const Exchange& x) const;
    // Why a request has no session, for the log.
    static std::string refusal(const Exchange& x);
    // The client's address as a count key, through the trusted proxies.
    std::string client_of(const HttpRequest& req) const;
    // The request's device cookie when it was issued for name (in any
    // spelling).
    std::optional<Device> known_device(const HttpRequest& req, const std::string& name) const;

    Settings settings_;
    std::unique_ptr<SessionKeys> keys_;
    std::unique_ptr<LogonThrottle> throttle_;
    std::unique_ptr<LoggedOff> logged_off_;
    std::unique_ptr<OwedEnds> owed_ends_;  // of logged_off_ (none before keep_logged_off): goes first
    platform::automation::Client& client_;
    // Whether the log has said that a trusted proxy named nobody.
    mutable std::atomic<bool> told_no_forwarded_{false};
};

}  // namespace host
