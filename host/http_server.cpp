/*
 * Runs an HTTP/1.x server in which one epoll thread accepts connections, parses their bytes
 * through RequestReader and hands each complete request to a WorkLane task. Each connection is a
 * Conn found by its numeric id; it moves through the phases reading, idle, working, writing and
 * lingering, and update_interest keeps its epoll interest in step with the phase. A worker builds
 * the answer on its own thread, sends what the socket takes at once, and posts the remainder as a
 * Done under done_mutex_. The eventfd then wakes the loop, and apply_done delivers the remainder.
 * sweep enforces deadlines every kSweepEvery; close_conn only marks and queues a connection, and
 * reap erases it at the end of each loop turn.
 */
#include "host/http_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>

#include "host/compression.h"
#include "host/request.h"

namespace host {

namespace {

// A worker's answer buffer is kept up to this size; a larger answer's memory
// goes back after it is sent.
constexpr size_t kKeptAnswerBytes = size_t{4} << 20;

// Writes head then body to fd as far as the socket takes them without
// waiting; the number of bytes written.
size_t send_now(int fd, std::string_view head, std::string_view body) {
    // Loops until all bytes are out or the socket refuses more. Each call rebuilds the two iovecs
    // from the count already sent, so a partial write resumes mid-head or mid-body.
    const size_t total = head.size() + body.size();
    size_t sent = 0;
    while (sent < total) {
        iovec parts[2];
        int n_parts = 0;
        if (sent < head.size()) parts[n_parts++] = {const_cast<char*>(head.data() + sent), head.size() - sent};
        // Example: with a head of 100 bytes, a body of 1000 and 150 bytes sent, the head part is
        // skipped and body_at is 50, so 950 body bytes are offered. At exactly 100 sent, body_at
        // is 0.
        const size_t body_at = sent > head.size() ? sent - head.size() : 0;
        if (body_at < body.size()) parts[n_parts++] = {const_cast<char*>(body.data() + body_at), body.size() - body_at};
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = static_cast<size_t>(n_parts);
        // MSG_DONTWAIT keeps a worker thread from blocking on a slow client. MSG_NOSIGNAL turns a
        // closed peer into an error instead of SIGPIPE.
        const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;  // the rest goes out from the reading thread, or fails there
    }
    return sent;
}

// Epoll event data carries these two ids; connection ids start at 2, so they never collide.
constexpr uint64_t kListenerId = 0;
constexpr uint64_t kWakeId = 1;
constexpr auto kSweepEvery = std::chrono::milliseconds(250);
// How long a closing connection's late input is read and dropped, so that
// the client gets the answer rather than a reset.
constexpr auto kLinger = std::chrono::seconds(2);
// The most one connection's read_from takes per event. Epoll is level-triggered here, so input
// left unread raises another event instead of being lost.
constexpr size_t kReadBurst = 256 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::string_view sentence_of(int status) {
    switch (status) {
        case 405: return "Only GET, HEAD and POST are served.";
        case 408: return "The request did not arrive in time.";
        case 413: return "The request is too large.";
        case 415: return "Only URL-encoded forms can be posted.";
        case 431: return "The request's header is too large.";
        case 503: return "The server is busy. Please try again shortly.";
        case 505: return "Only HTTP/1.0 and HTTP/1.1 are served.";
        default: return "The request is malformed.";
    }
}

// The listen backlog: the system's whole (listen() caps it there anyway).
int full_backlog() {
    // SOMAXCONN is the floor; a larger value in the proc file replaces it, and an unreadable file
    // leaves SOMAXCONN.
    int n = SOMAXCONN;
    std::ifstream in("/proc/sys/net/core/somaxconn");
    int sys = 0;
    if (in >> sys && sys > n) n = sys;
    return n;
}

// Raises the open-file limit to its hard limit; the connections that fit.
size_t connection_room(size_t threads) {
    rlimit lim{};
    // Without a readable limit, a fixed 512 connections is assumed.
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 512;
    if (lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &lim);
        ::getrlimit(RLIMIT_NOFILE, &lim);
    }
    // Room for the database connections, files and libraries of the lanes.
    const size_t reserve = 64 + 4 * threads;
    // An unlimited descriptor count is treated as 65536. Example: 20 threads reserve 144, so a
    // limit of 1024 allows 880 connections, and a limit of 100 falls to the minimum of 16.
    const size_t cur = lim.rlim_cur == RLIM_INFINITY ? 65536 : static_cast<size_t>(lim.rlim_cur);
    return cur > reserve + 16 ? cur - reserve : 16;
}

// Gives an empty string for families other than IPv4 and IPv6, since buf starts zeroed.
std::string address_text(const sockaddr_storage& ss) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(ss).sin_addr, buf, sizeof buf);
    else if (ss.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr, buf, sizeof buf);
    return buf;
}

