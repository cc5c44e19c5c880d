/*
 * Keeps the registration file as tab-separated text with one six-field entry per line.
 * read_registry loads the whole file into memory, up to 16 MiB, and keeps only lines that split
 * into exactly six non-empty fields, skipping blank lines and lines starting with '#'.
 * update_registry first checks the new entries and takes an exclusive flock on "<path>.lock".
 * Under that lock it rereads the file, copies the entries that pass the removal filter and appends
 * the new ones. It writes the result to a per-process temporary file, fsyncs it and renames it
 * over the path.
 */
#include "platform/automation/regfile.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#ifndef HD_REGISTRY_DEFAULT
#define HD_REGISTRY_DEFAULT "/usr/local/etc/helpdesk/registry.tsv"
#endif

namespace platform::automation {

namespace {

// Written as the first line of every rewrite; it starts with '#', so read_registry skips it on the
// next read.
constexpr std::string_view kHeader =
    "# Component registrations: progid, library, class, CLSID, IID, LIBID (tab-separated)\n";
// Upper bound on the bytes read_registry will load; a larger file makes it fail instead of growing
// the buffer further.
constexpr size_t kMaxFile = 16 * 1024 * 1024;

bool ieq(std::string_view a, std::string_view b) { return text::iequals(a, b); }

// Splits on every tab, so "a\tb\tc\td\te\tf" gives six fields, while five fields followed by a
// trailing tab give an empty sixth field and are rejected below.
bool parse_line(std::string_view line, RegEntry& e) {
    std::string_view f[6];
    size_t n = 0, start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // Checked before storing, so a seventh field returns false instead of writing past the end
        // of f.
        if (n == 6) return false;
        f[n++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (n != 6) return false;
    for (auto& s : f)
        if (s.empty()) return false;
    e = RegEntry{std::string(f[0]), std::string(f[1]), std::string(f[2]),
                 std::string(f[3]), std::string(f[4]), std::string(f[5])};
    return true;
}

// Each field must be non-empty and free of tab, CR and LF, because any of these would split or
// shorten the line when read_registry parses it back.
bool clean(const RegEntry& e) {
    for (const std::string* s : {&e.progid, &e.library, &e.class_name, &e.clsid, &e.iid, &e.libid})
        if (s->empty() || s->find_first_of("\t\r\n") != std::string::npos) return false;
    return true;
}

std::string sys_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Holds an exclusive lock on "<path>.lock" for the writer's lifetime.
class FileLock {
public:
    // Opens or creates the lock file and blocks in flock until the exclusive lock is granted; if
    // either step fails fd_ stays -1 and ok() reports false. Closing the descriptor in the
    // destructor releases the lock.
    explicit FileLock(const std::string& path) {
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// write may accept fewer bytes than asked, so the loop advances past what was written and retries
// on EINTR; any other error returns false.
bool write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::string default_registry_file() {
    const char* env = std::getenv("HD_REGISTRY_FILE");
    if (env && *env) return env;
    return HD_REGISTRY_DEFAULT;
}

bool read_registry(const std::string& path, std::vector<RegEntry>& out, std::string* error,
                   bool missing_ok) {
    // out is emptied first, so a failed read or a tolerated missing file leaves it empty.
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing_ok && errno == ENOENT) return true;
        if (error) *error = sys_error("cannot read the registration file", path);
        return false;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // The size test runs before appending, so data stays within kMaxFile; a zero-byte read
        // passes it and ends the loop below.
        if (n < 0 || data.size() + static_cast<size_t>(n) > kMaxFile) {
            if (error)
                *error = n < 0 ? sys_error("cannot read the registration file", path)
                               : "the registration file " + path + " is too large";
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    std::string_view rest(data);
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // A last line without a trailing newline is still parsed.
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        // Drops one trailing CR so lines with CRLF endings parse.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        RegEntry e;
        if (parse_line(line, e)) out.push_back(std::move(e));
    }
    return true;
}

bool update_registry(const std::string& path, const std::vector<std::string>& remove,
                     const std::string& only_library, const std::vector<RegEntry>& add,
                     std::string* error) {
    for (const auto& e : add) {
        if (!clean(e)) {
            if (error) *error = "a registration field is empty or holds a tab or line break";
            return false;
        }
    }
    // The lock spans the read, the rewrite and the rename, so two updaters cannot both start from
    // the same old contents and lose one another's changes.
    FileLock lock(path);
    if (!lock.ok()) {
        if (error) *error = sys_error("cannot lock the registration file", path);
        return false;
    }
    std::vector<RegEntry> entries;
    // A missing file counts as empty, so the first registration creates it; on a read failure
    // error already holds the reason.
    if (!read_registry(path, entries, error, true)) return false;
    std::ostringstream text;
    text << kHeader;
    for (const auto& e : entries) {
        bool drop = false;
        // An entry is dropped when any name in remove matches its progid in any case and, when
        // only_library is set, its library matches exactly.
        for (const auto& r : remove) drop = drop || ieq(r, e.progid);
        drop = drop && (only_library.empty() || only_library == e.library);
        if (!drop)
            text << e.progid << '\t' << e.library << '\t' << e.class_name << '\t' << e.clsid << '\t'
                 << e.iid << '\t' << e.libid << '\n';
    }
    for (const auto& e : add)
        text << e.progid << '\t' << e.library << '\t' << e.class_name << '\t' << e.clsid << '\t'
             << e.iid << '\t' << e.libid << '\n';
    // The temporary file sits next to path and carries the process id, so rename replaces the path
    // within the same directory.
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = sys_error("cannot write", tmp);
        return false;
    }
    // fsync runs before rename so the new contents reach disk before the name points at them;
    // close runs even after a failed write.
    bool ok = write_all(fd, text.str()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // On any failure the temporary file is removed and the original file is left as it was.
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error) *error = sys_error("cannot write the registration file", path);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform::automation
