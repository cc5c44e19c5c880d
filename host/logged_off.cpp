#include "host/logged_off.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "host/logged_off_lines.h"
#include "platform/install_secret.h"

namespace host {

namespace {

// Lines that fail their check told one by one; beyond, one line tells how
// many more (a file of random bytes is not told line by line).
constexpr size_t kBadLinesTold = 10;
// Dead lines the file may hold before it is written anew, and always while
// they are no more than the live ones: each change costs a bounded share of
// a rewrite.
constexpr size_t kDeadLinesKept = 64;

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The whole of a file; nullopt when it cannot be read (errno says why).
std::optional<std::string> read_all(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return std::nullopt;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// Syncs the folder of path, so that a rename in it outlives a crash.
bool sync_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Calls f with each line of text (without its line feed) and its number
// from 1; last_whole is false when the last line has no line feed.
template <class F>
void each_line(std::string_view text, F f, bool& last_whole) {
    last_whole = true;
    for (size_t number = 1; !text.empty(); ++number) {
        const size_t feed = text.find('\n');
        if (feed == std::string_view::npos) last_whole = false;
        f(text.substr(0, feed), number);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    }
}

// Characters of a machine's name that may stand in a file's name.
std::string file_safe(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
    return out.empty() ? "_" : out;
}

LoggedOffLine addition(const std::string& nonce, int64_t expires, int32_t conn_id, const std::string& token) {
    return {.added = true, .nonce = nonce, .expires = expires, .conn_id = conn_id, .token = token};
}

LoggedOffLine removal(const std::string& nonce) {
    LoggedOffLine c;
    c.added = false;
    c.nonce = nonce;
    return c;
}

std::string beside_key(const std::string& name) {
    const std::string key = platform::secret::key_file_path();
    const size_t slash = key.rfind('/');
    return (slash == std::string::npos ? std::string() : key.substr(0, slash + 1)) + name;
}

}  // namespace

LoggedOff::LoggedOff(size_t bound, std::string file, Log log, Sync sync)
    : bound_(bound), file_(std::move(file)), log_(std::move(log)), sync_(std::move(sync)) {
    if (!log_) log_ = [](const std::string& line) { std::fputs(("hdhost: " + line + "\n").c_str(), stderr); };
    if (!sync_) sync_ = [](int fd) { return ::fdatasync(fd); };
}

LoggedOff::~LoggedOff() {
    if (fd_ >= 0) ::close(fd_);
}

bool LoggedOff::load(int64_t now, const std::string& earlier) {
    if (file_.empty()) return true;
    const std::optional<std::string> text = read_all(file_);
    if (!text && errno != ENOENT) {
        log_("cannot read " + file_);
        return false;
    }
    bool last_whole = true;
    auto take = [&](std::string_view line, size_t number, bool ours) {
        if (line.empty()) return;
        const std::optional<LoggedOffLine> c = ours ? decode_line(line) : decode_earlier_line(line);
        if (ours) ++lines_;
        if (!c) {
            aside_.append(line).push_back('\n');
            if (++bad_lines_ <= kBadLinesTold)
                log_((ours ? file_ : earlier) + ":" + std::to_string(number) + ": the line fails its check; kept in " +
                     file_ + ".bad");
        } else if (!c->added) {
            drop_locked(c->nonce);
        } else if (c->expires > now) {
            drop_locked(c->nonce);
            keep_locked(c->nonce, Entry{c->expires, c->conn_id, c->token});
        } else {
            drop_locked(c->nonce);  // expired since: a later line of it counts no more
        }
    };
    if (text) {
        each_line(*text, [&](std::string_view line, size_t number) { take(line, number, true); }, last_whole);
    } else if (!earlier.empty()) {
        // Read once: the file exists from now on.
        if (const std::optional<std::string> old = read_all(earlier))
            each_line(*old, [&](std::string_view line, size_t number) { take(line, number, false); }, last_whole);
        last_whole = true;
    }
    if (bad_lines_ > kBadLinesTold)
        log_(std::to_string(bad_lines_ - kBadLinesTold) + " more lines fail their check; kept in " + file_ + ".bad");
    size_t let_go = 0;
    for (; until_.size() > bound_; ++let_go) drop_locked(by_expiry_.begin()->second);
    if (let_go > 0) log_(std::to_string(let_go) + " sessions nearest their expiry were let go: more than the bound");

    if (!aside_.empty()) (void)keep_aside();
    length_ = text ? text->size() : 0;
    torn_ = !last_whole;
    const bool anew = !text || bad_lines_ > 0 || !last_whole || lines_ > std::max(kDeadLinesKept, 2 * until_.size());
    if (anew && compact(false)) return true;
    if (!text) return false;
    // Appended to as it is, and written anew later.
    behind_ = anew;
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) log_("cannot open " + file_ + " to append to it");
    return fd_ >= 0;
}

bool LoggedOff::keep_aside() {
    const std::string bad = file_ + ".bad";
    const int fd = ::open(bad.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    const bool kept = fd >= 0 && write_all(fd, aside_) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (kept) aside_.clear();
    else if (!told_unwritable_)
        log_("cannot keep the lines that fail their check in " + bad + "; they stay in " + file_);
    told_unwritable_ = told_unwritable_ || !kept;
    return kept;
}

void LoggedOff::keep_locked(const std::string& nonce, Entry e) {
    by_expiry_.emplace(e.expires, nonce);
    until_.emplace(nonce, std::move(e));
}

void LoggedOff::drop_locked(const std::string& nonce) {
    if (const auto it = until_.find(nonce); it != until_.end()) {
        by_expiry_.erase({it->second.expires, nonce});
        until_.erase(it);
    }
}

bool LoggedOff::make_room_locked(int64_t now, std::string& lines) {
    auto drop_first = [&] {
        const std::string nonce = by_expiry_.begin()->second;
        drop_locked(nonce);
        lines += encode_line(removal(nonce));
    };
    while (!by_expiry_.empty() && by_expiry_.begin()->first <= now) drop_first();
    if (until_.size() < bound_) return true;
    drop_first();
    return false;
}

bool LoggedOff::append_locked(const std::string& text) {
    if (file_.empty()) return true;
    // The file being written anew replaces this one: it takes the change
    // whether or not this append goes through.
    if (compacting_) since_snapshot_ += text;
    if (fd_ < 0) {
        behind_ = true;
        return false;
    }
    // A line half written before would run into this one: it is ended first.
    const std::string out = torn_ ? "\n" + text : text;
    if (!write_all(fd_, out) || sync_(fd_) != 0) {
        // What was written of it goes again, or else the next append ends it.
        torn_ = ::ftruncate(fd_, static_cast<off_t>(length_)) != 0 || torn_;
        behind_ = true;
        return false;
    }
    torn_ = false;
    length_ += out.size();
    lines_ += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    return true;
}

LoggedOff::Added LoggedOff::add(const std::string& nonce, int64_t expires, int64_t now, int32_t conn_id,
                                std::string token) {
    std::lock_guard file_lock(file_mutex_);
    Added added;
    std::string lines;
    {
        std::lock_guard lock(mutex_);
        // The new line stands for the session from now on.
        drop_locked(nonce);
        if (until_.size() >= bound_) added.kept_all = make_room_locked(now, lines);
        keep_locked(nonce, Entry{expires, conn_id, token});
    }
    lines += encode_line(addition(nonce, expires, conn_id, token));
    added.saved = append_locked(lines);
    return added;
}

bool LoggedOff::has(std::string_view nonce, int64_t now) const {
    std::lock_guard lock(mutex_);
    const auto it = until_.find(nonce);
    return it != until_.end() && it->second.expires > now;
}

std::vector<OwedEnd> LoggedOff::owed(size_t most, const std::optional<OwedEnd>& after) const {
    std::lock_guard lock(mutex_);
    std::vector<OwedEnd> out;
    auto it = after ? by_expiry_.upper_bound({after->expires, after->nonce}) : by_expiry_.begin();
    for (; it != by_expiry_.end() && out.size() < most; ++it) {
        const Entry& e = until_.find(it->second)->second;
        out.push_back({it->second, e.expires, e.conn_id, e.token});
    }
    return out;
}

bool LoggedOff::recorded(const std::vector<std::string>& nonces) {
    std::lock_guard file_lock(file_mutex_);
    std::string lines;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& nonce : nonces) {
            if (!until_.contains(nonce)) continue;
            drop_locked(nonce);
            lines += encode_line(removal(nonce));
        }
    }
    return lines.empty() || append_locked(lines);
}

