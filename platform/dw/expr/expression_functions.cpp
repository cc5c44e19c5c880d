// Built-in functions of the expression language: the name table, and the
// conversion, number and date functions. Text functions live in
// expression_text.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/dw/expr/expression_internal.h"
#include "platform/dw/format/format.h"

namespace platform::dw {
namespace {

// One row of the name table; max_args of -1 sets no upper limit.
struct Builtin {
    std::string_view name;
    Fn fn;
    int min_args;
    int max_args;  // -1: no limit
};

// find_builtin searches this table linearly; the array length is fixed at 50 entries.
constexpr std::array<Builtin, 50> kBuiltins{{
    {"if", Fn::If, 3, 3},           {"isnull", Fn::IsNull, 1, 1},
    {"not", Fn::Not, 1, 1},         {"string", Fn::String, 1, 2},
    {"number", Fn::Number, 1, 1},   {"integer", Fn::Integer, 1, 1},
    {"int", Fn::Int, 1, 1},         {"long", Fn::Long, 1, 1},
    {"real", Fn::Real, 1, 1},       {"dec", Fn::Dec, 1, 1},
    {"abs", Fn::Abs, 1, 1},         {"round", Fn::Round, 1, 2},
    {"truncate", Fn::Truncate, 1, 2}, {"mod", Fn::Mod, 2, 2},
    {"min", Fn::Min, 2, -1},        {"max", Fn::Max, 2, -1},
    {"len", Fn::Len, 1, 1},         {"left", Fn::Left, 2, 2},
    {"right", Fn::Right, 2, 2},     {"mid", Fn::Mid, 2, 3},
    {"pos", Fn::Pos, 2, 3},         {"trim", Fn::Trim, 1, 1},
    {"lefttrim", Fn::LeftTrim, 1, 1}, {"righttrim", Fn::RightTrim, 1, 1},
    {"upper", Fn::Upper, 1, 1},     {"lower", Fn::Lower, 1, 1},
    {"fill", Fn::Fill, 2, 2},       {"space", Fn::Space, 1, 1},
    {"replace", Fn::Replace, 4, 4}, {"isdate", Fn::IsDate, 1, 1},
    {"isnumber", Fn::IsNumber, 1, 1}, {"istime", Fn::IsTime, 1, 1},
    {"date", Fn::Date, 1, 3},       {"datetime", Fn::DateTime, 1, 2},
    {"time", Fn::Time, 1, 4},       {"today", Fn::Today, 0, 0},
    {"now", Fn::Now, 0, 0},         {"year", Fn::Year, 1, 1},
    {"month", Fn::Month, 1, 1},     {"day", Fn::Day, 1, 1},
    {"hour", Fn::Hour, 1, 1},       {"minute", Fn::Minute, 1, 1},
    {"second", Fn::Second, 1, 1},   {"daysafter", Fn::DaysAfter, 2, 2},
    {"relativedate", Fn::RelativeDate, 2, 2}, {"rgb", Fn::Rgb, 3, 3},
    {"bitmap", Fn::Bitmap, 1, 1},   {"char", Fn::Char, 1, 1},
    {"asc", Fn::Asc, 1, 1},         {"match", Fn::Match, 2, 2},
}};

// Stores msg in error and returns false, so callers can write "return bad(...)".
bool bad(std::string& error, std::string msg) {
    error = std::move(msg);
    return false;
}

// A number, or text that reads as one.
std::optional<double> to_number(const Value& v) {
    // Only numbers and text that parses as a number count; dates and times give nullopt.
    if (v.kind() == Kind::Number) return v.num();
    if (v.kind() == Kind::String) return parse_number(v.str());
    return std::nullopt;
}

// The date of a date, date-time or date text; nullopt otherwise.
std::optional<Date> date_of(const Value& v) {
    switch (v.kind()) {
        case Kind::Date: return v.date();
        case Kind::DateTime: return v.datetime().date;
        case Kind::String: return parse_date(v.str());
        default: return std::nullopt;
    }
}

// A plain Date has no time part and gives nullopt.
std::optional<Time> time_of(const Value& v) {
    switch (v.kind()) {
        case Kind::Time: return v.time();
        case Kind::DateTime: return v.datetime().time;
        case Kind::String: return parse_time(v.str());
        default: return std::nullopt;
    }
}

// A whole number argument within a sane range for counts and offsets.
bool whole_arg(const Value& v, long long& out, std::string& error) {
    std::optional<double> d = to_number(v);
    if (!d) return bad(error, "expected a number");
    // The ±1e15 bound keeps the cast to long long in range. Truncation goes toward zero, so 2.9
    // gives 2 and -2.9 gives -2.
    if (std::fabs(*d) > 1e15) return bad(error, "number out of range");
    out = static_cast<long long>(std::trunc(*d));
    return true;
}

bool number_arg(const Value& v, double& out, std::string& error) {
    std::optional<double> d = to_number(v);
    if (!d) return bad(error, std::string("expected a number"));
    out = *d;
    return true;
}

bool conversion(Fn fn, const Value& v, Value& out) {
    std::optional<double> d = to_number(v);
    // out was already reset to null by call_builtin.
    if (!d) return true;  // text that is no number converts to null
    switch (fn) {
        case Fn::Integer:
        // integer(-2.7) and long(-2.7) are -2, int(-2.7) is -3; number, real and dec keep the
        // value unchanged.
        case Fn::Long: out = Value(std::trunc(*d)); break;
        case Fn::Int: out = Value(std::floor(*d)); break;
        default: out = Value(*d); break;
    }
    return true;
}

bool numeric(Fn fn, std::span<const Value> args, Value& out, std::string& error) {
    double x = 0;
    if (!number_arg(args[0], x, error)) return false;
    switch (fn) {
        case Fn::Abs: out = Value(std::fabs(x)); return true;
        case Fn::Round:
        case Fn::Truncate: {
            long long n = 0;
            // With one argument the places count stays 0; the count is then clamped to ±340.
            if (args.size() > 1 && !whole_arg(args[1], n, error)) return false;
            int places = static_cast<int>(std::clamp<long long>(n, -340, 340));
            out = Value(fn == Fn::Round ? round_decimal(x, places) : truncate_decimal(x, places));
            return true;
        }
        case Fn::Mod: {
            double y = 0;
            if (!number_arg(args[1], y, error)) return false;
            if (y == 0) return bad(error, "division by zero");
            // fmod keeps the sign of x, so mod(-7, 3) is -1.
            out = Value(std::fmod(x, y));
            return true;
        }
        default: {  // Rgb
            double g = 0, b = 0;
            if (!number_arg(args[1], g, error) || !number_arg(args[2], b, error)) return false;
            // For rgb(1, 2, 3) the result is 1 + 512 + 196608 = 197121; the parts are truncated
            // but not clamped.
            out = Value(std::trunc(x) + 256 * std::trunc(g) + 65536 * std::trunc(b));
            return true;
        }
    }
}

// Nulls were filtered out by call_builtin. Ties keep the earlier argument because the test is
// strict. The original value is returned, so min(3, "2") yields the text "2".
bool extreme(Fn fn, std::span<const Value> args, Value& out, std::string& error) {
    size_t best = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        int c = 0;
        if (!compare_values(args[i], args[best], c)) return bad(error, "arguments cannot be compared");
        if ((fn == Fn::Min && c < 0) || (fn == Fn::Max && c > 0)) best = i;
    }
    out = args[best];
    return true;
}

// date(x) or date(year, month, day); null when no such date exists.
bool make_date(std::span<const Value> args, Value& out, std::string& error) {
    if (args.size() == 1) {
        // A single argument that does not convert gives null, not an error.
        if (std::optional<Date> d = date_of(args[0])) out = Value(*d);
        return true;
    }
    if (args.size() != 3) return bad(error, "expected 1 or 3 arguments");
    long long y = 0, m = 0, d = 0;
    if (!whole_arg(args[0], y, error) || !whole_arg(args[1], m, error) || !whole_arg(args[2], d, error))
        return false;
    // Fields out of range give null rather than an error, and they are checked before the casts to
    // int.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return true;
    Date date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
    // valid_date rejects days that do not exist in the month, such as February 30, which then
    // gives null.
    if (valid_date(date)) out = Value(date);
    return true;
}

// time(x) or time(hour, minute, second[, microsecond]).
bool make_time(std::span<const Value> args, Value& out, std::string& error) {
    if (args.size() == 1) {
        if (std::optional<Time> t = time_of(args[0])) out = Value(*t);
        return true;
    }
    // Two arguments are an error; a microsecond left out stays 0 because f is zero-initialised.
    if (args.size() < 3) return bad(error, "expected 1, 3 or 4 arguments");
    std::array<long long, 4> f{};
    for (size_t i = 0; i < args.size(); ++i)
        if (!whole_arg(args[i], f[i], error)) return false;
    for (long long part : f)
        if (part < 0 || part > 999999) return true;
    Time t{static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]), static_cast<int>(f[3])};
    if (valid_time(t)) out = Value(t);
    return true;
}

