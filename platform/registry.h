// The registry stand-in. Linux has no registry, so the few values the system
// reads from it live in one INI file: HD_REGISTRY_INI when that variable is
// set and not empty, else /etc/helpdesk/registry.ini. A key path such as
// HKEY_LOCAL_MACHINE\SOFTWARE\Morvelan\Calvora is a section, a value name a
// key (both matched without regard to case):
//
//     [HKEY_LOCAL_MACHINE\SOFTWARE\Morvelan\Calvora]
//     Install Dir=/srv/helpdesk
//
// Nothing is cached: every read opens the file again.
#pragma once

#include <string>
#include <string_view>

namespace platform::registry {

// The file in use now (the variable is read on each call).
std::string location();

// The value name under key; "" when the file, the key or the value is
// missing or unreadable.
std::string read_value(std::string_view key, std::string_view name);

// Sets the value name under key, creating the file or the key when needed.
// False when the file cannot be written or the texts cannot be stored as one
// INI line (line breaks, "=" in the name, "]" in the key).
bool write_value(std::string_view key, std::string_view name, std::string_view value);

}  // namespace platform::registry
