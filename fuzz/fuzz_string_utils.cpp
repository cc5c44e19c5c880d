// The string utilities on text from anywhere: splitting, replacing, keyword
// items, the page date-time layout and log lines must never crash or hang,
// and a log line is always exactly one line. Input: source NUL pattern NUL
// replacement (missing parts are empty).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/nv_datetime.h"
#include "config/nv_logfile.h"
#include "config/nv_string.h"

namespace {

std::string_view next_part(std::string_view& rest) {
    std::size_t nul = rest.find('\0');
    std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    std::string_view rest = whole;
    const std::string_view source = next_part(rest);
    const std::string_view pattern = next_part(rest);
    const std::string_view replacement = next_part(rest);

    std::vector<std::string> parts;
    const int n = nv_string::of_parsetoarray(source, pattern, parts);
    if (n < 0 || static_cast<std::size_t>(n) > source.size() + 1) __builtin_trap();

    (void)nv_string::of_globalreplace(source, pattern, replacement);
    if (nv_string::of_globalreplace(source, pattern, pattern, false) != source) __builtin_trap();

    (void)nv_string::of_getkeyvalue(source, pattern, ",");
    (void)nv_string::of_getkeyvalue(source, pattern, replacement);
    std::string edited(source);
    const int r = nv_string::of_setkeyvalue(edited, pattern, replacement, ",");
    if (r == -1 && edited != source) __builtin_trap();

    (void)nv_datetime::of_convertjsformatstringtodate(whole);

    const std::string line = nv_logfile::of_formatline(whole);
    if (line.size() < 2 || line.find_first_of("\r\n") != line.size() - 2) __builtin_trap();
    return 0;
}
