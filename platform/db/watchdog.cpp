/*
 * Keeps one process-wide list of deadlines for blocking driver calls and shuts down the socket of
 * any call that outlives its deadline. The first add() starts a detached thread, which sleeps
 * until the earliest deadline, shuts down each socket whose time has passed and marks its entry
 * fired. StatementWatch adds an entry in its constructor, asks fired() while it lives and removes
 * the entry in its destructor. by_id_ holds iterators into the deadline multimap, which stay valid
 * while other entries come and go. Every access happens under mu_. find_tcp_socket() finds the one
 * socket of this process that has the given local and peer ends.
 */
#include "platform/db/watchdog.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace platform::db {
namespace {

using Clock = std::chrono::steady_clock;

// A fired entry stays listed until its watch removes it, so remove() and fired() can still report
// that it fired.
struct Entry {
    int fd = -1;
    bool fired = false;
};

// One list and one thread per copy of the layer. Both live as long as the
// process (component libraries are never unloaded), so a driver call still
// running while the process exits never meets a destroyed lock.
class Watchdog {
public:
    static Watchdog& get() {
        // The object is created once and never deleted, so the detached thread and any late call
        // never touch a destroyed mutex.
        static Watchdog* w = new Watchdog;  // never destroyed, see above
        return *w;
    }

    // Ids start at 1, so an id of 0 in StatementWatch means the call is not watched.
    uint64_t add(int fd, Clock::time_point deadline) {
        std::lock_guard lock(mu_);
        const uint64_t id = ++last_id_;
        // Only a deadline earlier than the current earliest needs a wake-up: the thread already
        // waits until the earliest one and finds later entries on its next pass.
        const bool earliest = by_deadline_.empty() || deadline < by_deadline_.begin()->first;
        by_id_[id] = by_deadline_.emplace(deadline, Entry{fd, false});
        if (!started_) {
            started_ = true;
            // The loop in run() never ends, so the thread is detached and lasts as long as the
            // process.
            std::thread([this] { run(); }).detach();
        }
        if (earliest) wake_.notify_one();
        return id;
    }

    // Removes the watch; true when it had fired.
    bool remove(uint64_t id) {
        std::lock_guard lock(mu_);
        auto it = by_id_.find(id);
        if (it == by_id_.end()) return false;
        const bool fired = it->second->second.fired;
        // The entry is erased under the lock run() holds while it shuts sockets down, so no socket
        // is touched after remove() returns.
        by_deadline_.erase(it->second);
        by_id_.erase(it);
        return fired;
    }

    bool fired(uint64_t id) {
        std::lock_guard lock(mu_);
        auto it = by_id_.find(id);
        return it != by_id_.end() && it->second->second.fired;
    }

private:
    using Queue = std::multimap<Clock::time_point, Entry>;

    // Walks entries in deadline order. Entries already fired are passed over but remain until
    // removed. For example, with one fired entry due 1 ms ago and one due in 50 ms, the first is
    // skipped, next becomes the second's deadline and the thread sleeps until then.
    void run() {
        std::unique_lock lock(mu_);
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto& [deadline, e] : by_deadline_) {
                if (deadline > now) {
                    next = deadline;
                    break;
                }
                if (!e.fired) {
                    // The blocked call sees end-of-stream and fails; the
                    // descriptor stays the driver's to close.
                    ::shutdown(e.fd, SHUT_RDWR);
                    e.fired = true;
                }
            }
            // An empty list, or one holding only fired entries, leaves no deadline, so the thread
            // waits for add() to notify it.
            if (next == Clock::time_point::max())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, next);
        }
    }

    std::mutex mu_;
    std::condition_variable wake_;
    Queue by_deadline_;
    std::map<uint64_t, Queue::iterator> by_id_;
    uint64_t last_id_ = 0;
    bool started_ = false;
};

bool same_address(const sockaddr_storage& a, std::string_view text) {
    // Text that does not parse for the socket's family counts as a match. Sockets of any other
    // family never match.
    const std::string t(text.substr(0, text.find('/')));  // inet text may carry a mask
    if (a.ss_family == AF_INET) {
        in_addr want{};
        if (inet_pton(AF_INET, t.c_str(), &want) != 1) return true;
        return std::memcmp(&reinterpret_cast<const sockaddr_in&>(a).sin_addr, &want, sizeof want) == 0;
    }
    if (a.ss_family == AF_INET6) {
        in6_addr want{};
        if (inet_pton(AF_INET6, t.c_str(), &want) != 1) return true;
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, &want, sizeof want) == 0;
    }
    return false;
}

int port_of(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

}  // namespace

// An fd below zero or a limit that is not positive leaves id_ at 0, so the destructor and fired()
// then do nothing.
StatementWatch::StatementWatch(int fd, std::chrono::milliseconds limit) {
    if (fd < 0 || limit.count() <= 0) return;
    id_ = Watchdog::get().add(fd, Clock::now() + limit);
}

StatementWatch::~StatementWatch() {
    if (id_ != 0) Watchdog::get().remove(id_);
}

bool StatementWatch::fired() const { return id_ != 0 && Watchdog::get().fired(id_); }

// Entries whose names are not whole numbers, such as "." and "..", are skipped, and so is the
// directory's own descriptor. Descriptors that are not connected sockets fail getsockname or
// getpeername and are skipped too. If two descriptors match, the count reaches 2 and the result is
// -1 instead of one of them.
int find_tcp_socket(std::string_view local_addr, int local_port, std::string_view peer_addr, int peer_port) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1, matches = 0;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
        if (port_of(local) != local_port || port_of(peer) != peer_port) continue;
        if (!same_address(local, local_addr) || !same_address(peer, peer_addr)) continue;
        found = static_cast<int>(fd);
        ++matches;
    }
    ::closedir(dir);
    return matches == 1 ? found : -1;
}

}  // namespace platform::db
