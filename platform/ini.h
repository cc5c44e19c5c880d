// INI files, the layout of the install's configuration and language files
// and of the registry stand-in: "[section]" lines, each followed by
// "key=value" lines. The object runtime's profile-string reading and writing.
//
// Reading rules (docs/configuration.md):
// - section and key names are matched without regard to ASCII case, after
//   trimming blanks (spaces and tabs);
// - the first matching key line wins, in file order;
// - values are trimmed; a value wrapped in double quotes loses them, so
//   "  x " keeps its blanks;
// - lines starting with ";" or "#" are comments; a ";" inside a value is
//   part of the value (connect strings hold them);
// - lines without "=", keys before any section and keys under a "[" line
//   without "]" are ignored; a UTF-8 byte order mark and CR LF line ends are
//   accepted. The bytes of names and values pass through unchanged (UTF-8).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::ini {

// The value of key in section of the INI text; nullopt when the section or
// the key is missing.
std::optional<std::string> find_value(std::string_view text, std::string_view section,
                                      std::string_view key);

// Every value of one INI text, read in one pass: find answers what
// find_value answers on that text, without reading the text again. For
// files read many times between changes (the settings and language files).
class Values {
public:
    explicit Values(std::string_view text);
    [[nodiscard]] std::optional<std::string> find(std::string_view section, std::string_view key) const;

private:
    // "section LF key" in lower case (names never hold a line end); the
    // first key line in file order is kept.
    std::unordered_map<std::string, std::string> values_;
};

// text with key in section set to value: the first matching key line is
// rewritten in place, else the key is added to the first matching section,
// else the section is appended. Reading the result back gives value exactly.
// nullopt when a name or the value cannot be written as one line (line
// breaks, "=" or a leading "[", ";" or "#" in a key, "]" in a section name,
// blank names).
std::optional<std::string> set_value(std::string_view text, std::string_view section,
                                     std::string_view key, std::string_view value);

// The whole file; nullopt when it cannot be read (missing, a folder, no
// permission, larger than 16 MiB).
std::optional<std::string> read_file(const std::string& path);

// find_value on the file at path; nullopt when the file cannot be read.
std::optional<std::string> read_value(const std::string& path, std::string_view section,
                                      std::string_view key);

// set_value on the file at path (a missing file is created, mode 0644 less
// the umask; an existing file keeps its mode). The file is replaced
// atomically, so readers see the old or the new text, never a mix. False
// when the names or the value are refused or the file cannot be written.
bool write_value(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value);

}  // namespace platform::ini
