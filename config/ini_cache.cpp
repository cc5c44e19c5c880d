#include "config/ini_cache.h"

#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <unordered_map>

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

struct Entry {
    Stamp stamp;
    std::string text;
};

// Paths come from the install's settings: few, but bounded all the same.
constexpr std::size_t kMaxFiles = 32;
// File times tick coarsely, so a write in the same tick as a read could keep
// the stamp; a file changed this recently is always read from disk.
constexpr time_t kSettleSeconds = 2;

struct Cache {
    std::mutex mu;
    std::unordered_map<std::string, Entry> files;
};

Cache& cache() {
    static Cache* c = new Cache;  // never destroyed: used until exit
    return *c;
}

}  // namespace

std::optional<std::string> cached_ini_value(const std::string& path, std::string_view section,
                                            std::string_view key) {
    return cached_ini_value(path, section, key, std::time(nullptr));
}

std::optional<std::string> cached_ini_value(const std::string& path, std::string_view section,
                                            std::string_view key, time_t now) {
    // A missing file or one that is not a regular file reads as nothing, as
    // platform::ini::read_file has it (installs often have no language.ini).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const Stamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    const time_t newest = st.st_mtim.tv_sec > st.st_ctim.tv_sec ? st.st_mtim.tv_sec : st.st_ctim.tv_sec;
    const bool settled = newest + kSettleSeconds < now;

    Cache& c = cache();
    if (settled) {
        std::lock_guard<std::mutex> lock(c.mu);
        if (auto it = c.files.find(path); it != c.files.end() && same(it->second.stamp, stamp))
            return platform::ini::find_value(it->second.text, section, key);
    }
    std::optional<std::string> text = platform::ini::read_file(path);
    if (!text) return std::nullopt;
    std::optional<std::string> value = platform::ini::find_value(*text, section, key);
    // The text is kept under the stamp taken before the read: if the file
    // changed in between, the next call sees another stamp and reads again.
    if (settled) {
        std::lock_guard<std::mutex> lock(c.mu);
        if (c.files.size() >= kMaxFiles && !c.files.count(path)) c.files.clear();
        c.files[path] = Entry{stamp, std::move(*text)};
    }
    return value;
}

}  // namespace config
