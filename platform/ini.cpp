// INI text: one pass over the lines for reading, the same pass to find where
// a write goes. Files are read whole (they are small) and replaced by rename.
#include "platform/ini.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform::ini {
namespace {

// read_file refuses files larger than 16 MiB rather than reading them.
constexpr std::size_t kMaxFileSize = 16u << 20;
// A UTF-8 byte order mark is skipped when reading; set_value copies the text around its change, so
// the mark stays.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

using text::trim_blanks;  // names and values within a line: blanks and TABs are padding

// Section and key names match without regard to case.
bool same_name(std::string_view a, std::string_view b) { return text::iequals(a, b); }

enum class LineKind { Other, Section, BadSection, Key };

// One physical line: its text without the line end, and where it starts and
// where the next line starts in the whole text.
struct Line {
    std::string_view text;
    std::size_t begin = 0;
    // One past the "\n", or the text's size for a last line without one.
    std::size_t next = 0;
    LineKind kind = LineKind::Other;
    std::string_view name;        // section or key name, trimmed
    std::string_view value;       // raw text after "=" (keys)
    std::size_t value_begin = 0;  // offset of that text in the whole text
};

Line classify(std::string_view all, std::size_t begin) {
    Line l;
    l.begin = begin;
    std::size_t end = all.find('\n', begin);
    l.next = end == std::string_view::npos ? all.size() : end + 1;
    if (end == std::string_view::npos) end = all.size();
    l.text = all.substr(begin, end - begin);
    // For CRLF text the CR is dropped from text, while next still steps past the whole line end.
    if (!l.text.empty() && l.text.back() == '\r') l.text.remove_suffix(1);

    std::string_view t = trim_blanks(l.text);
    if (t.empty() || t.front() == ';' || t.front() == '#') return l;
    if (t.front() == '[') {
        std::size_t close = t.find(']');
        if (close == std::string_view::npos) {
            // A "[" line without "]" ends the current section without starting one, so the keys
            // after it belong to no section.
            l.kind = LineKind::BadSection;
        } else {
            l.kind = LineKind::Section;
            // Text after "]" is ignored: "[ Main ] x" gives the name "Main".
            l.name = trim_blanks(t.substr(1, close - 1));
        }
        return l;
    }
    // The first "=" splits the line, so a value may itself contain "="; a line with an empty name
    // stays Other.
    std::size_t eq = l.text.find('=');
    if (eq == std::string_view::npos) return l;
    l.name = trim_blanks(l.text.substr(0, eq));
    if (l.name.empty()) return l;
    l.kind = LineKind::Key;
    // value keeps its blanks and quotes for decode_value, and value_begin lets set_value replace
    // exactly this raw text.
    l.value = l.text.substr(eq + 1);
    l.value_begin = begin + eq + 1;
    return l;
}

std::string decode_value(std::string_view raw) {
    std::string_view v = trim_blanks(raw);
    // One pair of surrounding quotes is removed and nothing inside is unescaped: a raw value of `
    // "a b" ` reads as `a b`.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string encode_value(std::string_view v) {
    // Quotes are added only when reading would otherwise change the value: with a leading or
    // trailing blank, or when the value is already wrapped in quotes. " x" is written as "\" x\""
    // and reads back as " x".
    bool quote = !v.empty() && (is_blank(v.front()) || is_blank(v.back()) ||
                                (v.size() >= 2 && v.front() == '"' && v.back() == '"'));
    return quote ? "\"" + std::string(v) + "\"" : std::string(v);
}

bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A "]" would end the header early and a line break would split it, so such a name could not be
// read back.
bool writable_section(std::string_view s) {
    return !s.empty() && !has_line_break(s) && s.find(']') == std::string_view::npos;
}

bool writable_key(std::string_view k) {
    // An "=" would split the key, and a leading "[", ";" or "#" would turn the line into a header
    // or a comment.
    return !k.empty() && !has_line_break(k) && k.find('=') == std::string_view::npos &&
           k.front() != '[' && k.front() != ';' && k.front() != '#';
}

// Where the key line goes, found in one pass.
struct Spot {
    bool key_found = false;
    std::size_t value_begin = 0, value_end = 0;  // the key's raw value
    bool section_found = false;
    std::size_t insert_at = 0;  // after the section's last key line or its header
};

// A key is looked for in every section of that name and the first match wins, as in Values. A new
// key goes only into the first such section.
Spot locate(std::string_view text, std::string_view section, std::string_view key) {
    Spot spot;
    std::size_t pos = text.starts_with(kBom) ? kBom.size() : 0;
    bool in_section = false;
    bool in_first_section = false;
    while (pos < text.size()) {
        Line l = classify(text, pos);
        pos = l.next;
        if (l.kind == LineKind::Section || l.kind == LineKind::BadSection) {
            in_section = l.kind == LineKind::Section && same_name(l.name, section);
            in_first_section = in_section && !spot.section_found;
            if (in_first_section) {
                spot.section_found = true;
                spot.insert_at = l.next;
            }
        } else if (l.kind == LineKind::Key && in_section) {
            if (same_name(l.name, key)) {
                spot.key_found = true;
                spot.value_begin = l.value_begin;
                spot.value_end = l.value_begin + l.value.size();
                return spot;
            }
            // insert_at follows the first section's last key line, so comments and blank lines
            // after that line stay after the new key.
            if (in_first_section) spot.insert_at = l.next;
        }
    }
    return spot;
}

std::string line_end_of(std::string_view text) {
    // A single CRLF anywhere makes the added lines CRLF.
    return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

}  // namespace

std::optional<std::string> find_value(std::string_view text, std::string_view section,
                                      std::string_view key) {
    // The names are trimmed like the names read from lines, so " Main " finds [Main].
    Spot spot = locate(text, trim_blanks(section), trim_blanks(key));
    if (!spot.key_found) return std::nullopt;
    return decode_value(text.substr(spot.value_begin, spot.value_end - spot.value_begin));
}

namespace {

// Lower-cased section, "\n", lower-cased key. Names read from lines never contain "\n", so
// different pairs give different map keys.
void put_values_key(std::string& k, std::string_view section, std::string_view key) {
    k.clear();
    k.reserve(section.size() + 1 + key.size());
    for (char c : section) k += text::lower_char(c);
    k += '\n';
    for (char c : key) k += text::lower_char(c);
}

std::string values_key(std::string_view section, std::string_view key) {
    std::string k;
    put_values_key(k, section, key);
    return k;
}

}  // namespace

// Keys before any header, or after a BadSection, are skipped, as locate skips them.
Values::Values(std::string_view text) {
    std::size_t pos = text.starts_with(kBom) ? kBom.size() : 0;
    std::string_view section;
    bool in_section = false;
    while (pos < text.size()) {
        Line l = classify(text, pos);
        pos = l.next;
        if (l.kind == LineKind::Section || l.kind == LineKind::BadSection) {
            in_section = l.kind == LineKind::Section;
            section = l.name;
        } else if (l.kind == LineKind::Key && in_section) {
            // try_emplace keeps the first occurrence of a repeated key, the same one find_value
            // returns.
            values_.try_emplace(values_key(section, l.name), decode_value(l.value));
        }
    }
}

std::optional<std::string> Values::find(std::string_view section, std::string_view key) const {
    // Pages read settings by the hundred: the key is made in a buffer the
    // thread keeps, not allocated each time.
    thread_local std::string k;
    put_values_key(k, trim_blanks(section), trim_blanks(key));
    auto it = values_.find(k);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> set_value(std::string_view text, std::string_view section,
                                     std::string_view key, std::string_view value) {
    section = trim_blanks(section);
    key = trim_blanks(key);
    // Nothing is written when the result would not read back as the same section, key and value.
    if (!writable_section(section) || !writable_key(key) || has_line_break(value))
        return std::nullopt;
    const std::string eol = line_end_of(text);
    const std::string encoded = encode_value(value);
    Spot spot = locate(text, section, key);
    std::string out;
    out.reserve(text.size() + section.size() + key.size() + encoded.size() + 8);
    if (spot.key_found) {
        // Only the raw value bytes change; the key's spelling, the blanks around "=" and all other
        // lines stay as they were.
        out.append(text.substr(0, spot.value_begin));
        out.append(encoded);
        out.append(text.substr(spot.value_end));
        return out;
    }
    std::string key_line = std::string(key) + "=" + encoded + eol;
    if (spot.section_found) {
        out.append(text.substr(0, spot.insert_at));
        // The header or key line may be the last one, without a line end.
        if (!out.empty() && out.back() != '\n') out.append(eol);
        out.append(key_line);
        out.append(text.substr(spot.insert_at));
        return out;
    }
    // With no such section, a new header and the key are appended at the end; a line end is added
    // first only when the text is non-empty and lacks one.
    out.append(text);
    if (!out.empty() && out.back() != '\n') out.append(eol);
    out.append("[").append(section).append("]").append(eol);
    out.append(key_line);
    return out;
}

std::optional<std::string> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Only regular files are read. The size is checked here and again while reading, in case the
    // file grows meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kMaxFileSize) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::optional<std::string> read_value(const std::string& path, std::string_view section,
                                      std::string_view key) {
    std::optional<std::string> text = read_file(path);
    if (!text) return std::nullopt;
    return find_value(*text, section, key);
}

namespace {

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes data to a new file beside path and renames it over path.
bool replace_file(const std::string& path, std::string_view data, const struct stat* old) {
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // The process id and a process-wide counter keep concurrent writers apart; O_EXCL with up
        // to 16 tries skips names already taken.
        tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Any open error other than an existing name stops at once.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    if (old) {
        // Only the permission bits are carried over; a brand-new file is created with 0644 as
        // filtered by the umask.
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
        // Keeps the owner when run by root; others cannot and need not.
        if (ok && ::fchown(fd, old->st_uid, old->st_gid) != 0) { /* not fatal */ }
    }
    // fsync brings the data to storage before the rename makes the file visible under path.
    ok = ok && write_all(fd, data) && ::fsync(fd) == 0;
    // close always runs, and its failure counts even when the write succeeded.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    // On any failure the temporary file is removed, and path keeps its old content.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

bool write_value(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value) {
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    // A missing file starts from empty text; any other stat error fails without writing anything.
    if (!exists && errno != ENOENT) return false;
    std::string text;
    if (exists) {
        std::optional<std::string> current = read_file(path);
        if (!current) return false;
        text = std::move(*current);
    }
    std::optional<std::string> updated = set_value(text, section, key, value);
    if (!updated) return false;
    // The old mode and owner are carried over only when the file already existed.
    return replace_file(path, *updated, exists ? &st : nullptr);
}

}  // namespace platform::ini
