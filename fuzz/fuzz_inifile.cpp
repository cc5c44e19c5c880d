// INI text from anywhere: lookups must never crash or hang, and a value that
// set_value accepts must read back exactly, and the indexed reading must
// agree with the scan. Input: section NUL key NUL value
// NUL text (missing parts are empty).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini.h"

namespace {

std::string_view next_part(std::string_view& rest) {
    std::size_t nul = rest.find('\0');
    std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ini = platform::ini;
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    (void)ini::find_value(whole, "Application", "DBServer");
    (void)ini::find_value(whole, "Database1", "dbparm");

    std::string_view rest = whole;
    const std::string_view section = next_part(rest);
    const std::string_view key = next_part(rest);
    const std::string_view value = next_part(rest);
    const std::string_view text = rest;
    // The indexed reading must answer as the scan does.
    if (ini::Values(text).find(section, key) != ini::find_value(text, section, key)) __builtin_trap();
    std::optional<std::string> updated = ini::set_value(text, section, key, value);
    if (updated) {
        std::optional<std::string> back = ini::find_value(*updated, section, key);
        if (!back || *back != value) __builtin_trap();
    }
    return 0;
}
