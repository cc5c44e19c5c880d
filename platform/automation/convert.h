// Conversions between boundary values (hd_variant) and the C++ types that
// members declare. In-conversions coerce as the automation runtime does
// ("42" fits a long, 7 fits a text); a null value never converts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/abi.h"
#include "platform/automation/object.h"
#include "platform/automation/variant.h"
#include "platform/value.h"

namespace platform::automation {

enum class Conv {
    Ok,
    Mismatch,  // the value does not fit the type
    Null,      // a null value (never converts)
    BadText,   // text that is not UTF-8
    NoMemory,
};

// Boundary value -> C++ value.
Conv in_value(const hd_variant& v, std::string& out);
Conv in_value(const hd_variant& v, int16_t& out);
Conv in_value(const hd_variant& v, int32_t& out);
Conv in_value(const hd_variant& v, uint32_t& out);
Conv in_value(const hd_variant& v, double& out);
Conv in_value(const hd_variant& v, bool& out);
Conv in_value(const hd_variant& v, Date& out);
Conv in_value(const hd_variant& v, DateTime& out);
Conv in_value(const hd_variant& v, Time& out);
Conv in_value(const hd_variant& v, std::vector<std::string>& out);
Conv in_value(const hd_variant& v, Variant& out);
Conv in_value(const hd_variant& v, Dispatch& out);  // this library's components only

// A text result that may be the null text: a nullopt value crosses as null,
// not as "" (what a plain std::optional<std::string> result gives).
struct NullableText {
    std::optional<std::string> value;
};

// C++ value -> boundary value; out is overwritten (the caller clears it).
// A null optional text crosses as the empty text; a null optional long and
// a null NullableText cross as null.
Conv out_value(const std::string& x, hd_variant& out);
Conv out_value(const std::optional<std::string>& x, hd_variant& out);
Conv out_value(int16_t x, hd_variant& out);
Conv out_value(int32_t x, hd_variant& out);
Conv out_value(const std::optional<int32_t>& x, hd_variant& out);
Conv out_value(const NullableText& x, hd_variant& out);
Conv out_value(uint32_t x, hd_variant& out);
Conv out_value(double x, hd_variant& out);
Conv out_value(bool x, hd_variant& out);
Conv out_value(const Date& x, hd_variant& out);
Conv out_value(const DateTime& x, hd_variant& out);
Conv out_value(const Time& x, hd_variant& out);
Conv out_value(const std::vector<std::string>& x, hd_variant& out);
Conv out_value(const Variant& x, hd_variant& out);
Conv out_value(Dispatch& x, hd_variant& out);  // makes a component of the current instance

// The declared type code (enum hd_type) of each supported C++ type.
template <class T> struct type_code;
template <> struct type_code<void> { static constexpr uint16_t value = HD_T_VOID; };
template <> struct type_code<std::string> { static constexpr uint16_t value = HD_T_STRING; };
template <> struct type_code<std::optional<std::string>> { static constexpr uint16_t value = HD_T_STRING; };
template <> struct type_code<int16_t> { static constexpr uint16_t value = HD_T_INT16; };
template <> struct type_code<int32_t> { static constexpr uint16_t value = HD_T_INT32; };
template <> struct type_code<std::optional<int32_t>> { static constexpr uint16_t value = HD_T_INT32; };
template <> struct type_code<NullableText> { static constexpr uint16_t value = HD_T_STRING; };
template <> struct type_code<uint32_t> { static constexpr uint16_t value = HD_T_UINT32; };
template <> struct type_code<double> { static constexpr uint16_t value = HD_T_DOUBLE; };
template <> struct type_code<bool> { static constexpr uint16_t value = HD_T_BOOL; };
template <> struct type_code<Date> { static constexpr uint16_t value = HD_T_DATE; };
template <> struct type_code<DateTime> { static constexpr uint16_t value = HD_T_DATETIME; };
template <> struct type_code<Time> { static constexpr uint16_t value = HD_T_TIME; };
template <> struct type_code<std::vector<std::string>> { static constexpr uint16_t value = HD_T_STRARRAY; };
template <> struct type_code<Variant> { static constexpr uint16_t value = HD_T_ANY; };
template <> struct type_code<Dispatch> { static constexpr uint16_t value = HD_T_DISPATCH; };

}  // namespace platform::automation
