// The properties of each presentation object resolved once per render: the
// generator reads them through small slots instead of looking them up by
// name for every row, reads fixed numbers and flags once, and evaluates only
// the properties that have an expression. Not part of the public interface.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/html/html_internal.h"

namespace platform::dw {

// The properties the generator reads. Keep Key::Count last.
enum class Key : std::uint8_t {
    // numbers
    X, Y, Width, Height, X1, Y1, X2, Y2, TabSequence, FontWeight, PenWidth, FontHeight,
    // flags
    Visible, Protect, Border, FontItalic, FontUnderline, ValueIsHtml,
    // texts
    Color, BackColor, PenColor, BrushColor, FontFace, Alignment, EditStyle, Format, EditMask,
    CheckOn, CheckOff, CheckText, NilIsNull, Link, LinkArgs, LinkTarget, Appended, Text, Filename,
    Action, Expression, DddwDisplay, DddwData, DddwClientList,
    Count
};
inline constexpr size_t kKeyCount = static_cast<size_t>(Key::Count);

// The key of a lower-case property name; Key::Count for a name the
// generator does not read.
Key key_of(std::string_view name);

// A flag as the generator reads it: "yes"/"true"/"no"/"false" in any case,
// or a number (non-zero is true), blanks around ignored; nullopt for empty
// or other text (the caller's default applies).
std::optional<bool> read_flag(std::string_view text);

// A DataWindow setting that reads yes or no: "yes"/"true"/"1" or
// "no"/"false"/"0" in any case; anything else gives fallback.
bool yes_no(std::string_view text, bool fallback);

inline constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// One property of one object for this render.
struct Slot {
    const Property* prop = nullptr;    // nullptr: the object does not have it
    const Expression* expr = nullptr;  // parsed expression; nullptr: the fixed value holds
    // The fixed value read once: by parse_number for number keys (NaN when
    // it is no number; parse_number never gives NaN), by read_flag for flag
    // keys (-1 when it is no flag). Plain fields, not optionals: they are
    // read for every control of every row.
    double number = kNoNumber;
    signed char flag = -1;
};

// A link argument of "name='expr'|...": the URL-encoded name and either an
// expression or the text written as it stands.
struct LinkArg {
    std::string name;
    bool is_expression = false;
    const Expression* expr = nullptr;  // nullptr with is_expression: does not parse
    std::shared_ptr<const Expression> own;  // holds expr when the cache was full
    std::string text;
};

// One presentation object for this render. Pieces that do not change from
// row to row are made on first use and kept.
struct ObjectPlan {
    const ObjectDef* def = nullptr;
    int column = -1;  // column objects: 0-based column, -1 when it has none
    std::array<std::uint8_t, kKeyCount> at{};  // 1 + slot index, 0 when missing
    std::uint32_t first_slot = 0;
    bool in_detail = false;     // drawn in the detail band
    bool style_fixed = true;    // no box-style property has an expression
    bool style_made = false;    // kept in style, or its rule written
    std::string style;          // the escaped box style, when style_fixed
    std::int8_t shared = -1;    // 1: the style is the fragment's rule for class id; -1 unknown
    std::string id;             // "<object name>_<control>"
    const Expression* formula = nullptr;  // computed fields: the parsed expression
    bool events_made = false;
    std::string events;         // click/button attributes and extra HTML, when fixed
    bool args_made = false;
    std::vector<LinkArg> args;  // the parsed link arguments, when fixed
    // Column objects: the edit style in lower case, when fixed, and the
    // code-table data values converted to the column type.
    bool edit_made = false;
    std::string edit;
    bool codes_made = false;
    std::vector<std::optional<Value>> codes;
};

// Fills plan's slots (appended to slots) from the object's properties;
// expressions are parsed through state's cache.
void plan_object(const ObjectDef& o, ObjectPlan& plan, std::vector<Slot>& slots, HtmlState& state);

// A slot for a property outside any object (band properties).
Slot plan_property(const Property* p, Key k, HtmlState& state);

// The parsed form of an expression text, kept in state's cache (nullptr
// when it does not parse). With `own`, a text that finds the cache full is
// parsed into *own instead, so that texts made per row (link arguments by
// expression) cannot grow the cache without bound.
const Expression* parsed_expression(HtmlState& state, std::string_view text,
                                    std::shared_ptr<const Expression>* own = nullptr);

}  // namespace platform::dw
