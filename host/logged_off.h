// Sessions logged off on this host whose log-off the database could not
// record (a full disk, a read-only or unreachable database): their
// connection rows are still there, so the components would take their
// cookies. The host refuses them itself until the cookies expire anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace host {

class LoggedOff {
public:
    // At most bound sessions are kept (bound > 0).
    explicit LoggedOff(size_t bound = 65536) : bound_(bound) {}

    // Refuses the session of nonce until expires (seconds since the epoch).
    // When bound sessions are kept already the expired ones go first; when
    // none has expired, the one nearest its expiry goes, and the answer is
    // false. Thread-safe, as is has().
    bool add(const std::string& nonce, int64_t expires, int64_t now);
    // True while the session of nonce is refused.
    bool has(std::string_view nonce, int64_t now) const;
    size_t size() const;

private:
    const size_t bound_;
    mutable std::mutex mutex_;
    std::map<std::string, int64_t, std::less<>> until_;
    std::set<std::pair<int64_t, std::string>> by_expiry_;
};

}  // namespace host
