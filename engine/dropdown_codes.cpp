// The codes of a form's drop-downs, taken from what the browser posted.
#include "engine/dropdown_codes.h"

#include <optional>

#include "engine/nv_datastore.h"
#include "platform/text.h"
#include "platform/value.h"

namespace engine {

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

// A drop-down's text as a code: a whole number from 0 up; anything else is none.
Value code_of(const Value& shown) {
    const std::optional<double> n = shown.kind() == Kind::String   ? platform::parse_number(shown.str())
                                    : shown.kind() == Kind::Number ? std::optional<double>(shown.num())
                                                                   : std::nullopt;
    if (!n || *n < 0 || *n > 2147483647.0 || *n != static_cast<double>(static_cast<long>(*n))) return Value();
    return Value(*n);
}

}  // namespace

bool take_dropdown_codes(nv_datastore& ds, std::span<const dropdown_code> pairs) {
    for (const auto& [dropdown, code] : pairs) {
        const int shown_col = ds.column_number(dropdown);
        if (shown_col < 1 || ds.column_number(code) < 1) continue;
        for (long row = 1; row <= ds.row_count(); ++row) {
            if (ds.get_item_status(row, shown_col, dw::Buffer::Primary) != dw::RowStatus::DataModified) continue;
            const Value stored = code_of(ds.get_item(row, dropdown).value_or(Value()));
            if (ds.get_item(row, code).value_or(Value()) == stored) continue;
            if (ds.set_item(row, code, stored) != 1) return false;
        }
    }
    return true;
}

}  // namespace engine
