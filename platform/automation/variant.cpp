/*
 * Bridges the C value type hd_variant and its owning C++ wrapper Variant, and parses and prints
 * those values. Texts and text arrays live in malloc'd memory made by dup_text, and dispatch
 * values hold a counted reference that clear releases. Variant's constructors allocate through
 * dup_text, its copy operations go through copy, and its destructor and move assignment go through
 * clear, so every Variant owns exactly what its hd_variant points at. valid_utf8 checks text,
 * parse_typed_arg turns command-line forms into Variants, and type_name names declared types for
 * listings.
 */
#include "platform/automation/variant.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::automation {

char* dup_text(std::string_view text) noexcept {
    // One extra byte for the terminator, so empty text still yields a one-byte "" rather than
    // nullptr.
    auto* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (!p) return nullptr;
    // memcpy is skipped for empty text because its data() may be null.
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

void clear(hd_variant& v) noexcept {
    switch (v.type) {
        case HD_VT_STR:
            std::free(v.u.str.ptr);
            break;
        case HD_VT_STRARRAY:
            // Null entries are passed to free, which ignores them; a null items array frees
            // nothing.
            for (uint32_t i = 0; v.u.arr.items && i < v.u.arr.count; ++i) std::free(v.u.arr.items[i]);
            std::free(v.u.arr.items);
            break;
        case HD_VT_DISPATCH:
            if (v.u.disp.vt && v.u.disp.obj) v.u.disp.vt->release(v.u.disp.obj);
            break;
        default:
            break;
    }
    // Zeroing every field means a second clear finds no pointer or reference to release.
    v = hd_variant{};
}

bool copy(hd_variant& dst, const hd_variant& src) noexcept {
    // Starts as a shallow copy so scalar types need nothing more; only the pointer-bearing cases
    // below replace fields.
    hd_variant out = src;
    // A text with a null pointer is copied as such and stays a null text (see is_null).
    if (src.type == HD_VT_STR && src.u.str.ptr) {
        out.u.str.ptr = dup_text(std::string_view(src.u.str.ptr, src.u.str.len));
        if (!out.u.str.ptr) { dst = {}; return false; }
    } else if (src.type == HD_VT_STRARRAY) {
        out.u.arr.items = nullptr;
        out.u.arr.count = 0;
        if (src.u.arr.count > 0 && src.u.arr.items) {
            // calloc zeroes the slots, so any slot not reached yet is null and safe for clear.
            out.u.arr.items = static_cast<char**>(std::calloc(src.u.arr.count, sizeof(char*)));
            if (!out.u.arr.items) { dst = {}; return false; }
            for (uint32_t i = 0; i < src.u.arr.count; ++i) {
                // count grows before each duplication, so on failure clear(out) covers every slot
                // filled so far; null source entries stay null.
                ++out.u.arr.count;
                const char* s = src.u.arr.items[i];
                if (!s) continue;
                out.u.arr.items[i] = dup_text(s);
                if (!out.u.arr.items[i]) { clear(out); dst = {}; return false; }
            }
        }
    } else if (src.type == HD_VT_DISPATCH && src.u.disp.vt && src.u.disp.obj) {
        // A negative add_ref result leaves the copy with no vtable and no object, so clearing it
        // releases nothing; copy still reports success.
        if (src.u.disp.vt->add_ref(src.u.disp.obj) < 0) out.u.disp = {};
    }
    dst = out;
    return true;
}

hd_date to_wire_date(const DateTime& dt) {
    return hd_date{dt.date.year,     dt.date.month,    dt.date.day,          dt.time.hour,
                   dt.time.minute,   dt.time.second,   dt.time.microsecond};
}

DateTime from_wire_date(const hd_date& d) {
    return DateTime{Date{d.year, d.month, d.day}, Time{d.hour, d.minute, d.second, d.microsecond}};
}

bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        // Pages are mostly ASCII and tens of kilobytes long: skip ASCII runs
        // a word at a time (every call result crosses this check).
        for (uint64_t w[4]; i + sizeof w <= n; i += sizeof w) {
            std::memcpy(w, s + i, sizeof w);
            if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) break;
        }
        if (i >= n) break;
        unsigned c = s[i];
        if (c < 0x80) { ++i; continue; }
        size_t len;
        unsigned min;
        if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; c &= 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; c &= 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; c &= 0x07; }
        else return false;
        // A lead byte whose sequence runs past the end, such as a lone 0xE2 as the last byte, is
        // rejected.
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // Example: C3 A9 decodes to 0xE9, which is at least 0x80 and accepted; the overlong C0 80
        // decodes to 0 and fails the minimum check.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

