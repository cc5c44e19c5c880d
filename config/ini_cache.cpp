#include "config/ini_cache.h"

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/call_scope.h"
#include "platform/ini.h"

namespace config {

namespace {

// What identifies one version of a file's contents.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
};

bool same(const Stamp& a, const Stamp& b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
           a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec;
}

// A file's values, indexed once per version of the file: a page reads
// hundreds of values and a scan of the text for each was most of its cost.
using Text = std::shared_ptr<const platform::ini::Values>;

struct Entry {
    Stamp stamp;
    Text text;
};

// Paths come from the install's settings: few, but bounded all the same.
constexpr std::size_t kMaxFiles = 32;
// File times tick coarsely, so a write in the same tick as a read could keep
// the stamp; a file changed this recently is always read from disk.
constexpr time_t kSettleSeconds = 2;

// What one thread's running outer call has already seen of each file (a
// null text: no readable file): one page reads dozens of values from the
// same few files, and each would otherwise cost a stat. Kept here rather
// than thread-local: the libraries holding this code are unloaded at run
// time, and thread-local objects with destructors tie them down.
struct Seen {
    uint64_t call = 0;
    std::unordered_map<std::string, Text> files;
};

// Threads are few (the host's workers); a table grown past this is dropped.
constexpr std::size_t kMaxThreads = 1024;

struct Cache {
    std::mutex mu;
    std::unordered_map<std::string, Entry> files;
    std::unordered_map<std::thread::id, Seen> seen;
};

Cache& cache() {
    static Cache* c = new Cache;  // never destroyed: used until exit
    return *c;
}

// The file's text as it is on disk now (null when it cannot be read),
// through the process cache.
Text current_text(const std::string& path, time_t now) {
    // A missing file or one that is not a regular file reads as nothing, as
    // platform::ini::read_file has it (installs often have no language.ini).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const Stamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    const time_t newest = st.st_mtim.tv_sec > st.st_ctim.tv_sec ? st.st_mtim.tv_sec : st.st_ctim.tv_sec;
    const bool settled = newest + kSettleSeconds < now;

    Cache& c = cache();
    if (settled) {
        std::lock_guard<std::mutex> lock(c.mu);
        if (auto it = c.files.find(path); it != c.files.end() && same(it->second.stamp, stamp)) return it->second.text;
    }
    std::optional<std::string> read = platform::ini::read_file(path);
    if (!read) return nullptr;
    Text text = std::make_shared<const platform::ini::Values>(*read);
    // The text is kept under the stamp taken before the read: if the file
    // changed in between, the next call sees another stamp and reads again.
    if (settled) {
        std::lock_guard<std::mutex> lock(c.mu);
        if (c.files.size() >= kMaxFiles && !c.files.count(path)) c.files.clear();
        c.files[path] = Entry{stamp, text};
    }
    return text;
}

}  // namespace

std::optional<std::string> cached_ini_value(const std::string& path, std::string_view section,
                                            std::string_view key) {
    return cached_ini_value(path, section, key, std::time(nullptr));
}

std::optional<std::string> cached_ini_value(const std::string& path, std::string_view section,
                                            std::string_view key, time_t now) {
    const uint64_t call = platform::outer_call_serial();
    Text text;
    if (call == 0) {
        text = current_text(path, now);
    } else {
        Cache& c = cache();
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(c.mu);
            if (c.seen.size() >= kMaxThreads && !c.seen.count(std::this_thread::get_id())) c.seen.clear();
            Seen& seen = c.seen[std::this_thread::get_id()];
            if (seen.call != call) {
                seen.files.clear();
                seen.call = call;
            }
            if (auto it = seen.files.find(path); it != seen.files.end()) {
                text = it->second;
                found = true;
            }
        }
        if (!found) {
            text = current_text(path, now);
            std::lock_guard<std::mutex> lock(c.mu);
            Seen& seen = c.seen[std::this_thread::get_id()];
            if (seen.call == call && seen.files.size() < kMaxFiles) seen.files.emplace(path, text);
        }
    }
    if (!text) return std::nullopt;
    return text->find(section, key);
}

void forget_ini_file(const std::string& path) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mu);
    if (auto it = c.seen.find(std::this_thread::get_id()); it != c.seen.end()) it->second.files.erase(path);
}

}  // namespace config