void log_refusal(const std::string& address, const HttpRequest* req, const std::string& why) {
    const std::string method = req && !req->method.empty() ? req->method : "-";
    const std::string path = req && !req->path.empty() ? log_safe(req->path) : "-";
    // The path and the reason go through log_safe; the method is written as parsed.
    const std::string line = "hdhost: " + address + " " + method + " " + path + ": " + log_safe(why) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace

// MSG_PEEK looks at one byte without consuming it, so request data is left in place. A return of 0
// is an orderly close; any error other than would-block or EINTR counts as gone too.
bool peer_gone(int fd) {
    char b = 0;
    const ssize_t n = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Owned by conns_ through unique_ptr. References to it stay valid until reap erases it, even after
// close_conn.
struct HttpServer::Conn {
    enum class Phase { reading, idle, working, writing, lingering };
    explicit Conn(const ReadLimits& limits) : reader(limits) {}
    uint64_t id = 0;
    int fd = -1;
    std::string address;
    // Only a counted connection decrements per_address_ when it closes; a connection refused for
    // its address never incremented it.
    bool counted = false;  // holds one of its address's places
    bool dead = false;
    bool peer_done = false;  // the client closed its sending side
    bool hung_up = false;    // gone while its request was being answered
    bool close_after = false;
    Phase phase = Phase::reading;
    // Its meaning depends on phase: request deadline while reading or writing, keep-alive expiry
    // while idle, end of linger while lingering. sweep ignores it while working.
    Clock::time_point deadline{};
    // The events last registered with epoll, so update_interest can skip redundant epoll_ctl
    // calls.
    uint32_t interest = 0;
    RequestReader reader;
    std::string in;  // received, not yet parsed
    std::string out;
    // The bytes of out already sent; out is cleared only once all of it has gone.
    size_t out_done = 0;
};

HttpServer::HttpServer(HttpSettings settings, Handler handler, LogonLane logon_lane)
    : settings_(std::move(settings)), handler_(std::move(handler)), logon_lane_(std::move(logon_lane)) {
    // hardware_concurrency may report 0, so at least one logon worker is kept.
    if (settings_.logon_workers == 0) settings_.logon_workers = std::max(1u, std::thread::hardware_concurrency());
}

HttpServer::~HttpServer() {
    // The lanes are destroyed before any socket is closed, because a queued or running task may
    // still hold a connection's descriptor.
    page_lane_.reset();
    logon_lane_threads_.reset();
    for (auto& [id, c] : conns_)
        if (c->fd >= 0) ::close(c->fd);
    for (int fd : {listen_fd_, epoll_fd_, event_fd_})
        if (fd >= 0) ::close(fd);
}

int HttpServer::listen(const std::string& address, int port, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
        *error = std::string("cannot resolve the address: ") + ::gai_strerror(rc);
        return -1;
    }
    // Tries each resolved address in turn and stops at the first that both binds and listens.
    for (addrinfo* a = found; a && listen_fd_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, full_backlog()) == 0)
            listen_fd_ = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(found);
    if (listen_fd_ < 0) {
        *error = std::string("cannot listen: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&ss), &len);
    // Reads back the bound port, which matters when port 0 asked the system to choose one.
    const int bound = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(ss).sin6_port
                                                     : reinterpret_cast<sockaddr_in&>(ss).sin_port);

    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    event_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenerId;
    // The second registration is attempted only if the first succeeded. On failure the descriptors
    // stay open until the destructor closes them.
    const bool ok1 = epoll_fd_ >= 0 && ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev) == 0;
    ev.data.u64 = kWakeId;
    const bool ok2 = ok1 && event_fd_ >= 0 && ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, event_fd_, &ev) == 0;
    if (!ok2) {
        *error = std::string("cannot wait for connections: ") + std::strerror(errno);
        return -1;
    }
    const size_t threads = settings_.page_workers + settings_.logon_workers;
    max_conns_ = connection_room(threads);
    page_lane_ = std::make_unique<WorkLane>(settings_.page_workers, LaneBounds{settings_.max_queued});
    // One client address may fill an eighth of the others' queue, one
    // account's known devices a sixty-fourth of theirs; a logon the lane
    // cannot start within logon_wait is refused at once.
    LaneBounds logon;
    logon.max_queued = settings_.max_queued;
    // With the default max_queued of 1024, flow_share is 128 and first_share is 16; tiny queues
    // still get a share of 1.
    logon.flow_share = std::max<size_t>(1, settings_.max_queued / 8);
    logon.first_share = std::max<size_t>(1, settings_.max_queued / 64);
    logon.longest_wait = settings_.logon_wait;
    logon_lane_threads_ = std::make_unique<WorkLane>(settings_.logon_workers, logon);
    return bound;
}

