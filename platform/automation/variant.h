// The owning C++ face of hd_variant: what hosts pass as arguments and get
// back as results, and what a member declared "any" receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/abi.h"
#include "platform/value.h"

namespace platform::automation {

// Frees what v holds and leaves it empty (hd_variant_clear).
void clear(hd_variant& v) noexcept;
// Deep copy (texts duplicated, dispatch references counted). False when
// memory runs out; dst is then empty.
bool copy(hd_variant& dst, const hd_variant& src) noexcept;

// A malloc'd NUL-terminated copy of text, or nullptr when memory runs out.
char* dup_text(std::string_view text) noexcept;

hd_date to_wire_date(const DateTime& dt);
DateTime from_wire_date(const hd_date& d);

// The declared type's name ("string", "long", ...) for listings.
const char* type_name(uint16_t type);

// True when text is well-formed UTF-8 (no overlongs, no surrogates).
bool valid_utf8(std::string_view text);

class Variant {
public:
    Variant() { v_.type = HD_VT_EMPTY; }
    Variant(std::string_view text);
    Variant(const char* text) : Variant(std::string_view(text)) {}
    Variant(const std::string& text) : Variant(std::string_view(text)) {}
    Variant(int16_t i) { v_.type = HD_VT_I2; v_.u.i2 = i; }
    Variant(int32_t i) { v_.type = HD_VT_I4; v_.u.i4 = i; }
    Variant(uint32_t i) { v_.type = HD_VT_UI4; v_.u.ui4 = i; }
    Variant(double d) { v_.type = HD_VT_R8; v_.u.r8 = d; }
    Variant(bool b) { v_.type = HD_VT_BOOL; v_.u.b = b ? 1 : 0; }
    Variant(const DateTime& dt) { v_.type = HD_VT_DATE; v_.u.date = to_wire_date(dt); }
    explicit Variant(const std::vector<std::string>& items);
    // The null value (a null text when passed for a text parameter).
    static Variant null();
    // Takes over a dispatch reference (no count added).
    static Variant dispatch(const hd_dispatch_vtable* vt, hd_object obj);

    Variant(const Variant& o);
    Variant& operator=(const Variant& o);
    Variant(Variant&& o) noexcept : v_(o.v_) { o.v_ = {}; }
    Variant& operator=(Variant&& o) noexcept;
    ~Variant() { clear(v_); }

    uint16_t type() const { return v_.type; }
    bool is_empty() const { return v_.type == HD_VT_EMPTY; }
    bool is_null() const;

    // Typed reads; nullopt when the value holds another type.
    std::optional<std::string_view> text() const;
    std::optional<int64_t> integer() const;  // I2, I4, UI4
    std::optional<double> number() const;    // any numeric type
    std::optional<bool> boolean() const;
    std::optional<DateTime> date() const;
    std::optional<std::vector<std::string>> strings() const;

    // Readable text of any value: texts as they are, numbers shortest,
    // booleans "true"/"false", dates ISO, null "(null)", empty "(empty)".
    std::string to_display() const;

    // The raw value; a Variant is layout-compatible with hd_variant, so a
    // span of Variants can be passed as an hd_variant array.
    hd_variant* raw() { return &v_; }
    const hd_variant* raw() const { return &v_; }

private:
    hd_variant v_{};
};

static_assert(sizeof(Variant) == sizeof(hd_variant));

// Parses the typed argument forms of the command-line client: "i:42"
// (32-bit), "i2:7", "u:7", "d:1.5", "b:true", "date:2006-08-23[ 14:05:09]",
// "s:text" (text that would otherwise read as a typed form), "null:",
// "empty:", "a:x|y|z" (text array); anything else is text as it is.
// nullopt and error set when a typed form does not parse.
std::optional<Variant> parse_typed_arg(std::string_view arg, std::string* error);

}  // namespace platform::automation
