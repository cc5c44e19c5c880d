/*
 * Binds a retrieval's given values to the definition's declared arguments. For each declared
 * argument, arg_type turns the type name into a conversion target and a list flag, convert fits
 * the given value to that target (convert_text parses text), and bind_arguments collects the
 * results as named db::Params plus a name-to-value list. Binding stops at the first value that
 * does not fit, with error built from type_word and describe_value. Positional values past the
 * declared count are dropped unless they carry a name.
 */
#include "platform/dw/retrieve_args.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace platform::dw {
namespace {

enum class ArgType { Any, String, Number, Date, DateTime, Time };

using text::lower;

// "number", "stringlist", "DateTime" ... An unknown type name binds values
// as they come rather than refusing the retrieval.
ArgType arg_type(std::string_view declared, bool& is_list) {
    // Case is ignored, and a "list" suffix sets is_list and is cut off, so "NumberList" becomes
    // "number". The size check keeps the bare word "list" whole; it then matches no name and binds
    // as Any.
    std::string t = lower(declared);
    is_list = t.size() > 4 && t.ends_with("list");
    if (is_list) t.resize(t.size() - 4);
    static const std::pair<const char*, ArgType> kNames[] = {
        {"number", ArgType::Number},   {"long", ArgType::Number},     {"ulong", ArgType::Number},
        {"integer", ArgType::Number},  {"int", ArgType::Number},      {"decimal", ArgType::Number},
        {"real", ArgType::Number},     {"double", ArgType::Number},   {"unsignedlong", ArgType::Number},
        {"string", ArgType::String},   {"char", ArgType::String},     {"date", ArgType::Date},
        {"datetime", ArgType::DateTime}, {"time", ArgType::Time},
    };
    // Names match whole words only, so "integers" or "varchar" fall through to Any.
    for (const auto& [name, type] : kNames)
        if (t == name) return type;
    return ArgType::Any;
}

const char* type_word(ArgType t) {
    switch (t) {
        case ArgType::Number: return "a number";
        case ArgType::Date: return "a date";
        case ArgType::DateTime: return "a date-time";
        case ArgType::Time: return "a time";
        default: return "a text";
    }
}

// On nullopt, out is left untouched and false is returned.
template <class T>
bool take(const std::optional<T>& parsed, Value& out) {
    if (!parsed) return false;
    out = Value(*parsed);
    return true;
}

bool convert_text(const std::string& s, ArgType t, Value& out) {
    // Text that is empty after trimming binds as null for every type, even a number argument.
    if (text::trim(s).empty()) {
        out = Value();
        return true;
    }
    switch (t) {
        case ArgType::Number: return take(parse_number(s), out);
        case ArgType::Date: {
            // A text that parse_date refuses but parse_datetime accepts still fits a date
            // argument: only its date part is kept.
            if (take(parse_date(s), out)) return true;
            auto dt = parse_datetime(s);
            return dt && take(std::optional<Date>(dt->date), out);
        }
        case ArgType::DateTime: return take(parse_datetime(s), out);
        case ArgType::Time: return take(parse_time(s), out);
        // Any and String keep the text exactly as given, untrimmed.
        default: out = Value(s); return true;
    }
}

// Text is parsed; other kinds convert where nothing that matters is lost (a
// date-time's date or time, a date's midnight).
bool convert(const Value& v, ArgType t, Value& out) {
    if (v.is_null() || t == ArgType::Any || (t == ArgType::String && v.kind() == Kind::String)) {
        out = v;
        return true;
    }
    // Any non-text kind fits a String argument through its to_text form, so a string target never
    // fails.
    if (t == ArgType::String) {
        out = Value(v.to_text());
        return true;
    }
    // out starts as v, so kinds that already match pass through unchanged.
    out = v;
    switch (v.kind()) {
        case Kind::String: return convert_text(v.str(), t, out);
        case Kind::Number: return t == ArgType::Number;
        case Kind::Time: return t == ArgType::Time;
        case Kind::Date:
            // A date becomes a date-time by pairing it with a default Time.
            if (t == ArgType::DateTime) out = Value(DateTime{v.date(), Time{}});
            return t == ArgType::Date || t == ArgType::DateTime;
        case Kind::DateTime:
            if (t == ArgType::Date) out = Value(v.datetime().date);
            if (t == ArgType::Time) out = Value(v.datetime().time);
            // A date-time fits Date, Time or DateTime; only a Number target refuses it.
            return t != ArgType::Number;
        case Kind::Null: return true;
    }
    return true;
}

// Longer texts are cut to their first 40 bytes plus "...", so the error stays short.
std::string describe_value(const Value& v) {
    std::string text = v.to_text();
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    return "\"" + text + "\"";
}

}  // namespace

bool bind_arguments(std::span<const ArgumentDef> declared, std::span<const db::Param> args,
                    BoundArguments& out, std::string& error) {
    // Both lists are cleared first, so after a false return they hold only the arguments bound
    // before the failing one.
    out.params.clear();
    out.named.clear();
    for (size_t i = 0; i < declared.size(); ++i) {
        const ArgumentDef& d = declared[i];
        bool is_list = false;
        ArgType t = arg_type(d.type, is_list);
        // A missing positional value binds as null, or as an empty list for a list argument.
        const db::Param* given = i < args.size() ? &args[i] : nullptr;
        // Produces, for example, "Retrieval argument 2 (id) must be a number, not "abc"."; the
        // position is 1-based.
        auto fail = [&](const Value& v) {
            error = "Retrieval argument " + std::to_string(i + 1) + " (" + d.name + ") must be " +
                    type_word(t) + ", not " + describe_value(v) + ".";
            return false;
        };
        if (is_list) {
            std::vector<Value> items;
            if (given != nullptr && given->is_list) {
                items.reserve(given->list.size());
                // Each item is converted on its own, and the first misfit fails the whole binding,
                // naming that item.
                for (const Value& v : given->list) {
                    Value c;
                    if (!convert(v, t, c)) return fail(v);
                    items.push_back(std::move(c));
                }
            } else if (given != nullptr) {
                Value c;
                if (!convert(given->value, t, c)) return fail(given->value);
                items.push_back(std::move(c));
            }
            out.params.push_back(db::Param::of_list(d.name, std::move(items)));
            // A list argument's entry in named is null: only params carries its items.
            out.named.emplace_back(d.name, Value());
            continue;
        }
        Value c;
        if (given != nullptr && given->is_list) {
            error = "Retrieval argument " + std::to_string(i + 1) + " (" + d.name +
                    ") takes one value, not a list.";
            return false;
        }
        // With no given value, c stays a default Value, so the argument binds as null.
        if (given != nullptr && !convert(given->value, t, c)) return fail(given->value);
        out.params.emplace_back(d.name, c);
        out.named.emplace_back(d.name, std::move(c));
    }
    // Positional values beyond the declared ones have nothing to fill; named
    // ones bind their own markers.
    for (size_t i = declared.size(); i < args.size(); ++i)
        if (!args[i].name.empty()) out.params.push_back(args[i]);
    return true;
}

}  // namespace platform::dw