void HttpServer::stop() {
    // Setting the flag alone would not interrupt a blocked epoll_wait; the eventfd write makes the
    // loop wake and re-check it.
    stopping_ = true;
    const uint64_t one = 1;
    if (event_fd_ >= 0) {
        [[maybe_unused]] const auto n = ::write(event_fd_, &one, sizeof one);
    }
}

bool HttpServer::run() {
    if (epoll_fd_ < 0) return false;
    std::vector<epoll_event> events(256);
    Clock::time_point next_sweep = Clock::now() + kSweepEvery;
    while (!stopping_) {
        // The wait ends no later than the next sweep. The remainder is rounded up to whole
        // milliseconds and clamped at 0 when the sweep is already due.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_sweep - Clock::now());
        const int n = ::epoll_wait(epoll_fd_, events.data(), static_cast<int>(events.size()),
                                   static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (n < 0 && errno != EINTR) return false;
        for (int i = 0; i < n; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == kListenerId) {
                accept_all();
            } else if (id == kWakeId) {
                uint64_t count = 0;
                // Drains the eventfd counter so it stops reporting readable; one wake-up covers
                // any number of posts.
                [[maybe_unused]] auto r = ::read(event_fd_, &count, sizeof count);
                apply_done();
            } else if (auto it = conns_.find(id); it != conns_.end() && !it->second->dead) {
                on_event(*it->second, events[i].events);
            }
        }
        if (Clock::now() >= next_sweep) {
            sweep();
            next_sweep = Clock::now() + kSweepEvery;
        }
        // Erasure waits until here so that no Conn is destroyed while the event batch or sweep
        // still holds references to it.
        reap();
    }
    return true;
}

void HttpServer::accept_all() {
    for (;;) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // The listener is kept registered but with no events, so pending connections do not
            // wake the level-triggered loop again and again; sweep re-arms it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: stop listening until the next sweep.
                epoll_event ev{};
                ev.data.u64 = kListenerId;
                ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &ev);
                listener_paused_ = true;
            }
            return;
        }
        // Past max_conns_, a connection is closed at once without any answer.
        if (conns_.size() >= max_conns_) {
            ::close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto owned = std::make_unique<Conn>(settings_.limits);
        Conn& c = *owned;
        c.id = next_id_++;
        c.fd = fd;
        c.address = address_text(ss);
        c.deadline = Clock::now() + settings_.request_time;
        epoll_event ev{};
        ev.events = c.interest = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = c.id;
        if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            ::close(fd);
            continue;
        }
        conns_.emplace(c.id, std::move(owned));
        // operator[] creates a zero entry for a new address. If the limit is 0 or below, the entry
        // is removed again so that refused addresses leave nothing behind.
        int& held = per_address_[c.address];
        if (held >= settings_.per_address) {
            if (held == 0) per_address_.erase(c.address);
            // The connection is already in conns_, so the 503 goes out through the normal writing
            // path and then lingers or closes.
            answer(c, plain_answer(503, "Too many connections from your address."), false, false);
            continue;
        }
        ++held;
        c.counted = true;
    }
}

