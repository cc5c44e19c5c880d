// Typed values inside definition text: stored rows and initial values.
#include <cmath>

#include "platform/dw/definition/definition_text.h"

namespace platform::dw::deftext {

namespace {

// Converts stored text to a column type: empty text is null for every type, Char keeps the text as
// is, and the rest go through the shared parsers. Any type other than numeric, Char, Date and
// DateTime is read as a time.
std::optional<Value> from_text(const std::string& text, ColumnType t) {
    if (text.empty()) return Value();
    if (t == ColumnType::Char) return Value(text);
    if (is_numeric(t)) {
        if (auto d = parse_number(text)) return Value(*d);
    } else if (t == ColumnType::Date) {
        if (auto d = parse_date(text)) return Value(*d);
    } else if (t == ColumnType::DateTime) {
        if (auto d = parse_datetime(text)) return Value(*d);
    } else if (auto d = parse_time(text)) {
        return Value(*d);
    }
    return std::nullopt;
}

Date date_of(const toml::date& d) { return Date{d.year, d.month, d.day}; }

Time time_of(const toml::time& t) {
    // Nanoseconds are cut to whole microseconds, so 123456789 becomes 123456.
    return Time{t.hour, t.minute, t.second, static_cast<int>(t.nanosecond / 1000)};
}

}  // namespace

std::optional<Value> stored_value(const toml::node& n, const TypeSpec& type_spec) {
    const ColumnType t = type_spec.type;
    // A TOML string follows the same text rules as initial values, so "" reads as null and "12.5"
    // fits a numeric column.
    if (auto s = n.as_string()) return from_text(s->get(), t);
    if (auto i = n.as_integer()) {
        if (is_numeric(t)) return Value(static_cast<double>(i->get()));
        if (t == ColumnType::Char) return Value(std::to_string(i->get()));
    } else if (auto f = n.as_floating_point()) {
        // TOML allows inf and nan; neither becomes a value.
        if (!std::isfinite(f->get())) return std::nullopt;
        if (is_numeric(t)) return Value(f->get());
        if (t == ColumnType::Char) return Value(format_number(f->get()));
    } else if (auto b = n.as_boolean()) {
        // Only numeric columns take a boolean, as 1 or 0; Char, date and time columns refuse it.
        if (is_numeric(t)) return Value(b->get() ? 1 : 0);
    } else if (auto d = n.as_date()) {
        // TOML allows year 0; the engine's dates start at year 1.
        const Date date = date_of(d->get());
        if (!valid_date(date)) return std::nullopt;
        if (t == ColumnType::Date) return Value(date);
        // A bare date on a DateTime column reads as that day at midnight.
        if (t == ColumnType::DateTime) return Value(DateTime{date, Time{}});
    } else if (auto dt = n.as_date_time()) {
        // Only the date and time parts are used; a TOML offset is not read.
        const DateTime x{date_of(dt->get().date), time_of(dt->get().time)};
        if (t == ColumnType::DateTime && valid_date(x.date) && valid_time(x.time)) return Value(x);
    } else if (auto tm = n.as_time()) {
        const Time x = time_of(tm->get());
        if (t == ColumnType::Time && valid_time(x)) return Value(x);
    }
    return std::nullopt;
}

bool initial_fits(std::string& text, const TypeSpec& type_spec) {
    const ColumnType t = type_spec.type;
    // An empty text means no initial value and fits every type; Char takes any text.
    if (text.empty() || t == ColumnType::Char) return true;
    // The keyword is matched in any case and written back in lower case, so "Today" on a date
    // column leaves text as "today".
    if (lower(text) == "today" && (t == ColumnType::Date || t == ColumnType::DateTime)) {
        text = "today";
        return true;
    }
    return from_text(text, t).has_value();
}

}  // namespace platform::dw::deftext
