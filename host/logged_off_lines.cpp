/*
 * Turns each change to the logged-off list into one text line and back. encode_line writes the
 * words, hex-encodes nonce and token so they hold no blanks or line feeds, and adds a libsodium
 * generic hash of that text as a final hex word. decode_line splits off that last word and
 * recomputes the hash over what precedes it. Only then does it split the text into words and parse
 * them. change_of does the parsing it shares with decode_earlier_line, whose lines have no check
 * and no leading letter.
 */
#include "host/logged_off_lines.h"

#include <sodium.h>

#include <array>
#include <charconv>

#include "platform/automation/variant.h"

namespace host {

namespace {

constexpr size_t kCheckBytes = crypto_generichash_BYTES_MIN;  // 16

// Two lower-case digits per byte, high half first: byte 0xA5 gives "a5". digit() accepts only that
// case, so unhex reads back exactly what hex writes.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 15];
    }
    return out;
}

// A digit's value; -1 for anything else, upper case too (the file is ours).
int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of text (an even count of digits) into out; false when it is not that.
bool unhex_into(std::string_view text, char* out) {
    // An odd count cannot be whole bytes. out must have room for text.size()/2 bytes, as unhex and
    // the fixed check array provide.
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size() / 2; ++i) {
        const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<char>(hi << 4 | lo);
    }
    return true;
}

std::optional<std::string> unhex(std::string_view text) {
    std::string out(text.size() / 2, '\0');
    if (!unhex_into(text, out.data())) return std::nullopt;
    return out;
}

template <class T>
bool number(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars stops at the first character it cannot use, so end must reach the text's end:
    // "12x" and "" fail instead of reading as 12 or 0, and a value out of T's range sets ec.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The words of a line split at blanks ("" for blanks in a row); a line of
// more than fits is none of ours.
struct Words {
    std::array<std::string_view, 6> w;
    size_t n = 0;
    bool too_many = false;
};

Words words(std::string_view line) {
    Words out;
    while (true) {
        const size_t blank = line.find(' ');
        // A word is stored only while a slot is free. A seventh word sets too_many, and change_of
        // rejects that along with any count other than its format needs.
        if (out.n == out.w.size()) {
            out.too_many = true;
            return out;
        }
        out.w[out.n++] = line.substr(0, blank);
        if (blank == std::string_view::npos) return out;
        line.remove_prefix(blank + 1);
    }
}

// No key is passed, so the check depends on the text alone.
std::array<char, kCheckBytes> check_of(std::string_view text) {
    std::array<char, kCheckBytes> sum{};
    crypto_generichash(reinterpret_cast<unsigned char*>(sum.data()), sum.size(),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    return sum;
}

// The change of the words of a line from first on, without its check.
std::optional<LoggedOffLine> change_of(const Words& w, size_t first) {
    LoggedOffLine c;
    // Exactly four words from first: expires, conn_id, nonce and token. A conn_id beyond int32_t's
    // range fails in number().
    if (w.too_many || w.n != first + 4 || !number(w.w[first], c.expires) || !number(w.w[first + 1], c.conn_id))
        return std::nullopt;
    std::optional<std::string> nonce = unhex(w.w[first + 2]);
    std::optional<std::string> token = unhex(w.w[first + 3]);
    // An empty nonce names no session. The token may be empty (an empty last word unhexes to ""),
    // but it must be valid UTF-8.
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
    const std::array<char, kCheckBytes> check = check_of(text);
    return text + " " + hex(std::string_view(check.data(), check.size())) + "\n";
}

std::optional<LoggedOffLine> decode_line(std::string_view line) {
    // The check is taken after the last blank. A line with no blank, or one cut short anywhere,
    // fails here or at the hash comparison before any word is parsed.
    const size_t blank = line.rfind(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view text = line.substr(0, blank);
    const std::string_view check = line.substr(blank + 1);
    std::array<char, kCheckBytes> stated{};
    // The check must be exactly 2 * 16 = 32 hex digits and equal the hash of everything before its
    // blank.
    if (check.size() != 2 * kCheckBytes || !unhex_into(check, stated.data()) || stated != check_of(text))
        return std::nullopt;
    const Words w = words(text);
    if (w.w[0] == "A") return change_of(w, 1);
    if (w.w[0] != "R" || w.n != 2) return std::nullopt;
    std::optional<std::string> nonce = unhex(w.w[1]);
    if (!nonce || nonce->empty()) return std::nullopt;
    LoggedOffLine c;
    c.added = false;
    c.nonce = std::move(*nonce);
    return c;
}

// Earlier lines carry no letter and no check, so any four well-formed words are taken as an
// addition (added stays at its default, true).
std::optional<LoggedOffLine> decode_earlier_line(std::string_view line) { return change_of(words(line), 0); }

}  // namespace host