void HttpServer::on_event(Conn& c, uint32_t events) {
    // While a worker owns the socket it is not closed here. An error or hang-up only deregisters
    // it and marks hung_up, and deliver closes it when the answer returns.
    if (c.phase == Conn::Phase::working) {
        // The worker may be writing to the socket: it stays open until the
        // answer comes back, but is no longer watched.
        if (events & (EPOLLERR | EPOLLHUP)) {
            ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, c.fd, nullptr);
            c.hung_up = true;
        }
        return;
    }
    if (events & EPOLLERR) return close_conn(c);
    // Pending output is flushed first; flush can close the connection, hence the dead check after
    // it.
    if (events & EPOLLOUT) flush(c);
    if (c.dead) return;
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
        if (c.phase == Conn::Phase::writing) {
            // Input is not watched now; a hang-up means nobody takes the answer.
            if (events & EPOLLHUP) close_conn(c);
            return;
        }
        read_from(c);
    }
}

void HttpServer::read_from(Conn& c) {
    char buf[64 * 1024];
    size_t total = 0;
    bool eof = false;
    while (total < kReadBurst) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            total += static_cast<size_t>(n);
            // While lingering, input is read only to drain it and is never kept.
            if (c.phase != Conn::Phase::lingering) c.in.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            eof = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return close_conn(c);
    }
    if (c.phase == Conn::Phase::lingering) {
        if (eof) close_conn(c);
        return;
    }
    if (eof) c.peer_done = true;
    // New bytes on an idle kept-alive connection start a new request and its request_time clock.
    if (c.phase == Conn::Phase::idle && !c.in.empty()) {
        c.phase = Conn::Phase::reading;
        c.deadline = Clock::now() + settings_.request_time;
    }
    if (c.phase == Conn::Phase::reading) process_input(c);
    if (c.dead || !eof) return;
    // An EOF in the middle of a request lets the reader decide: a cut-short request is refused
    // with its status, anything else simply closes.
    if (c.phase == Conn::Phase::reading) {
        c.reader.end_of_input();
        if (c.reader.step() == RequestReader::Step::refused)
            return refuse(c, c.reader.refusal(), c.reader.why());
        return close_conn(c);
    }
    // While writing, EOF only sets peer_done, so the answer is still sent and finish_answer closes
    // afterwards.
    if (c.phase == Conn::Phase::idle) close_conn(c);
}

void HttpServer::process_input(Conn& c) {
    // feed consumes only up to the end of the current request, so pipelined bytes after it stay in
    // c.in.
    const size_t used = c.reader.feed(c.in);
    c.in.erase(0, used);
    // The 100 Continue goes out before any answer, ahead of the client sending the body.
    if (c.reader.take_continue()) {
        c.out += kContinue;
        flush(c);
        if (c.dead) return;
    }
    switch (c.reader.step()) {
        case RequestReader::Step::more: return;
        case RequestReader::Step::refused: return refuse(c, c.reader.refusal(), c.reader.why());
        case RequestReader::Step::complete: return dispatch(c);
    }
}

