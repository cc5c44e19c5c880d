// Retrieval argument strings come from the web pages' request fields: the
// parse against any argument descriptor, and the item conversions of the
// date-time setters, must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nv_retreival_arg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Descriptor and argument string are split at the first NUL; without one
    // the text is parsed against a fixed descriptor of every type.
    std::string_view descriptor =
        "al_no\tnumber\nas_name\tstring\nad_day\tdate\nadt_at\tdatetime\nat_time\ttime\n"
        "al_list\tnumberlist\nas_list\tstringlist";
    std::string_view args = text;
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
        descriptor = text.substr(0, nul);
        args = text.substr(nul + 1);
    }
    std::vector<nv_typed_value> values;
    // Any answer will do: the parsers must not crash or hang.
    (void)nv_parse_retrieval_args(descriptor, args, values);
    for (int16_t type = 0; type <= 7; ++type) {
        platform::Value v;
        (void)nv_retreival_arg::of_convert_value(args.substr(0, 256), type, v);
    }
    return 0;
}
