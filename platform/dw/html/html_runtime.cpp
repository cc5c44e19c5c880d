// The client runtime's text and its versioned address.
#include <sodium.h>

#include <string>

#include "platform/dw/html/html.h"

namespace platform::dw {

std::string_view client_runtime_js();  // generated from client_runtime.js

std::string_view client_runtime_text() { return client_runtime_js(); }

std::string_view client_runtime_address() {
    static const std::string address = [] {
        // Idempotent; the hash needs no more than that.
        if (sodium_init() < 0) return std::string("/dwruntime.js");
        const std::string_view text = client_runtime_js();
        unsigned char hash[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        // 64 bits tell the versions of one runtime apart; the address stays short.
        char hex[2 * 8 + 1];
        sodium_bin2hex(hex, sizeof hex, hash, 8);
        return "/dwruntime." + std::string(hex) + ".js";
    }();
    return address;
}

}  // namespace platform::dw
