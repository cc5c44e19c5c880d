// libFuzzer target: definition text must parse or fail cleanly, and whatever
// parses, the definition and each of its variants, must survive write ->
// parse unchanged (the writer's output is a fixed point).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dw/definition/definition.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto all = platform::dw::parse_definitions(text, error);
    if (all.empty()) {
        if (error.empty()) broken("failure without an error text", "");
        return 0;
    }
    for (const auto& def : all) {
        const std::string written = platform::dw::write_definition(*def);
        auto again = platform::dw::parse_definition(written, error);
        if (!again) broken("written text does not parse", error + "\n" + written);
        if (!(*again == *def)) broken("written text reads back different", written);
        if (platform::dw::write_definition(*again) != written) broken("writer is not stable", written);
    }
    return 0;
}