size_t LoggedOff::size() const {
    std::lock_guard lock(mutex_);
    return until_.size();
}

bool LoggedOff::compact_if_due() { return compact(true); }

bool LoggedOff::compact(bool only_if_due) {
    std::vector<std::pair<std::string, Entry>> snapshot;
    {
        std::lock_guard file_lock(file_mutex_);
        // Changes hold file_mutex_: the list can be read without mutex_.
        const size_t live = until_.size();
        const size_t dead = lines_ > live ? lines_ - live : 0;
        const bool due = behind_ || (live == 0 && lines_ > 0) || (dead > kDeadLinesKept && dead > live);
        if (file_.empty() || compacting_ || (only_if_due && !due)) return true;
        // Lines that fail their check leave the file only once kept aside.
        if (!aside_.empty() && !keep_aside()) return false;
        snapshot.assign(until_.begin(), until_.end());
        compacting_ = true;
        since_snapshot_.clear();
    }
    std::string text;
    for (const auto& [nonce, e] : snapshot)
        text += encode_line(addition(nonce, e.expires, e.conn_id, e.token));
    const std::string temp = file_ + ".new";
    // A file of that name left over keeps its own mode: a new one is made.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && write_all(fd, text) && sync_(fd) == 0;

    std::lock_guard file_lock(file_mutex_);
    compacting_ = false;
    // What was appended meanwhile goes after the snapshot.
    ok = ok && write_all(fd, since_snapshot_) && sync_(fd) == 0 && ::rename(temp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        if (!told_unwritable_) log_("cannot write " + file_ + " anew");
        told_unwritable_ = true;
        since_snapshot_.clear();
        return false;
    }
    if (!sync_folder(file_)) log_("cannot sync the folder of " + file_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    lines_ = snapshot.size() + static_cast<size_t>(std::count(since_snapshot_.begin(), since_snapshot_.end(), '\n'));
    length_ = text.size() + since_snapshot_.size();
    since_snapshot_.clear();
    behind_ = torn_ = told_unwritable_ = false;
    return true;
}

std::string logged_off_file(std::string_view machine, std::string_view address, int port) {
    return beside_key("hdhost-logged-off-" + file_safe(machine) + "-" + std::string(address) + "-" +
                      std::to_string(port));
}

std::string earlier_logged_off_file(std::string_view address, int port) {
    return beside_key("hdhost-logged-off-" + std::string(address) + "-" + std::to_string(port));
}

}  // namespace host
