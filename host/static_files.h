// The style sheet and pictures compiled into the host. Pages name pictures
// with mixed letter case, "\" or "/" and .gif/.jpg names; each is drawn once
// as an SVG file, so a request is matched by its lower-cased path and, in a
// folder, by its base name without extension.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace host {

struct StaticEntry {
    std::string_view path;  // below host/static, "/" separated, as written
    std::string_view data;
};

// Every compiled-in file (generated at build time).
std::span<const StaticEntry> static_entries();

struct StaticFile {
    std::string_view data;
    std::string_view content_type;
};

// The file a request path ("/Graphics\\TopStrip.jpg") names, or nullopt.
std::optional<StaticFile> find_static(std::string_view request_path);

}  // namespace host
