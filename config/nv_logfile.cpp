// nv_logfile: one O_APPEND write per message.
#include "config/nv_logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "config/nv_inifile.h"
#include "platform/text.h"

namespace {

// Longer messages are cut (at a character boundary) and marked, so that a
// runaway text cannot fill the disk in one line.
constexpr std::size_t kMaxMessage = 16 * 1024;
constexpr std::string_view kCutMark = " [cut]";

bool starts_with_nocase(std::string_view s, std::size_t at, std::string_view word) {
    return s.size() - at >= word.size() && platform::text::iequals(s.substr(at, word.size()), word);
}

// End of a connect-string value starting at pos: a {braced} value runs to
// its "}", any other to the next delimiter.
std::size_t value_end(std::string_view s, std::size_t pos) {
    if (pos < s.size() && s[pos] == '{') {
        std::size_t close = s.find('}', pos);
        return close == std::string_view::npos ? s.size() : close + 1;
    }
    std::size_t end = s.find_first_of(";,'\" \t\r\n}", pos);
    return end == std::string_view::npos ? s.size() : end;
}

std::string mask_passwords(std::string_view msg) {
    static constexpr std::array<std::string_view, 2> kKeys = {"pwd=", "password="};
    std::string out;
    out.reserve(msg.size());
    std::size_t i = 0;
    while (i < msg.size()) {
        std::size_t key_len = 0;
        for (std::string_view k : kKeys)
            if (starts_with_nocase(msg, i, k)) key_len = k.size();
        if (key_len == 0) {
            out.push_back(msg[i++]);
            continue;
        }
        out.append(msg.substr(i, key_len));
        std::size_t end = value_end(msg, i + key_len);
        if (end > i + key_len) out.append("***");
        i = end;
    }
    return out;
}

std::string_view cut(std::string_view msg, bool& was_cut) {
    was_cut = msg.size() > kMaxMessage;
    if (!was_cut) return msg;
    std::size_t n = kMaxMessage;
    while (n > 0 && (static_cast<unsigned char>(msg[n]) & 0xC0) == 0x80) --n;
    return msg.substr(0, n);
}

void append_escaped(std::string& out, std::string_view msg) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < msg.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(msg[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < msg.size() && msg[i + 1] == '\n') ++i;
            out.append("\\n");
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            out.append("\\x");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

}  // namespace

std::string nv_logfile::of_formatline(std::string_view as_msg) {
    const std::string masked = mask_passwords(as_msg);
    bool was_cut = false;
    std::string_view kept = cut(masked, was_cut);
    std::string line;
    line.reserve(kept.size() + 16);
    append_escaped(line, kept);
    if (was_cut) line.append(kCutMark);
    line.append("\r\n");
    return line;
}

int nv_logfile::of_log(std::string_view as_msg) { return of_loglines({&as_msg, 1}); }

int nv_logfile::of_loglines(std::span<const std::string_view> as_lines) {
    // An unset folder would put the log at the file-system root, which a
    // service cannot write: the message goes to the fallback file instead.
    const std::string folder = nv_inifile::of_getinifilepath();
    const std::string path = folder.empty() ? of_getfallbacklogpath() : folder + "/Pelto.log";
    if (path.empty()) {
        ii_filenum = -1;
        return -1;
    }
    return of_loglinesto(path, as_lines);
}

int nv_logfile::of_logto(const std::string& as_path, std::string_view as_msg) {
    return of_loglinesto(as_path, {&as_msg, 1});
}

int nv_logfile::of_loglinesto(const std::string& as_path, std::span<const std::string_view> as_lines) {
    std::string text;
    for (std::string_view line : as_lines) text += of_formatline(line);
    int fd = ::open(as_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    ii_filenum = fd;
    if (fd < 0) return -1;
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    const bool closed = ::close(fd) == 0;
    if (n < 0 || static_cast<std::size_t>(n) != text.size() || !closed) return -1;
    return static_cast<int>(n);
}

std::string nv_logfile::of_getfallbacklogpath() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/helpdesk-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
    // The name is predictable: only a real folder of this user, closed to
    // others, is trusted, never a link or a folder someone else made.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return "";
    return folder + "/Pelto.log";
}

int nv_logfile::of_writeeventlog(std::string_view as_msg, int ai_msg_type) { return 1; }