void HttpServer::dispatch(Conn& c) {
    HttpRequest req = c.reader.take();
    req.remote_addr = c.address;
    // A client that already closed its side cannot send another request, so the connection is not
    // kept alive.
    const bool keep_alive = req.keep_alive && !c.peer_done;
    const bool head_only = req.method == "HEAD";
    // A ticket from logon_lane_ selects the logon lane and is passed on to push; without one the
    // request goes to the page lane.
    const std::optional<LaneTicket> ticket = logon_lane_ ? logon_lane_(req) : std::nullopt;
    WorkLane& lane = ticket ? *logon_lane_threads_ : *page_lane_;
    c.phase = Conn::Phase::working;
    // Phase working drops input interest, so no further reads happen until the answer is
    // delivered.
    update_interest(c);
    // The worker writes its answer itself when nothing else waits to go out,
    // so that it reaches the client without waiting for this thread.
    const int fd = c.out.empty() ? c.fd : -1;
    // Copied before req moves into the task, for the busy log if the push fails.
    const std::string method = req.method, path = req.path;
    const int gzip_level = settings_.gzip_level;
    const bool logon = ticket.has_value();
    if (logon) req.check_by = Clock::now() + settings_.logon_wait;
    // A client that closed its side with the request itself still reads the answer.
    const int sock = c.peer_done ? -1 : c.fd;
    req.socket = sock;
    const bool queued = lane.push([this, id = c.id, fd, sock, req = std::move(req), keep_alive, head_only,
                                   logon, gzip_level] {
        // A worker keeps its answer's memory for the next request: pages are
        // built into the same buffers every time instead of fresh ones.
        thread_local HttpResponse res;
        thread_local std::string head;
        res.reset();
        // A gone browser gets no answer at all; the empty Done only returns the connection to the
        // loop, where deliver sees hung_up or writes nothing.
        if (logon && sock >= 0 && peer_gone(sock)) {
            WorkLane::not_paced();
            log_refusal(req.remote_addr, &req, "the browser left before its logon was checked");
            Done gone;
            gone.id = id;
            return post(std::move(gone));
        }
        try {
            if (logon && Clock::now() > req.check_by) {
                WorkLane::not_paced();
                log_refusal(req.remote_addr, &req, "busy: the logon waited too long to be checked");
                res = plain_answer(503, sentence_of(503));
                res.set_header("Retry-After", "1");
            } else {
                handler_(req, res);
            }
        } catch (const std::exception& e) {
            log_refusal(req.remote_addr, &req, std::string("the page failed: ") + e.what());
            res = plain_answer(500, "The page cannot be shown.");
        } catch (...) {
            log_refusal(req.remote_addr, &req, "the page failed");
            res = plain_answer(500, "The page cannot be shown.");
        }
        compress_answer(res, req.header("Accept-Encoding"), gzip_level);
        head.clear();
        append_head(head, res, keep_alive);
        const std::string_view body = head_only ? std::string_view() : std::string_view(res.body);
        // Example: head 200, body 5000, sent 150 leaves the last 50 head bytes plus the whole
        // body; sent 1200 leaves only the body from its byte 1000.
        const size_t sent = fd >= 0 ? send_now(fd, head, body) : 0;
        // Only what the socket did not take is copied, for the reading thread.
        std::string rest;
        if (sent < head.size()) rest.append(head, sent);
        const size_t body_sent = sent > head.size() ? sent - head.size() : 0;
        rest.append(body.substr(body_sent));
        post(Done{id, std::move(rest), !keep_alive});
        // The body buffer is released only when it grew past kKeptAnswerBytes; smaller capacity is
        // kept for reuse.
        if (res.body.capacity() > kKeptAnswerBytes) std::string().swap(res.body);
    }, ticket.value_or(LaneTicket{}));
    // A refused push runs no task, so the connection is answered here on the loop thread.
    if (queued) return;
    HttpRequest shown;
    shown.method = method;
    shown.path = path;
    log_refusal(c.address, &shown, logon ? "busy: the logon lane is full or cannot check it in time"
                                         : "busy: the lane's queue is full");
    HttpResponse busy = plain_answer(503, sentence_of(503));
    busy.set_header("Retry-After", "1");
    // Closing keeps a client's pipelined requests from being refused one by
    // one here.
    answer(c, busy, false, head_only);
}

void HttpServer::answer(Conn& c, const HttpResponse& res, bool keep_alive, bool head_only) {
    c.out += serialize(res, head_only, keep_alive);
    c.close_after = !keep_alive;
    c.phase = Conn::Phase::writing;
    c.deadline = Clock::now() + settings_.request_time;
    flush(c);
}

void HttpServer::refuse(Conn& c, int status, const std::string& why) {
    // Takes whatever the reader parsed, so the log can name the method and path when they were
    // read.
    HttpRequest seen = c.reader.take();
    log_refusal(c.address, &seen, why);
    HttpResponse res = plain_answer(status, sentence_of(status));
    if (status == 405) res.set_header("Allow", "GET, HEAD, POST");
    answer(c, res, false, false);
}

void HttpServer::flush(Conn& c) {
    // The loop runs until all of out is sent, would-block registers EPOLLOUT, or an error closes
    // the connection.
    while (c.out_done < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.out_done, c.out.size() - c.out_done, MSG_NOSIGNAL);
        if (n > 0) {
            c.out_done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return update_interest(c);
        return close_conn(c);
    }
    c.out.clear();
    c.out_done = 0;
    // Only a finished answer ends the writing phase; a flushed 100 Continue just updates interest.
    if (c.phase == Conn::Phase::writing) return finish_answer(c);
    update_interest(c);
}

void HttpServer::finish_answer(Conn& c) {
    if (c.close_after) return linger(c);
    // Resets the reader before the next request is parsed.
    c.reader.next();
    // Pipelined bytes already read would raise no new epoll event, so they are parsed at once.
    if (!c.in.empty()) {
        c.phase = Conn::Phase::reading;
        c.deadline = Clock::now() + settings_.request_time;
        process_input(c);
    } else if (c.peer_done) {
        return close_conn(c);
    } else {
        c.phase = Conn::Phase::idle;
        c.deadline = Clock::now() + settings_.keep_alive;
    }
    if (!c.dead) update_interest(c);
}

