// Helpers shared by the browser-page tests: a private context secret and
// the pieces of a generated page that a browser would read.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dw/html/html.h"

namespace hdtest {

// Points HD_SECRET_FILE at a key file of the tests (created on first use,
// safely also by parallel runs), so that tests never touch a real install's.
inline void use_private_secret() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / "hd-html-test.key").string();
    ::setenv("HD_SECRET_FILE", path.c_str(), 1);
    platform::dw::reset_context_secret();
}

// The sealed context of the client object in a generated page.
inline std::string context_of(const std::string& html) {
    const std::string key = ",ctx:\"";
    const size_t at = html.find(key);
    if (at == std::string::npos) return "";
    const size_t end = html.find('"', at + key.size());
    return html.substr(at + key.size(), end - at - key.size());
}

}  // namespace hdtest