Variant::Variant(std::string_view text) {
    // The length field is 32-bit, so longer texts are refused as an allocation failure.
    if (text.size() > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    v_.u.str.ptr = dup_text(text);
    if (!v_.u.str.ptr) throw std::bad_alloc();
    v_.u.str.len = static_cast<uint32_t>(text.size());
    v_.type = HD_VT_STR;
}

Variant::Variant(const std::vector<std::string>& items) {
    v_.type = HD_VT_STRARRAY;
    // An empty vector gives a text array with null items and count 0, which strings() and
    // to_display read as no entries.
    if (items.empty()) return;
    v_.u.arr.items = static_cast<char**>(std::calloc(items.size(), sizeof(char*)));
    if (!v_.u.arr.items) { v_ = {}; throw std::bad_alloc(); }
    for (const auto& s : items) {
        char* p = dup_text(s);
        if (!p) { clear(v_); throw std::bad_alloc(); }
        // count rises only after each successful duplication, so clear above frees exactly the
        // entries written.
        v_.u.arr.items[v_.u.arr.count++] = p;
    }
}

Variant Variant::null() {
    Variant v;
    v.v_.type = HD_VT_NULL;
    return v;
}

// No add_ref here: the destructor's release consumes the reference the caller hands over.
Variant Variant::dispatch(const hd_dispatch_vtable* vt, hd_object obj) {
    Variant v;
    v.v_.type = HD_VT_DISPATCH;
    v.v_.u.disp.vt = vt;
    v.v_.u.disp.obj = obj;
    return v;
}

Variant::Variant(const Variant& o) {
    if (!copy(v_, o.v_)) throw std::bad_alloc();
}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        hd_variant tmp;
        // The copy is made before clearing, so a failed copy throws with *this unchanged.
        if (!copy(tmp, o.v_)) throw std::bad_alloc();
        clear(v_);
        v_ = tmp;
    }
    return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
    if (this != &o) {
        clear(v_);
        v_ = o.v_;
        // The source is left zeroed so its destructor releases nothing now owned here.
        o.v_ = {};
    }
    return *this;
}

bool Variant::is_null() const {
    // A text value whose pointer is null counts as null as well.
    return v_.type == HD_VT_NULL || (v_.type == HD_VT_STR && !v_.u.str.ptr);
}

std::optional<std::string_view> Variant::text() const {
    if (v_.type != HD_VT_STR || !v_.u.str.ptr) return std::nullopt;
    return std::string_view(v_.u.str.ptr, v_.u.str.len);
}

std::optional<int64_t> Variant::integer() const {
    switch (v_.type) {
        case HD_VT_I2: return v_.u.i2;
        case HD_VT_I4: return v_.u.i4;
        case HD_VT_UI4: return v_.u.ui4;
        default: return std::nullopt;
    }
}

std::optional<double> Variant::number() const {
    // The 16- and 32-bit integers all convert to double exactly.
    if (auto i = integer()) return static_cast<double>(*i);
    if (v_.type == HD_VT_R8) return v_.u.r8;
    return std::nullopt;
}

std::optional<bool> Variant::boolean() const {
    if (v_.type != HD_VT_BOOL) return std::nullopt;
    return v_.u.b != 0;
}

std::optional<DateTime> Variant::date() const {
    if (v_.type != HD_VT_DATE) return std::nullopt;
    return from_wire_date(v_.u.date);
}

std::optional<std::vector<std::string>> Variant::strings() const {
    if (v_.type != HD_VT_STRARRAY) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v_.u.arr.count);
    for (uint32_t i = 0; v_.u.arr.items && i < v_.u.arr.count; ++i)
        out.emplace_back(v_.u.arr.items[i] ? v_.u.arr.items[i] : "");
    return out;
}

