// The lines of the file the host keeps its logged-off sessions in. The
// file grows by one line per change and each line carries its own check,
// so that a line torn by a crash, cut short or overwritten is found as such
// and never taken for a shorter one:
//   A <expires> <conn_id> <nonce hex> <token hex> <check>   refused, end owed
//   R <nonce hex> <check>                                   no longer kept
// The check is BLAKE2b-128 (libsodium's crypto_generichash) of everything
// before it, in hex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct LoggedOffLine {
    bool added = true;  // false: the session is no longer kept
    std::string nonce;
    int64_t expires = 0;
    int32_t conn_id = 0;
    std::string token;
};

// The line of change, with its check and the line feed.
std::string encode_line(const LoggedOffLine& change);

// The change a line (without its line feed) holds; nullopt when it fails
// its check, is not whole, or holds an empty nonce or a token that is not
// UTF-8.
std::optional<LoggedOffLine> decode_line(std::string_view line);

// A line of the file earlier versions kept, rewritten whole at each change
// and without checks: "<expires> <conn_id> <nonce hex> <token hex>".
std::optional<LoggedOffLine> decode_earlier_line(std::string_view line);

}  // namespace host
