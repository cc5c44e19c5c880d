// Sessions logged off on this host whose log-off the database could not
// record (a full disk, a read-only or unreachable database): their
// connection rows are still there, so the components would take their
// cookies. The host refuses them itself until the cookies expire anyway,
// owes the database their ends (written once it takes them), and keeps the
// list in a file, so that a restart does not bring them back to life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// A session whose end the database still owes: its connection row.
struct OwedEnd {
    std::string nonce;
    int32_t conn_id = 0;
    std::string token;
};

class LoggedOff {
public:
    // At most bound sessions are kept (bound > 0); file: where the list is
    // kept ("" keeps it in memory only).
    explicit LoggedOff(size_t bound = 65536, std::string file = "");

    // Reads the kept list, dropping what has expired by now; a missing file
    // is an empty list. False when the file cannot be read.
    bool load(int64_t now);

    // Refuses the session of nonce until expires (seconds since the epoch)
    // and owes its end (the connection row conn_id holding token). When
    // bound sessions are kept already the expired ones go first; when none
    // has expired, the one nearest its expiry goes, and kept_all is false.
    // Thread-safe, as are the others.
    struct Added {
        bool kept_all = true;
        bool saved = true;  // the file holds the list (or there is none)
    };
    Added add(const std::string& nonce, int64_t expires, int64_t now, int32_t conn_id = 0, std::string token = "");
    // True while the session of nonce is refused.
    bool has(std::string_view nonce, int64_t now) const;
    // The ends still owed, oldest expiry first.
    std::vector<OwedEnd> owed() const;
    // The database took the end of nonce's session: the row is gone, and
    // the pages refuse the cookie themselves. False when the file could not
    // be written.
    bool recorded(std::string_view nonce);
    size_t size() const;

private:
    struct Entry {
        int64_t expires = 0;
        int32_t conn_id = 0;
        std::string token;
    };
    void drop_locked(const std::string& nonce);
    bool save_locked() const;

    const size_t bound_;
    const std::string file_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> until_;
    std::set<std::pair<int64_t, std::string>> by_expiry_;
};

// The file the host keeps its logged-off sessions in: beside the install's
// key file, named for the address and port it listens on, so that hosts
// sharing an install folder keep lists of their own.
std::string logged_off_file(std::string_view address, int port);

}  // namespace host
