// A small updatable form for the HTML fuzzers, and a private context secret.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dw/datastore.h"

namespace hdfuzz {

constexpr std::string_view kHtmlDefinition = R"toml([datawindow]
htmlgen.pagesize = "2"
[table]
select = "SELECT t.a, t.b, t.c FROM t"
update = "t"
[[column]]
name = "a"
type = "long"
key = true
update = true
[[column]]
name = "b"
type = "char(20)"
update = true
[[column]]
name = "c"
type = "datetime"
update = true
[[object]]
name = "a"
type = "column"
tabsequence = 1
[[object]]
name = "b"
type = "column"
tabsequence = 2
[[object]]
name = "c"
type = "column"
tabsequence = 3
edit.style = "editmask"
editmask.mask = "dd/mm/yyyy hh:mm"
)toml";

inline void use_private_secret() {
    // One file for every run: its creation is safe against parallel starts.
    ::setenv("HD_SECRET_FILE", "/tmp/hd-fuzz-context.key", 1);
}

// Three rows, the first page of two shown.
inline void fill(platform::dw::DataStore& ds) {
    // A fixture that cannot be built is a fault of the target, not of the input.
    if (!ds.create(kHtmlDefinition).empty()) __builtin_trap();
    for (int i = 1; i <= 3; ++i) {
        const long r = ds.insert_row(0);
        if (r < 1 || ds.set_item(r, 1, platform::Value(i)) != 1 ||
            ds.set_item(r, 2, platform::Value("v" + std::to_string(i))) != 1)
            __builtin_trap();
    }
}

}  // namespace hdfuzz
