// The registration file: the Linux analogue of registering an in-process
// server. One line per programmatic name (both forms of every class), tab
// separated:
//
//   progid  library-path  class  CLSID  IID  LIBID
//
// Lines starting with '#' are comments. Writers take an advisory lock on
// "<file>.lock" and replace the file atomically, so concurrent
// registrations and readers never see half a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::automation {

struct RegEntry {
    std::string progid;
    std::string library;  // full path of the shared library
    std::string class_name;
    std::string clsid;
    std::string iid;
    std::string libid;
};

// $HD_REGISTRY_FILE when set and not empty, else the location fixed at
// build time (see docs/automation.md).
std::string default_registry_file();

// Reads every well-formed line (others are skipped). False with error set
// when the file cannot be read; a missing file counts as unreadable unless
// missing_ok.
bool read_registry(const std::string& path, std::vector<RegEntry>& out, std::string* error,
                   bool missing_ok = false);

// Removes the entries whose programmatic name is in remove (any case) and,
// when only_library is not empty, whose library is only_library; then
// appends add. False with error set when the file cannot be written or a
// field is empty or holds a tab or line break.
bool update_registry(const std::string& path, const std::vector<std::string>& remove,
                     const std::string& only_library, const std::vector<RegEntry>& add,
                     std::string* error);

}  // namespace platform::automation
