// Helpers for tests of the install folder: a private temporary folder and a
// registry stand-in file pointing at it, removed again at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry.h"

namespace hdtest {

// A fresh folder under the temporary directory, removed with its content.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hd-cfg-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Points HD_REGISTRY_INI at a file of its own folder for its lifetime; the
// install folder is set with install_dir().
class ScopedRegistry {
public:
    ScopedRegistry() { ::setenv("HD_REGISTRY_INI", folder_.file("registry.ini").c_str(), 1); }
    ~ScopedRegistry() { ::unsetenv("HD_REGISTRY_INI"); }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    std::string file() const { return folder_.file("registry.ini"); }
    void install_dir(const std::string& dir) {
        write_text(file(), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvelan\\Calvora]\nInstall Dir=" + dir +
                               "\n");
    }

private:
    TempFolder folder_;
};

}  // namespace hdtest