bool make_datetime(std::span<const Value> args, Value& out) {
    if (args.size() == 1) {
        // Texts that do not parse and other kinds leave null; this function has no error path.
        if (args[0].kind() == Kind::DateTime) out = args[0];
        else if (args[0].kind() == Kind::Date) out = Value(DateTime{args[0].date(), Time{}});
        else if (args[0].kind() == Kind::String) {
            if (auto dt = parse_datetime(args[0].str())) out = Value(*dt);
        }
        return true;
    }
    // With two arguments, the date comes from the first and the time from the second; if either
    // does not convert the result is null.
    std::optional<Date> d = date_of(args[0]);
    std::optional<Time> t = time_of(args[1]);
    if (d && t) out = Value(DateTime{*d, *t});
    return true;
}

bool date_part(Fn fn, const Value& v, Value& out, std::string& error) {
    // A number is an error, while other kinds that do not convert give null. hour() of a plain
    // Date is null, because time_of does not read a Date.
    if (v.kind() == Kind::Number) return bad(error, "expected a date or time");
    if (fn == Fn::Year || fn == Fn::Month || fn == Fn::Day) {
        std::optional<Date> d = date_of(v);
        if (!d) return true;
        out = Value(fn == Fn::Year ? d->year : fn == Fn::Month ? d->month : d->day);
        return true;
    }
    std::optional<Time> t = time_of(v);
    if (!t) return true;
    out = Value(fn == Fn::Hour ? t->hour : fn == Fn::Minute ? t->minute : t->second);
    return true;
}

