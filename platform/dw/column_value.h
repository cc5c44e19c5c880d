// Conversions of values into the type of a DataWindow column: the one rule
// shared by SetItem, InsertRow's initial values, stored rows and imports.
#pragma once

#include <optional>

#include "platform/dw/definition/definition.h"
#include "platform/value.h"

namespace platform::dw {

// v as a value of type t: text is parsed (char columns keep it as is, and
// empty text becomes null elsewhere), numbers become text for char columns, a
// date gains midnight for datetime columns and a datetime loses its time for
// date columns. nullopt when v cannot become that type; null stays null.
[[nodiscard]] std::optional<Value> to_column_type(const Value& v, const TypeSpec& t);

// The value InsertRow gives column c: its initial text in the column's type,
// "today" as today's date (now for datetime and time columns), null when
// there is no initial value or it does not convert.
Value initial_value(const ColumnDef& c);

}  // namespace platform::dw