std::string Variant::to_display() const {
    switch (v_.type) {
        case HD_VT_EMPTY: return "(empty)";
        case HD_VT_NULL: return "(null)";
        case HD_VT_STR: return v_.u.str.ptr ? std::string(*text()) : "(null)";
        case HD_VT_I2:
        case HD_VT_I4:
        case HD_VT_UI4: return std::to_string(*integer());
        case HD_VT_R8: return format_number(v_.u.r8);
        case HD_VT_BOOL: return v_.u.b ? "true" : "false";
        case HD_VT_DATE: {
            DateTime dt = *date();
            // A time equal to Time{} prints the date alone.
            if (dt.time == Time{}) return format_date_iso(dt.date);
            return format_datetime_iso(dt);
        }
        case HD_VT_DISPATCH: return v_.u.disp.obj ? "(object)" : "(null object)";
        case HD_VT_STRARRAY: {
            std::string out;
            for (uint32_t i = 0; v_.u.arr.items && i < v_.u.arr.count; ++i) {
                // Entries are joined with '|', e.g. {"x","y"} gives "x|y".
                if (i) out += '|';
                out += v_.u.arr.items[i] ? v_.u.arr.items[i] : "(null)";
            }
            return out;
        }
        default: return "(unknown)";
    }
}

namespace {

bool parse_int(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
    auto d = parse_number(s);
    // Fractions are rejected by the round-trip through int64_t, e.g. 1.5 becomes 1 and no longer
    // equals 1.5.
    if (!d || *d != static_cast<double>(static_cast<int64_t>(*d))) return false;
    if (*d < static_cast<double>(lo) || *d > static_cast<double>(hi)) return false;
    out = static_cast<int64_t>(*d);
    return true;
}

std::vector<std::string> split_bar(std::string_view s) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        // npos as the length takes the rest, so "x|y|" gives {"x","y",""}.
        out.emplace_back(s.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) return out;
        start = bar + 1;
    }
}

}  // namespace

std::optional<Variant> parse_typed_arg(std::string_view arg, std::string* error) {
    size_t colon = arg.find(':');
    // Without a colon the tag is empty, matches no form, and the whole argument becomes text, as
    // an unknown tag like "x:1" does.
    std::string_view tag = colon == std::string_view::npos ? "" : arg.substr(0, colon);
    std::string_view body = colon == std::string_view::npos ? "" : arg.substr(colon + 1);
    auto fail = [&](const char* what) -> std::optional<Variant> {
        if (error) *error = std::string("argument \"") + std::string(arg) + "\": " + what;
        return std::nullopt;
    };
    int64_t i = 0;
    if (tag == "s") return Variant(body);
    if (tag == "null") return Variant::null();
    if (tag == "empty") return Variant();
    if (tag == "i") {
        // Example: "i:42" parses to 42, within the 32-bit range, and yields an I4 holding 42;
        // "i:3000000000" fails the range check.
        if (!parse_int(body, INT32_MIN, INT32_MAX, i)) return fail("not a 32-bit integer");
        return Variant(static_cast<int32_t>(i));
    }
    if (tag == "i2") {
        if (!parse_int(body, INT16_MIN, INT16_MAX, i)) return fail("not a 16-bit integer");
        return Variant(static_cast<int16_t>(i));
    }
    if (tag == "u") {
        if (!parse_int(body, 0, UINT32_MAX, i)) return fail("not an unsigned 32-bit integer");
        return Variant(static_cast<uint32_t>(i));
    }
    if (tag == "d") {
        auto d = parse_number(body);
        if (!d) return fail("not a number");
        return Variant(*d);
    }
    if (tag == "b") {
        // Only these four spellings are accepted, compared case-sensitively.
        if (body == "true" || body == "1") return Variant(true);
        if (body == "false" || body == "0") return Variant(false);
        return fail("not a boolean (true, false, 1, 0)");
    }
    if (tag == "date") {
        auto dt = parse_datetime(body);
        if (!dt) return fail("not a date");
        return Variant(*dt);
    }
    if (tag == "a") return Variant(split_bar(body));
    return Variant(arg);
}

// Undeclared type codes print as "?".
const char* type_name(uint16_t type) {
    switch (type) {
        case HD_T_VOID: return "none";
        case HD_T_ANY: return "any";
        case HD_T_STRING: return "string";
        case HD_T_INT16: return "integer";
        case HD_T_INT32: return "long";
        case HD_T_UINT32: return "unsignedlong";
        case HD_T_DOUBLE: return "double";
        case HD_T_BOOL: return "boolean";
        case HD_T_DATE: return "date";
        case HD_T_DATETIME: return "datetime";
        case HD_T_TIME: return "time";
        case HD_T_DISPATCH: return "object";
        case HD_T_STRARRAY: return "string[]";
        default: return "?";
    }
}

}  // namespace platform::automation