bool date_arith(Fn fn, std::span<const Value> args, Value& out, std::string& error) {
    std::optional<Date> d = date_of(args[0]);
    // Text that is not a date gives null; any other kind is an error.
    if (!d) return args[0].kind() == Kind::String ? true : bad(error, "expected a date");
    if (fn == Fn::DaysAfter) {
        std::optional<Date> d2 = date_of(args[1]);
        if (!d2) return args[1].kind() == Kind::String ? true : bad(error, "expected a date");
        // daysafter(d1, d2) is d2 minus d1 in days, so 2024-01-01 to 2024-03-01 gives 60.
        out = Value(static_cast<double>(days_from_civil(*d2) - days_from_civil(*d)));
        return true;
    }
    long long n = 0;
    if (!whole_arg(args[1], n, error)) return false;
    // Offsets beyond ±4,000,000 days give null; relativedate(2024-01-31, 1) gives 2024-02-01.
    if (std::llabs(n) > 4000000) return true;
    Date r = civil_from_days(days_from_civil(*d) + n);
    if (valid_date(r)) out = Value(r);
    return true;
}

}  // namespace

// The name must match exactly, so callers pass it in lower case.
bool find_builtin(std::string_view lower_name, Fn& fn, int& min_args, int& max_args) {
    for (const Builtin& b : kBuiltins) {
        if (b.name == lower_name) {
            fn = b.fn;
            min_args = b.min_args;
            max_args = b.max_args;
            return true;
        }
    }
    return false;
}

bool call_builtin(Fn fn, std::span<const Value> args, Value& out, std::string& error) {
    // Every path that writes nothing returns null.
    out = Value();
    // Functions that see null; all others give null when any argument is.
    switch (fn) {
        // These cases run before the null check below, so they answer 0 or 1 even for a null
        // argument; today and now take no arguments.
        case Fn::IsNull: out = Value(args[0].is_null() ? 1 : 0); return true;
        case Fn::IsDate:
            out = Value(args[0].kind() == Kind::Date || args[0].kind() == Kind::DateTime ||
                                (args[0].kind() == Kind::String && parse_date(args[0].str()))
                            ? 1 : 0);
            return true;
        case Fn::IsNumber: out = Value(to_number(args[0]) ? 1 : 0); return true;
        case Fn::IsTime:
            out = Value(args[0].kind() == Kind::Time ||
                                (args[0].kind() == Kind::String && parse_time(args[0].str()))
                            ? 1 : 0);
            return true;
        case Fn::Today: out = Value(today_local()); return true;
        case Fn::Now: out = Value(now_local().time); return true;
        default: break;
    }
    // For all other functions, any null argument makes the result null without an error.
    for (const Value& a : args)
        if (a.is_null()) return true;

    switch (fn) {
        case Fn::Not: out = Value(truthy(args[0]) ? 0 : 1); return true;
        case Fn::String:
            // With two arguments the second is read as text and used as the format.
            out = Value(args.size() == 1 ? args[0].to_text() : format_value(args[0], args[1].to_text()));
            return true;
        case Fn::Number: case Fn::Integer: case Fn::Int: case Fn::Long: case Fn::Real: case Fn::Dec:
            return conversion(fn, args[0], out);
        case Fn::Abs: case Fn::Round: case Fn::Truncate: case Fn::Mod: case Fn::Rgb:
            return numeric(fn, args, out, error);
        case Fn::Min: case Fn::Max: return extreme(fn, args, out, error);
        case Fn::Date: return make_date(args, out, error);
        case Fn::Time: return make_time(args, out, error);
        case Fn::DateTime: return make_datetime(args, out);
        case Fn::Year: case Fn::Month: case Fn::Day: case Fn::Hour: case Fn::Minute: case Fn::Second:
            return date_part(fn, args[0], out, error);
        case Fn::DaysAfter: case Fn::RelativeDate: return date_arith(fn, args, out, error);
        case Fn::Bitmap: out = Value(args[0].to_text()); return true;
        // Every Fn not handled above goes to the text functions.
        default: return call_text_builtin(fn, args, out, error);
    }
}

}  // namespace platform::dw
