// SetHTMLAction over a small form with a genuine sealed context and a
// browser part and action from anywhere, or a context from anywhere: never
// a crash, a hang or a result outside 1, -1 ... -5.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "html_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hdfuzz::use_private_secret();
    return 0;
}

namespace {

std::string sealed_context() {
    platform::dw::DataStore ds;
    hdfuzz::fill(ds);
    const std::string html = ds.generate_html();
    const std::string key = ",ctx:\"";
    const size_t at = html.find(key) + key.size();
    return html.substr(at, html.find('"', at) - at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string good = sealed_context();
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t nl = in.find('\n');
    const std::string_view action = in.substr(0, nl);
    const std::string_view rest = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
    platform::dw::DataStore ds;
    hdfuzz::fill(ds);
    const bool own = !rest.empty() && rest[0] == '|';
    const std::string context = own ? good + std::string(rest) : std::string(rest);
    const int rc = ds.set_html_action(action, context);
    if (rc > 1 || rc < -5 || rc == 0) __builtin_trap();
    ds.generate_html();
    return 0;
}
