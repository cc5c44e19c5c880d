/*
 * Implements in_value and out_value. Each in-conversion switches on the hd_variant type tag and
 * coerces through a few shared readers: numbers all pass through double, integer targets are
 * rounded and range-checked, and text is checked as UTF-8 before use. Out-conversions overwrite
 * out with a fresh value of one type, duplicating text through dup_text. The text and string-array
 * writers assign out only once the new value exists. Conv tells the caller whether the value
 * fitted, was null, held bad text or ran out of memory.
 */
#include "platform/automation/convert.h"
#include "platform/text.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform::automation {

namespace {

// Case-insensitive comparison, used for the "true" and "false" texts.
bool ieq(std::string_view a, std::string_view b) { return text::iequals(a, b); }

// Text of a STR value; Null for a null text, BadText for malformed UTF-8.
Conv read_text(const hd_variant& v, std::string_view& out) {
    // A STR with a null pointer is the null text, as out_value(NullableText) writes it, distinct
    // from an empty text with a pointer.
    if (!v.u.str.ptr) return Conv::Null;
    out = std::string_view(v.u.str.ptr, v.u.str.len);
    return valid_utf8(out) ? Conv::Ok : Conv::BadText;
}

// Any numeric or numeric-text value as a double.
Conv read_number(const hd_variant& v, double& out) {
    // EMPTY reads as 0 while NULL refuses; DATE and every other unlisted tag fall to Mismatch, so
    // a date never converts to a number.
    switch (v.type) {
        case HD_VT_EMPTY: out = 0; return Conv::Ok;
        case HD_VT_NULL: return Conv::Null;
        case HD_VT_I2: out = v.u.i2; return Conv::Ok;
        case HD_VT_I4: out = v.u.i4; return Conv::Ok;
        case HD_VT_UI4: out = v.u.ui4; return Conv::Ok;
        // Infinities and NaN are refused rather than passed on.
        case HD_VT_R8: out = v.u.r8; return std::isfinite(out) ? Conv::Ok : Conv::Mismatch;
        case HD_VT_BOOL: out = v.u.b ? 1 : 0; return Conv::Ok;
        case HD_VT_STR: {
            std::string_view s;
            if (Conv c = read_text(v, s); c != Conv::Ok) return c;
            // Text goes through parse_number, e.g. "42" gives 42; a failed or non-finite parse is
            // a Mismatch.
            auto d = parse_number(s);
            if (!d || !std::isfinite(*d)) return Conv::Mismatch;
            out = *d;
            return Conv::Ok;
        }
        default: return Conv::Mismatch;
    }
}

template <class I>
Conv read_integer(const hd_variant& v, I& out) {
    double d = 0;
    if (Conv c = read_number(v, d); c != Conv::Ok) return c;
    // Rounded in the current rounding mode, by default to nearest with ties to even: 2.5 gives 2
    // and 3.5 gives 4.
    d = std::nearbyint(d);
    // The bounds are checked on the rounded double, so 40000 into int16_t or -1 into uint32_t is a
    // Mismatch rather than a wrapped value.
    if (d < static_cast<double>(std::numeric_limits<I>::min()) ||
        d > static_cast<double>(std::numeric_limits<I>::max()))
        return Conv::Mismatch;
    out = static_cast<I>(d);
    return Conv::Ok;
}

Conv write_text(std::string_view s, hd_variant& out) {
    if (!valid_utf8(s)) return Conv::BadText;
    // The wire length is 32-bit, so longer text cannot be described and is reported as NoMemory.
    if (s.size() > std::numeric_limits<uint32_t>::max()) return Conv::NoMemory;
    char* p = dup_text(s);
    if (!p) return Conv::NoMemory;
    // out is written only after the copy exists, so any failure leaves out untouched.
    out = hd_variant{};
    out.type = HD_VT_STR;
    out.u.str.ptr = p;
    out.u.str.len = static_cast<uint32_t>(s.size());
    return Conv::Ok;
}

Conv write_date(const DateTime& dt, hd_variant& out) {
    out = hd_variant{};
    out.type = HD_VT_DATE;
    out.u.date = to_wire_date(dt);
    return Conv::Ok;
}

}  // namespace