void HttpServer::linger(Conn& c) {
    ::shutdown(c.fd, SHUT_WR);
    // If the client also closed its side, nothing is left to drain.
    if (c.peer_done) return close_conn(c);
    c.phase = Conn::Phase::lingering;
    c.in.clear();
    c.deadline = Clock::now() + kLinger;
    update_interest(c);
}

void HttpServer::close_conn(Conn& c) {
    // Repeat calls do nothing, so every path may call close_conn without checking first.
    if (c.dead) return;
    c.dead = true;
    ::close(c.fd);
    c.fd = -1;
    if (c.counted) {
        auto it = per_address_.find(c.address);
        // The entry goes once its count reaches zero, so per_address_ holds only addresses with
        // open counted connections.
        if (it != per_address_.end() && --it->second <= 0) per_address_.erase(it);
    }
    dead_.push_back(c.id);
}

void HttpServer::update_interest(Conn& c) {
    if (c.dead) return;
    uint32_t want = 0;
    // Working and writing phases leave input unwatched; input waits in the kernel until the answer
    // is done.
    if (c.phase == Conn::Phase::reading || c.phase == Conn::Phase::idle || c.phase == Conn::Phase::lingering)
        want |= EPOLLIN | EPOLLRDHUP;
    if (c.out_done < c.out.size()) want |= EPOLLOUT;
    if (want == c.interest) return;
    epoll_event ev{};
    ev.events = want;
    ev.data.u64 = c.id;
    // A failed modification closes the connection rather than leaving it unwatched.
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, c.fd, &ev) != 0) return close_conn(c);
    c.interest = want;
}

// Called from worker threads. The lock guards done_, and the eventfd write wakes the loop to apply
// it.
void HttpServer::post(Done done) {
    {
        std::lock_guard lock(done_mutex_);
        done_.push_back(std::move(done));
    }
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(event_fd_, &one, sizeof one);
}

void HttpServer::apply_done() {
    std::vector<Done> done;
    {
        std::lock_guard lock(done_mutex_);
        // Swapping empties done_ under the lock and delivers outside it, so workers are not
        // blocked during sends.
        done.swap(done_);
    }
    for (Done& d : done) deliver(d);
}

void HttpServer::deliver(Done& d) {
    auto it = conns_.find(d.id);
    // A Done for a connection closed, reaped or no longer working is dropped.
    if (it == conns_.end() || it->second->dead || it->second->phase != Conn::Phase::working) return;
    Conn& c = *it->second;
    if (c.hung_up) return close_conn(c);
    c.out += d.bytes;
    c.close_after = d.close;
    c.phase = Conn::Phase::writing;
    c.deadline = Clock::now() + settings_.request_time;
    flush(c);
}

void HttpServer::sweep() {
    const Clock::time_point now = Clock::now();
    for (auto& [id, owned] : conns_) {
        Conn& c = *owned;
        // A working connection has no deadline here; it waits for its Done.
        if (c.dead || c.phase == Conn::Phase::working || now < c.deadline) continue;
        // A started request that ran out of time gets an answer: 400 when the body fell short, 408
        // when the head was incomplete. Any other expiry just closes.
        if (c.phase == Conn::Phase::reading && c.reader.started()) {
            const bool body = c.reader.in_body();
            refuse(c, body ? 400 : 408, body ? "body shorter than declared when the time ran out"
                                             : "request head not complete in time");
            // The refusal itself gets only the linger's time to be taken.
            if (!c.dead && c.phase == Conn::Phase::writing) c.deadline = now + kLinger;
        } else {
            close_conn(c);
        }
    }
    // Re-arms a listener paused for lack of descriptors; if that fails it stays paused until the
    // next sweep.
    if (listener_paused_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenerId;
        if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &ev) == 0) listener_paused_ = false;
    }
}

void HttpServer::reap() {
    // Destroys each Conn marked by close_conn since the last turn; each id appears once, as
    // close_conn pushes only on its first call.
    for (uint64_t id : dead_) conns_.erase(id);
    dead_.clear();
}

}  // namespace host
