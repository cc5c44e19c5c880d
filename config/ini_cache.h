// INI values read through a per-process cache of the files' texts. The
// pages read the same few settings and language files on every request; the
// text is read again only when the file on disk changed.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// What platform::ini::read_value answers for the file at path: the value of
// key in section, nullopt when the file cannot be read or has no such key.
// A file replaced or written since the last read is read again. Within one
// outer call (platform/call_scope.h) a file is looked at once: what the
// call's first read found holds for the rest of it. Thread-safe.
std::optional<std::string> cached_ini_value(const std::string& path, std::string_view section,
                                            std::string_view key);
// The same at the clock reading now (seconds since the epoch): a file whose
// times are not yet some seconds older than now is always read from disk.
std::optional<std::string> cached_ini_value(const std::string& path, std::string_view section,
                                            std::string_view key, time_t now);

// Makes this thread's running outer call look at the file again: after it
// wrote the file itself.
void forget_ini_file(const std::string& path);

}  // namespace config
