// The registry stand-in over platform/ini.
#include "platform/registry.h"

#include <cstdlib>
#include <optional>

#include "platform/ini.h"

namespace platform::registry {

namespace {
// The variable is read again on every call, so a change to HD_REGISTRY_INI takes effect on the
// next read or write without a restart.
constexpr const char* kVariable = "HD_REGISTRY_INI";
constexpr const char* kDefaultLocation = "/etc/helpdesk/registry.ini";
}  // namespace

std::string location() {
    const char* env = std::getenv(kVariable);
    return (env && *env) ? std::string(env) : std::string(kDefaultLocation);
}

std::string read_value(std::string_view key, std::string_view name) {
    // A missing file, section or key all give "", so callers cannot tell a missing value from one
    // stored empty.
    std::optional<std::string> v = ini::read_value(location(), key, name);
    return v ? *v : std::string();
}

bool write_value(std::string_view key, std::string_view name, std::string_view value) {
    return ini::write_value(location(), key, name, value);
}

}  // namespace platform::registry
