// The host's HTTP layer: one thread reads every connection through epoll
// and hands complete requests to the work lanes, so that slow, idle and
// kept-alive clients hold a few bytes of memory and never a page worker.
// A worker writes its answer as far as the socket takes it at once; the
// rest, and what happens to the connection next, is the reading thread's.
//
// Bounds: the whole request (head and body) must arrive within
// request_time of its first byte (a body cut short answers 400, a head 408);
// an idle kept-alive connection is closed after keep_alive; an answer must
// be taken within request_time; each client address holds at most
// per_address connections (more answer 503 and close). A logon must begin
// its check within logon_wait of its arrival: one the logon lane cannot
// start by then, at the pace its checks run, is answered busy at once; one
// that waited past it anyway is answered busy unchecked, as is one whose
// browser has gone (closed its side: nothing is answered), so no password
// is hashed and no row written for them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/compression.h"
#include "host/http_message.h"
#include "host/http_reader.h"
#include "host/work_lane.h"

namespace host {

struct HttpSettings {
    size_t page_workers = 16;
    size_t logon_workers = 0;  // 0: one per core
    size_t max_queued = 1024;  // requests waiting in each lane before 503
    int per_address = 64;
    std::chrono::seconds request_time{30};
    // How long after its arrival a logon may begin its check: the lane's
    // wait and the wait for places together (HttpRequest::check_by).
    std::chrono::milliseconds logon_wait{3000};
    std::chrono::seconds keep_alive{60};
    int gzip_level = kDefaultGzipLevel;  // zlib's level for text answers the client accepts gzipped; 0: never
    ReadLimits limits;
};

// True when the peer of a connected socket has closed its side and sent
// nothing more: nobody will read an answer.
bool peer_gone(int fd);

class HttpServer {
public:
    // Answers one request; runs on a lane's thread. An exception answers 500
    // without naming it.
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    // For requests that go to the logon lane: their place in it.
    using LogonLane = std::function<std::optional<LaneTicket>(const HttpRequest&)>;

    HttpServer(HttpSettings settings, Handler handler, LogonLane logon_lane);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds address:port (0: any free port) and listens with the system's
    // full backlog; the port, or -1 with error set.
    int listen(const std::string& address, int port, std::string* error);
    // Serves until stop(); false when the event loop failed.
    bool run();
    // Ends run(); any thread.
    void stop();

private:
    struct Conn;
    struct Done {
        uint64_t id = 0;
        std::string bytes;
        bool close = true;
    };
    using Clock = std::chrono::steady_clock;

    void accept_all();
    void on_event(Conn& c, uint32_t events);
    void read_from(Conn& c);
    void process_input(Conn& c);
    void dispatch(Conn& c);
    void answer(Conn& c, const HttpResponse& res, bool keep_alive, bool head_only);
    void refuse(Conn& c, int status, const std::string& why);
    void flush(Conn& c);
    void finish_answer(Conn& c);
    void linger(Conn& c);
    void close_conn(Conn& c);
    void update_interest(Conn& c);
    void post(Done done);
    void apply_done();
    void deliver(Done& d);
    void sweep();
    void reap();

    HttpSettings settings_;
    Handler handler_;
    LogonLane logon_lane_;
    int listen_fd_ = -1;
    int epoll_fd_ = -1;
    int event_fd_ = -1;
    bool listener_paused_ = false;
    size_t max_conns_ = 1024;
    std::atomic<bool> stopping_{false};
    uint64_t next_id_ = 2;  // 0 is the listener, 1 the wake-up
    std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns_;
    std::unordered_map<std::string, int> per_address_;
    std::vector<uint64_t> dead_;
    std::mutex done_mutex_;
    std::vector<Done> done_;
    // Last: the lanes stop (and their tasks post) before the rest goes.
    std::unique_ptr<WorkLane> page_lane_;
    std::unique_ptr<WorkLane> logon_lane_threads_;
};

}  // namespace host
