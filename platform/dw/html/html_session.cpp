// The session header: how a host tells a page, beside the posted context,
// which session the request runs for. The host builds it from its signed
// session cookie; the browser never supplies it.
#include <charconv>

#include "platform/dw/html/html.h"

namespace platform::dw {

namespace {

constexpr std::string_view kTag = "hds1 ";
constexpr size_t kMaxBinding = 256;

bool parse_int(std::string_view text, std::int64_t& out) {
    if (text.empty() || text.front() == '+') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool plain_binding(std::string_view b) {
    if (b.size() > kMaxBinding) return false;
    for (char c : b)
        if (c == ' ' || c == '\n' || c == '\r') return false;
    return true;
}

}  // namespace

std::string session_header(const HtmlSession& s) {
    if (!plain_binding(s.binding) || s.binding.empty()) return "";
    return std::string(kTag) + s.binding + " " + std::to_string(s.now) + " " + std::to_string(s.max_age) + "\n";
}

bool split_session_header(std::string_view context, HtmlSession& s, std::string_view& rest) {
    s = HtmlSession{};
    rest = context;
    if (context.substr(0, kTag.size()) != kTag) return false;
    const size_t end = context.find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view line = context.substr(kTag.size(), end - kTag.size());
    const size_t a = line.find(' ');
    const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (b == std::string_view::npos) return false;
    HtmlSession parsed;
    parsed.binding = std::string(line.substr(0, a));
    if (parsed.binding.empty() || !plain_binding(parsed.binding) || !parse_int(line.substr(a + 1, b - a - 1), parsed.now) ||
        !parse_int(line.substr(b + 1), parsed.max_age) || parsed.max_age < 0)
        return false;
    s = std::move(parsed);
    rest = context.substr(end + 1);
    return true;
}

}  // namespace platform::dw
