// Modify text from anywhere: the parser must answer items or an error, and
// applying it to a small definition must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dw/datastore.h"
#include "platform/dw/modify_parser.h"

namespace {

constexpr std::string_view kDefinition = R"toml([datawindow]
htmlgen.pagesize = "20"
[table]
select = "SELECT t.a, t.b FROM t WHERE t.a = :arg"
update = "t"
arguments = [["arg", "number"]]
[[column]]
name = "a"
type = "long"
key = true
[[column]]
name = "b"
type = "char(20)"
values = [["One", "1"]]
[[band]]
name = "detail"
height = 20
[[object]]
name = "a"
type = "column"
visible = ["1", "if(a = 1, 1, 0)"]
[[object]]
name = "b_t"
type = "text"
text = "B"
[[object]]
name = "cf"
type = "compute"
expression = "a + 1"
)toml";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)platform::dw::parse_modify(text);

    platform::dw::DataStore ds;
    if (!ds.create(kDefinition).empty()) __builtin_trap();
    (void)ds.modify(text);
    (void)ds.describe(text);
    (void)ds.describe("datawindow.objects datawindow.syntax a.visible b.values");
    return 0;
}
