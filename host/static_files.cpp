/*
 * Builds one index of the compiled-in files on first use: a map of exact lower-cased paths and a
 * map of folder stems without extensions. A lookup normalizes the request path the same way,
 * refuses it when it is empty or holds "..", then tries the exact map and then the stem.
 */
#include "host/static_files.h"

#include <string>
#include <unordered_map>

#include "platform/text.h"

namespace host {

namespace {

// "/Graphics\\TopStrip.jpg" becomes "graphics/topstrip.jpg".
std::string lower_slashed(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) out += c == '\\' ? '/' : platform::text::lower_char(c);
    while (!out.empty() && out.front() == '/') out.erase(0, 1);
    return out;
}

// "graphics/topstrip.jpg" -> "graphics/topstrip"; "" outside a folder.
std::string folder_stem(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, so "a.b/c" is kept whole.
    return dot == std::string::npos || dot < slash ? path : path.substr(0, dot);
}

// Called on lower-cased keys, so ".PNG" matches too.
std::string_view type_of(std::string_view path) {
    if (path.ends_with(".css")) return "text/css; charset=utf-8";
    if (path.ends_with(".svg")) return "image/svg+xml";
    if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (path.ends_with(".png")) return "image/png";
    if (path.ends_with(".gif")) return "image/gif";
    if (path.ends_with(".jpg") || path.ends_with(".jpeg")) return "image/jpeg";
    if (path.ends_with(".ico")) return "image/x-icon";
    return "application/octet-stream";
}

struct Index {
    std::unordered_map<std::string, StaticFile> exact;
    std::unordered_map<std::string, StaticFile> by_stem;
    Index() {
        for (const StaticEntry& e : static_entries()) {
            const std::string key = lower_slashed(e.path);
            const StaticFile file{e.data, type_of(key)};
            exact.emplace(key, file);
            // The first file with a stem keeps it unless an SVG file comes later and replaces it.
            // Top-level files have no stem and match only exactly.
            const std::string stem = folder_stem(key);
            // An SVG drawing stands for every raster name of the same picture.
            if (!stem.empty() && (type_of(key) == "image/svg+xml" || !by_stem.count(stem)))
                by_stem[stem] = file;
        }
    }
};

}  // namespace

std::optional<StaticFile> find_static(std::string_view request_path) {
    static const Index index;
    const std::string key = lower_slashed(request_path);
    // Any "..", even inside a name such as "a..b", is refused.
    if (key.empty() || key.find("..") != std::string::npos) return std::nullopt;
    if (auto it = index.exact.find(key); it != index.exact.end()) return it->second;
    const std::string stem = folder_stem(key);
    if (stem.empty()) return std::nullopt;
    if (auto it = index.by_stem.find(stem); it != index.by_stem.end()) return it->second;
    return std::nullopt;
}

}  // namespace host
