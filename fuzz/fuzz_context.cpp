// Posted context text from anywhere: the decoder must refuse what it did not
// seal, and the payload reader (behind the MAC) must survive any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "html_fuzz_common.h"
#include "platform/dw/html/html_internal.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hdfuzz::use_private_secret();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    platform::dw::ContextState state;
    std::string error;
    if (data[0] & 1) {
        // The reader alone, as if the bytes had passed the MAC; what it
        // accepts must survive writing and reading again unchanged.
        if (platform::dw::decode_payload(in, state, error)) {
            const std::string again = platform::dw::encode_payload(state);
            platform::dw::ContextState second;
            if (!platform::dw::decode_payload(again, second, error)) __builtin_trap();
            if (platform::dw::encode_payload(second) != again) __builtin_trap();
        }
    } else {
        (void)platform::dw::open_context(in, state, error);  // any answer will do: it must not crash
    }
    return 0;
}
