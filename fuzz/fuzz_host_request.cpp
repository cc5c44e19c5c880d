// What a browser sends the host: query and form pairs, Cookie headers and the
// time-zone cookie. Parsing must never crash or hang; a parsed name must be
// found again, a cookie value never spans items, and the helpers that make
// text safe for headers and log lines keep their promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/request.h"
#include "platform/automation/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const host::Pairs pairs = host::Pairs::parse(text);
    for (const auto& [name, value] : pairs.items())
        if (!pairs.get(name)) __builtin_trap();

    // The cookie name is the input up to its first '=' (at most 32 bytes).
    const std::string_view name = text.substr(0, std::min<std::size_t>(text.find('='), 32));
    if (const std::optional<std::string> v = host::cookie_value(text, name)) {
        if (v->find(';') != std::string::npos) __builtin_trap();
        const std::string minutes = host::timezone_minutes(v);
        const long m = std::stol(minutes);
        if (m < -1440 || m > 1440) __builtin_trap();
    }
    (void)host::cookie_value(text, "hd_session");
    (void)host::is_identity_key(text);

    if (host::one_line(text).find_first_of("\r\n") != std::string::npos) __builtin_trap();
    if (!platform::automation::valid_utf8(host::utf8_or_replaced(text))) __builtin_trap();
    const std::string logged = host::log_safe(text);
    if (logged.size() > 200) __builtin_trap();
    for (char c : logged)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
    return 0;
}
