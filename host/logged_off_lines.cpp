#include "host/logged_off_lines.h"

#include <sodium.h>

#include <charconv>
#include <vector>

#include "platform/automation/variant.h"

namespace host {

namespace {

constexpr size_t kCheckBytes = crypto_generichash_BYTES_MIN;  // 16

std::string hex(std::string_view bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.pop_back();
    return out;
}

std::optional<std::string> unhex(std::string_view text) {
    std::string out(text.size() / 2, '\0');
    size_t n = 0;
    if (text.size() % 2 != 0 ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                       &n, nullptr) != 0 ||
        n != out.size())
        return std::nullopt;
    return out;
}

template <class T>
bool number(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The words of a line split at blanks ("" for blanks in a row).
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    while (true) {
        const size_t blank = line.find(' ');
        out.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos) return out;
        line.remove_prefix(blank + 1);
    }
}

std::string check_of(std::string_view text) {
    unsigned char sum[kCheckBytes];
    crypto_generichash(sum, sizeof sum, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    return hex(std::string_view(reinterpret_cast<const char*>(sum), sizeof sum));
}

// The change of the words of a line without its check.
std::optional<LoggedOffLine> change_of(const std::vector<std::string_view>& w, size_t first) {
    LoggedOffLine c;
    const size_t n = w.size() - first;
    if (n != 4 || !number(w[first], c.expires) || !number(w[first + 1], c.conn_id)) return std::nullopt;
    std::optional<std::string> nonce = unhex(w[first + 2]);
    std::optional<std::string> token = unhex(w[first + 3]);
    if (!nonce || nonce->empty() || !token || !platform::automation::valid_utf8(*token)) return std::nullopt;
    c.nonce = std::move(*nonce);
    c.token = std::move(*token);
    return c;
}

}  // namespace

std::string encode_line(const LoggedOffLine& change) {
    std::string text = change.added ? "A " + std::to_string(change.expires) + " " + std::to_string(change.conn_id) +
                                          " " + hex(change.nonce) + " " + hex(change.token)
                                    : "R " + hex(change.nonce);
    const std::string check = check_of(text);
    return text + " " + check + "\n";
}

std::optional<LoggedOffLine> decode_line(std::string_view line) {
    const size_t blank = line.rfind(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view text = line.substr(0, blank);
    if (line.substr(blank + 1) != check_of(text)) return std::nullopt;
    const std::vector<std::string_view> w = words(text);
    if (w[0] == "A") return change_of(w, 1);
    if (w[0] != "R" || w.size() != 2) return std::nullopt;
    std::optional<std::string> nonce = unhex(w[1]);
    if (!nonce || nonce->empty()) return std::nullopt;
    LoggedOffLine c;
    c.added = false;
    c.nonce = std::move(*nonce);
    return c;
}

std::optional<LoggedOffLine> decode_earlier_line(std::string_view line) { return change_of(words(line), 0); }

}  // namespace host