// EMPTY gives the empty text; numbers and booleans are printed, and a date is printed in ISO form.
Conv in_value(const hd_variant& v, std::string& out) {
    switch (v.type) {
        case HD_VT_EMPTY: out.clear(); return Conv::Ok;
        case HD_VT_NULL: return Conv::Null;
        case HD_VT_STR: {
            std::string_view s;
            if (Conv c = read_text(v, s); c != Conv::Ok) return c;
            out.assign(s);
            return Conv::Ok;
        }
        case HD_VT_I2: out = std::to_string(v.u.i2); return Conv::Ok;
        case HD_VT_I4: out = std::to_string(v.u.i4); return Conv::Ok;
        case HD_VT_UI4: out = std::to_string(v.u.ui4); return Conv::Ok;
        case HD_VT_R8:
            if (!std::isfinite(v.u.r8)) return Conv::Mismatch;
            out = format_number(v.u.r8);
            return Conv::Ok;
        // Booleans become the words that in_value(bool) accepts back.
        case HD_VT_BOOL: out = v.u.b ? "true" : "false"; return Conv::Ok;
        case HD_VT_DATE: {
            DateTime dt = from_wire_date(v.u.date);
            // Time{} is midnight, so a date at midnight prints with format_date_iso alone and any
            // other time prints the full date-time.
            out = dt.time == Time{} ? format_date_iso(dt.date) : format_datetime_iso(dt);
            return Conv::Ok;
        }
        default: return Conv::Mismatch;
    }
}

Conv in_value(const hd_variant& v, int16_t& out) { return read_integer(v, out); }
Conv in_value(const hd_variant& v, int32_t& out) { return read_integer(v, out); }
Conv in_value(const hd_variant& v, uint32_t& out) { return read_integer(v, out); }
Conv in_value(const hd_variant& v, double& out) { return read_number(v, out); }

Conv in_value(const hd_variant& v, bool& out) {
    // The texts "true" and "false" in any case are tried first; other text, including "1" or "0",
    // goes on to the numeric reader.
    if (v.type == HD_VT_STR && v.u.str.ptr) {
        std::string_view s(v.u.str.ptr, v.u.str.len);
        if (ieq(s, "true")) { out = true; return Conv::Ok; }
        if (ieq(s, "false")) { out = false; return Conv::Ok; }
    }
    double d = 0;
    if (Conv c = read_number(v, d); c != Conv::Ok) return c;
    // Any nonzero number is true, e.g. 2 or 0.5.
    out = d != 0;
    return Conv::Ok;
}

Conv in_value(const hd_variant& v, DateTime& out) {
    // Only DATE and STR tags convert; EMPTY, numbers and all other tags are a Mismatch.
    if (v.type == HD_VT_NULL) return Conv::Null;
    if (v.type == HD_VT_DATE) {
        DateTime dt = from_wire_date(v.u.date);
        // A wire date that decodes to an impossible date or time is refused.
        if (!valid_date(dt.date) || !valid_time(dt.time)) return Conv::Mismatch;
        out = dt;
        return Conv::Ok;
    }
    if (v.type != HD_VT_STR) return Conv::Mismatch;
    std::string_view s;
    if (Conv c = read_text(v, s); c != Conv::Ok) return c;
    auto dt = parse_datetime(s);
    if (!dt) return Conv::Mismatch;
    out = *dt;
    return Conv::Ok;
}

Conv in_value(const hd_variant& v, Date& out) {
    // Text is parsed as a date alone; other tags, and a null text, go through the DateTime reader
    // and keep its date part.
    if (v.type == HD_VT_STR && v.u.str.ptr) {
        std::string_view s;
        if (Conv c = read_text(v, s); c != Conv::Ok) return c;
        auto d = parse_date(s);
        if (!d) return Conv::Mismatch;
        out = *d;
        return Conv::Ok;
    }
    DateTime dt;
    if (Conv c = in_value(v, dt); c != Conv::Ok) return c;
    out = dt.date;
    return Conv::Ok;
}

Conv in_value(const hd_variant& v, Time& out) {
    // Text is parsed as a time alone; other tags, and a null text, go through the DateTime reader
    // and keep its time part.
    if (v.type == HD_VT_STR && v.u.str.ptr) {
        std::string_view s;
        if (Conv c = read_text(v, s); c != Conv::Ok) return c;
        auto t = parse_time(s);
        if (!t) return Conv::Mismatch;
        out = *t;
        return Conv::Ok;
    }
    DateTime dt;
    if (Conv c = in_value(v, dt); c != Conv::Ok) return c;
    out = dt.time;
    return Conv::Ok;
}

