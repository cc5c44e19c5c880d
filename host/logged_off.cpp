#include "host/logged_off.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>

#include "platform/install_secret.h"

namespace host {

namespace {

std::string hex(std::string_view bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.pop_back();
    return out;
}

std::optional<std::string> unhex(std::string_view text) {
    std::string out(text.size() / 2, '\0');
    size_t n = 0;
    if (text.size() % 2 != 0 ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                       &n, nullptr) != 0 ||
        n != out.size())
        return std::nullopt;
    return out;
}

template <class T>
bool number(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The words of a line split at blanks ("" for blanks in a row).
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    while (true) {
        const size_t blank = line.find(' ');
        out.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos) return out;
        line.remove_prefix(blank + 1);
    }
}

// Writes text to path as a whole: a new file renamed over the old one.
bool write_whole(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    // A file of that name left over keeps its own mode: a new one is made.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

LoggedOff::LoggedOff(size_t bound, std::string file) : bound_(bound), file_(std::move(file)) {}

// Lines "expires conn_id nonce token", the nonce and the token in hex.
bool LoggedOff::load(int64_t now) {
    if (file_.empty()) return true;
    std::ifstream in(file_);
    struct stat st {};
    if (!in) return ::stat(file_.c_str(), &st) != 0 && errno == ENOENT;
    std::lock_guard lock(mutex_);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string_view> w = words(line);
        Entry e;
        if (w.size() != 4 || !number(w[0], e.expires) || !number(w[1], e.conn_id) || e.expires <= now) continue;
        const std::optional<std::string> nonce = unhex(w[2]);
        std::optional<std::string> token = unhex(w[3]);
        if (!nonce || !token || nonce->empty()) continue;
        e.token = std::move(*token);
        drop_locked(*nonce);
        by_expiry_.emplace(e.expires, *nonce);
        until_.emplace(*nonce, std::move(e));
    }
    return !in.bad();
}

void LoggedOff::drop_locked(const std::string& nonce) {
    if (const auto it = until_.find(nonce); it != until_.end()) {
        by_expiry_.erase({it->second.expires, nonce});
        until_.erase(it);
    }
}

bool LoggedOff::save_locked() const {
    if (file_.empty()) return true;
    std::string text;
    for (const auto& [nonce, e] : until_)
        text += std::to_string(e.expires) + " " + std::to_string(e.conn_id) + " " + hex(nonce) + " " + hex(e.token) +
                "\n";
    return write_whole(file_, text);
}

LoggedOff::Added LoggedOff::add(const std::string& nonce, int64_t expires, int64_t now, int32_t conn_id,
                                std::string token) {
    std::lock_guard lock(mutex_);
    drop_locked(nonce);
    Added added;
    if (until_.size() >= bound_) {
        while (!by_expiry_.empty() && by_expiry_.begin()->first <= now) {
            until_.erase(by_expiry_.begin()->second);
            by_expiry_.erase(by_expiry_.begin());
        }
        if (until_.size() >= bound_) {
            until_.erase(by_expiry_.begin()->second);
            by_expiry_.erase(by_expiry_.begin());
            added.kept_all = false;
        }
    }
    until_.emplace(nonce, Entry{expires, conn_id, std::move(token)});
    by_expiry_.emplace(expires, nonce);
    added.saved = save_locked();
    return added;
}

bool LoggedOff::has(std::string_view nonce, int64_t now) const {
    std::lock_guard lock(mutex_);
    const auto it = until_.find(nonce);
    return it != until_.end() && it->second.expires > now;
}

std::vector<OwedEnd> LoggedOff::owed() const {
    std::lock_guard lock(mutex_);
    std::vector<OwedEnd> out;
    out.reserve(until_.size());
    for (const auto& [expires, nonce] : by_expiry_) {
        const Entry& e = until_.find(nonce)->second;
        out.push_back({nonce, e.conn_id, e.token});
    }
    return out;
}

bool LoggedOff::recorded(std::string_view nonce) {
    std::lock_guard lock(mutex_);
    const auto it = until_.find(nonce);
    if (it == until_.end()) return true;
    drop_locked(it->first);
    return save_locked();
}

size_t LoggedOff::size() const {
    std::lock_guard lock(mutex_);
    return until_.size();
}

std::string logged_off_file(std::string_view address, int port) {
    const std::string key = platform::secret::key_file_path();
    const size_t slash = key.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : key.substr(0, slash + 1);
    return dir + "hdhost-logged-off-" + std::string(address) + "-" + std::to_string(port);
}

}  // namespace host
