/*
 * Turns a value into the type of a column: values already of that type pass through, text is
 * parsed, and dates, datetimes and times convert only in the directions listed. initial_value()
 * builds on this to give InsertRow a column's start value.
 */
#include "platform/dw/column_value.h"

#include <cctype>
#include <string_view>

#include "platform/dw/format/format.h"
#include "platform/text.h"

namespace platform::dw {

namespace {

bool is_today(std::string_view s) { return text::iequals(s, "today"); }

}  // namespace

std::optional<Value> to_column_type(const Value& v, const TypeSpec& t) {
    const ColumnType ct = t.type;
    switch (v.kind()) {
    // A null converts to null for every column type.
    case Kind::Null:
        return Value();
    case Kind::String:
        if (ct == ColumnType::Char) return v;
        return convert_text(v.str(), t);
    case Kind::Number:
        // Any numeric column takes a number unchanged. This code does no narrowing between numeric
        // types.
        if (is_numeric(ct)) return v;
        if (ct == ColumnType::Char) return Value(v.to_text());
        return std::nullopt;
    case Kind::Date:
        if (ct == ColumnType::Date) return v;
        // A date converts to a datetime at Time{}, and a datetime converts to a date by keeping
        // only its date. A time never becomes a date or a datetime.
        if (ct == ColumnType::DateTime) return Value(DateTime{v.date(), Time{}});
        if (ct == ColumnType::Char) return Value(v.to_text());
        return std::nullopt;
    case Kind::DateTime:
        if (ct == ColumnType::DateTime) return v;
        if (ct == ColumnType::Date) return Value(v.datetime().date);
        if (ct == ColumnType::Time) return Value(v.datetime().time);
        if (ct == ColumnType::Char) return Value(v.to_text());
        return std::nullopt;
    case Kind::Time:
        if (ct == ColumnType::Time) return v;
        if (ct == ColumnType::Char) return Value(v.to_text());
        return std::nullopt;
    }
    return std::nullopt;
}

Value initial_value(const ColumnDef& c) {
    // An empty initial value given on a text column is the empty text.
    if (c.initial.empty()) return c.empty_initial && c.type.type == ColumnType::Char ? Value("") : Value();
    // "today" is matched without regard to case. A numeric column given it starts null.
    if (is_today(c.initial)) {
        switch (c.type.type) {
        case ColumnType::DateTime: return Value(now_local());
        case ColumnType::Time: return Value(now_local().time);
        case ColumnType::Date: return Value(today_local());
        case ColumnType::Char: return Value(format_date_iso(today_local()));
        default: return Value();
        }
    }
    // The initial text goes through the same rule as SetItem. Text that does not convert gives
    // null rather than an error.
    auto v = to_column_type(Value(c.initial), c.type);
    return v ? std::move(*v) : Value();
}

}  // namespace platform::dw