Conv in_value(const hd_variant& v, std::vector<std::string>& out) {
    if (v.type == HD_VT_EMPTY) { out.clear(); return Conv::Ok; }
    if (v.type == HD_VT_NULL) return Conv::Null;
    if (v.type != HD_VT_STRARRAY) return Conv::Mismatch;
    // A nonzero count with no item array is malformed; a zero count without one is an empty list.
    if (v.u.arr.count > 0 && !v.u.arr.items) return Conv::Mismatch;
    std::vector<std::string> items;
    items.reserve(v.u.arr.count);
    // Filled into a local vector so out is unchanged if any item is null or not UTF-8.
    for (uint32_t i = 0; i < v.u.arr.count; ++i) {
        const char* p = v.u.arr.items[i];
        // One null item makes the whole list null.
        if (!p) return Conv::Null;
        std::string_view s(p);
        if (!valid_utf8(s)) return Conv::BadText;
        items.emplace_back(s);
    }
    out = std::move(items);
    return Conv::Ok;
}

Conv in_value(const hd_variant& v, Variant& out) {
    // Copied first so that, if copying fails, out still holds its old value; only then is that
    // value cleared.
    hd_variant tmp;
    if (!copy(tmp, v)) return Conv::NoMemory;
    clear(*out.raw());
    *out.raw() = tmp;
    return Conv::Ok;
}

Conv out_value(const std::string& x, hd_variant& out) { return write_text(x, out); }
Conv out_value(const std::optional<std::string>& x, hd_variant& out) {
    // nullopt becomes an empty STR text, not the null text; NullableText exists for the latter.
    return write_text(x ? std::string_view(*x) : std::string_view(), out);
}

Conv out_value(int16_t x, hd_variant& out) {
    out = hd_variant{};
    out.type = HD_VT_I2;
    out.u.i2 = x;
    return Conv::Ok;
}
Conv out_value(int32_t x, hd_variant& out) {
    out = hd_variant{};
    out.type = HD_VT_I4;
    out.u.i4 = x;
    return Conv::Ok;
}
Conv out_value(const std::optional<int32_t>& x, hd_variant& out) {
    // nullopt becomes a NULL-tagged value, unlike the optional text.
    if (x) return out_value(*x, out);
    out = hd_variant{};
    out.type = HD_VT_NULL;
    return Conv::Ok;
}
Conv out_value(const NullableText& x, hd_variant& out) {
    if (x.value) return write_text(*x.value, out);
    // The zeroed value leaves str.ptr null, which read_text reads back as Conv::Null.
    out = hd_variant{};
    out.type = HD_VT_STR;  // a NULL pointer: the null text
    return Conv::Ok;
}
Conv out_value(uint32_t x, hd_variant& out) {
    out = hd_variant{};
    out.type = HD_VT_UI4;
    out.u.ui4 = x;
    return Conv::Ok;
}
Conv out_value(double x, hd_variant& out) {
    out = hd_variant{};
    out.type = HD_VT_R8;
    out.u.r8 = x;
    return Conv::Ok;
}
Conv out_value(bool x, hd_variant& out) {
    out = hd_variant{};
    out.type = HD_VT_BOOL;
    out.u.b = x ? 1 : 0;
    return Conv::Ok;
}
// A date alone travels as a date-time at midnight, which in_value(std::string) prints as a date
// alone.
Conv out_value(const Date& x, hd_variant& out) { return write_date(DateTime{x, Time{}}, out); }
Conv out_value(const DateTime& x, hd_variant& out) { return write_date(x, out); }
// A time alone is a time of day on the automation zero date.
Conv out_value(const Time& x, hd_variant& out) {
    // in_value(Time) recovers x from this value through the DateTime reader.
    return write_date(DateTime{Date{1899, 12, 30}, x}, out);
}

Conv out_value(const std::vector<std::string>& x, hd_variant& out) {
    // Every item is checked before anything is allocated, so bad text fails before out changes.
    for (const auto& s : x)
        if (!valid_utf8(s)) return Conv::BadText;
    try {
        Variant v(x);
        // The Variant's boundary value moves into out, and the Variant is zeroed so the array
        // belongs to out alone.
        out = *v.raw();
        *v.raw() = hd_variant{};
        return Conv::Ok;
    } catch (const std::bad_alloc&) {
        return Conv::NoMemory;
    }
}

Conv out_value(const Variant& x, hd_variant& out) {
    // A deep copy through copy; its failure is reported as NoMemory.
    return copy(out, *x.raw()) ? Conv::Ok : Conv::NoMemory;
}

}  // namespace platform::automation
