// Expression and format text from anywhere: parsing, evaluating against a
// row, and using the text as a display format or edit mask must never crash
// or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dw/expr/expression.h"
#include "platform/dw/format/format.h"

namespace {

// A fixed row for evaluation: the names n (null), num, txt, d, dt and t resolve to set values, and
// any other name is unknown (nullopt).
class Row : public platform::dw::EvalContext {
public:
    std::optional<platform::Value> lookup(std::string_view name) override {
        using platform::Value;
        if (name == "n") return Value();
        if (name == "num") return Value(-1234.5);
        if (name == "txt") return Value("héllo");
        if (name == "d") return Value(platform::Date{2006, 8, 23});
        if (name == "dt") return Value(platform::DateTime{{2006, 8, 23}, {14, 5, 9, 0}});
        if (name == "t") return Value(platform::Time{9, 5, 0, 0});
        return std::nullopt;
    }
    // isrownew answers 1, gettext answers "17", and describe echoes its first argument; describe
    // with no arguments and every other name are unknown.
    std::optional<platform::Value> call(std::string_view name, std::span<const platform::Value> args) override {
        if (name == "isrownew") return platform::Value(1);
        if (name == "gettext") return platform::Value("17");
        if (name == "describe" && !args.empty()) return args[0];
        return std::nullopt;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto e = platform::dw::Expression::parse(text, error)) {
        Row row;
        platform::Value out;
        bool ok = e->eval(row, out, &error);
        // A failed evaluation must leave the result null; any leftover value traps.
        if (!ok && !out.is_null()) __builtin_trap();
        (void)platform::dw::truthy(out);
    } else if (error.empty()) {
        __builtin_trap();  // a rejected expression always says why
    }

    using platform::Value;
    // Null, a negative fraction, zero, a small fraction, non-ASCII text and a date-time, each
    // formatted with the input used as the display format.
    const Value values[] = {Value(), Value(-1234.5), Value(0), Value(0.125), Value("héllo"),
                            Value(platform::DateTime{{2006, 8, 23}, {14, 5, 9, 0}})};
    // The input then serves as the mask, or as the text checked against a fixed mask, in both
    // directions.
    for (const Value& v : values) (void)platform::dw::format_value(v, text);
    (void)platform::dw::fits_mask(text, "dd/mm/yyyy hh:mm");
    (void)platform::dw::fits_mask("23/08/2006 14:05", text);
    (void)platform::dw::fits_mask("1,234.5", text);
    (void)platform::dw::parse_with_mask("23/08/2006 14:05", text);
    (void)platform::parse_datetime(text);
    (void)platform::parse_number(text);
    return 0;
}
