// Sessions logged off on this host whose log-off the database could not
// record (a full disk, a read-only or unreachable database): their
// connection rows are still there, so the components would take their
// cookies. The host refuses them itself until the cookies expire anyway,
// owes the database their ends (written in the background once it takes
// them: owed_ends.h), and keeps the list in a file, so that a restart does
// not bring them back to life.
//
// The list is answered from memory; the file only follows it. Each change
// appends a checked line (logged_off_lines.h) and syncs it before the call
// returns; the file is written anew only when it holds mostly lines of no
// use any more, by whoever calls compact_if_due (at the start, and the
// background writer), never by a request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {

// A session whose end the database still owes: its connection row.
struct OwedEnd {
    std::string nonce;
    int64_t expires = 0;
    int32_t conn_id = 0;
    std::string token;
};

class LoggedOff {
public:
    using Log = std::function<void(const std::string&)>;
    using Sync = std::function<int(int fd)>;
    // At most bound sessions are kept (bound > 0); file: where the list is
    // kept ("" keeps it in memory only); log: where the file's troubles are
    // told (default: standard error, as the host's log lines); sync: how
    // what was written to the file is synced (default fdatasync).
    explicit LoggedOff(size_t bound = 65536, std::string file = "", Log log = nullptr, Sync sync = nullptr);
    ~LoggedOff();
    LoggedOff(const LoggedOff&) = delete;
    LoggedOff& operator=(const LoggedOff&) = delete;

    // Reads the kept list, dropping what has expired by now. Lines that fail
    // their check are told once (the file's name and the line's number) and
    // copied to the file's name + ".bad"; the others still count. When the
    // file does not exist and earlier (the file of an earlier version) does,
    // that one's entries are carried over; it is read no more once the file
    // exists. Then opens the file for appending, written anew first when it
    // held bad or mostly dead lines. Before any other call; false when the
    // file cannot be read or opened (the list is then kept in memory).
    bool load(int64_t now, const std::string& earlier = "");

    // Refuses the session of nonce until expires (seconds since the epoch)
    // and owes its end (the connection row conn_id holding token). When
    // bound sessions are kept already the expired ones go first; when none
    // has expired, the one nearest its expiry goes, and kept_all is false.
    // Thread-safe, as are the others.
    struct Added {
        bool kept_all = true;
        bool saved = true;  // the file holds the change (or there is none)
    };
    Added add(const std::string& nonce, int64_t expires, int64_t now, int32_t conn_id = 0, std::string token = "");
    // True while the session of nonce is refused. Reads memory only: it
    // never waits for the file.
    bool has(std::string_view nonce, int64_t now) const;
    // At most most ends still owed, oldest expiry first, from after the
    // one given (nullopt: from the first).
    std::vector<OwedEnd> owed(size_t most = SIZE_MAX, const std::optional<OwedEnd>& after = std::nullopt) const;
    // The database took the ends of these sessions: their rows are gone,
    // and the pages refuse their cookies themselves. False when the file
    // could not be written.
    bool recorded(const std::vector<std::string>& nonces);
    bool recorded(const std::string& nonce) { return recorded(std::vector<std::string>{nonce}); }
    size_t size() const;

    // Writes the file anew (a new file synced and renamed over it, the
    // folder synced) when most of its lines are of no use any more; appends
    // go on meanwhile. False when it was due and failed (the old file stays).
    bool compact_if_due();

private:
    struct Entry {
        int64_t expires = 0;
        int32_t conn_id = 0;
        std::string token;
    };
    void keep_locked(const std::string& nonce, Entry e);
    void drop_locked(const std::string& nonce);
    // Drops what makes room for one more; the changes' lines are appended to lines.
    bool make_room_locked(int64_t now, std::string& lines);
    // Copies aside_ to the file's name + ".bad"; holds file_mutex_.
    bool keep_aside();
    // Appends text and syncs it; holds file_mutex_.
    bool append_locked(const std::string& text);
    // Writes the file anew (only_if_due: when due); false when it failed.
    bool compact(bool only_if_due);

    const size_t bound_;
    const std::string file_;
    Log log_;
    Sync sync_;
    // Taken before mutex_ by every change, and alone by whoever only reads
    // the list while no change can come (compact): never by has().
    mutable std::mutex file_mutex_;
    int fd_ = -1;
    size_t lines_ = 0;     // lines in the file
    uint64_t length_ = 0;  // bytes in the file, as far as appends are known to have written them
    bool compacting_ = false;
    bool behind_ = false;  // the file misses changes, or holds lines to drop
    bool torn_ = false;    // the file may end in a line without its line feed
    bool told_unwritable_ = false;
    std::string since_snapshot_;  // changes made while a new file is written, appended or not
    size_t bad_lines_ = 0;
    std::string aside_;  // lines that fail their check, not yet kept aside
    // The list itself, held only while memory is read or changed.
    mutable std::mutex mutex_;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> until_;
    std::set<std::pair<int64_t, std::string>> by_expiry_;
};

// The file the host keeps its logged-off sessions in: beside the install's
// key file, named for the machine and the address and port it listens on,
// so that hosts sharing an install folder keep lists of their own.
std::string logged_off_file(std::string_view machine, std::string_view address, int port);
// The file earlier versions kept, named for the address and port only.
std::string earlier_logged_off_file(std::string_view address, int port);

}  // namespace host
