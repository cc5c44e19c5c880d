// Session and pre-session cookies from anywhere: opening must never crash and
// never accept what this key did not seal; what it sealed opens to the same
// session. Input: token NUL customer name NUL cookie text; tokens are what
// the logon component issues (printable ASCII), names anything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/session.h"

namespace {

std::string_view next_part(std::string_view& rest) {
    const std::size_t nul = rest.find('\0');
    const std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return part;
}

const host::SessionKeys& keys() {
    static const unsigned char secret[32] = {7, 1, 2, 3};
    static const host::SessionKeys k(secret);
    return k;
}

bool printable_token(std::string_view t) {
    if (t.size() > 64) return false;
    for (unsigned char c : t)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr int64_t kNow = 1'800'000'000;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view token = next_part(rest);
    const std::string_view name = next_part(rest);
    const std::string_view cookie = rest;

    host::Session out;
    if (keys().open(cookie, kNow, 3600, out) == host::SessionCheck::ok) __builtin_trap();
    if (keys().open_pre(cookie)) __builtin_trap();
    (void)keys().check_token(cookie, cookie);

    host::Session s;
    s.nonce = std::string(16, 'n');
    s.user_id = static_cast<int32_t>(size);
    s.conn_id = -7;
    s.token = printable_token(token) ? std::string(token) : std::string("tok");
    s.cust_name = std::string(name.substr(0, 200));
    s.login_time = kNow - 10;
    s.issued = kNow;
    const host::SessionCheck back = keys().open(keys().seal(s), kNow, 3600, out);
    if (back != host::SessionCheck::ok ||
        (out.nonce != s.nonce || out.user_id != s.user_id || out.conn_id != s.conn_id ||
         out.token != s.token || out.cust_name != s.cust_name || out.issued != s.issued))
        __builtin_trap();
    if (keys().open_pre(keys().seal_pre(s.nonce)) != s.nonce) __builtin_trap();
    return 0;
}
