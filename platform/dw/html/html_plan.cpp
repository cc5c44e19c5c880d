// Resolving an object's properties for a render: one pass over its property
// map, each name matched to a Key, fixed numbers and flags read once.
#include "platform/dw/html/html_plan.h"
#include "platform/dw/expr/expression_cache.h"

#include "platform/text.h"

namespace platform::dw {

namespace {

struct Name {
    std::string_view text;
    Key key;
};

// Each entry carries its own Key, so key_of returns the paired key and the order here need not
// follow the enum; the assertion below ties the count of entries to kKeyCount.
constexpr Name kNames[] = {
    {"x", Key::X}, {"y", Key::Y}, {"width", Key::Width}, {"height", Key::Height},
    {"x1", Key::X1}, {"y1", Key::Y1}, {"x2", Key::X2}, {"y2", Key::Y2},
    {"tabsequence", Key::TabSequence}, {"font.weight", Key::FontWeight},
    {"pen.width", Key::PenWidth}, {"font.height", Key::FontHeight},
    {"visible", Key::Visible}, {"protect", Key::Protect}, {"border", Key::Border},
    {"font.italic", Key::FontItalic}, {"font.underline", Key::FontUnderline},
    {"html.valueishtml", Key::ValueIsHtml},
    {"color", Key::Color}, {"background.color", Key::BackColor}, {"pen.color", Key::PenColor},
    {"brush.color", Key::BrushColor}, {"font.face", Key::FontFace}, {"alignment", Key::Alignment},
    {"edit.style", Key::EditStyle}, {"format", Key::Format}, {"editmask.mask", Key::EditMask},
    {"checkbox.on", Key::CheckOn}, {"checkbox.off", Key::CheckOff},
    {"checkbox.text", Key::CheckText}, {"edit.nilisnull", Key::NilIsNull},
    {"html.link", Key::Link}, {"html.linkargs", Key::LinkArgs}, {"html.linktarget", Key::LinkTarget},
    {"html.appendedhtml", Key::Appended}, {"text", Key::Text}, {"filename", Key::Filename},
    {"action", Key::Action}, {"expression", Key::Expression},
    {"dddw.displaycolumn", Key::DddwDisplay}, {"dddw.datacolumn", Key::DddwData},
    {"dddw.clientlist", Key::DddwClientList},
};
static_assert(std::size(kNames) == kKeyCount, "every key has its name");

// A hash that tells the names above apart, so that a lookup compares one
// name at most.
constexpr size_t kSlots = 128;
// Mixes the length with the first, last and middle bytes. For "x": 2 + 15*120 + 120 + (120 << 6) =
// 9602, and 9602 % 128 = 2. It reads n[0], so callers must reject an empty name first, as key_of
// does.
constexpr size_t name_hash(std::string_view n) {
    const auto at = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(n[i])); };
    return (2 * n.size() + 15 * at(0) + at(n.size() - 1) + (at(n.size() / 2) << 6)) % kSlots;
}

struct Table {
    std::array<signed char, kSlots> at{};  // index into kNames + 1, 0 for none
    bool distinct = true;
};

// Built at compile time. A second name landing in a taken slot overwrites it and clears distinct,
// so the static_assert below fails the build. Indices are stored plus one, so the zero-filled
// array means "no name" everywhere.
constexpr Table kTable = [] {
    Table t;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        const size_t h = name_hash(kNames[i].text);
        if (t.at[h]) t.distinct = false;
        t.at[h] = static_cast<signed char>(i + 1);
    }
    return t;
}();
static_assert(kTable.distinct, "name_hash must tell every name apart");

// Both tests rely on the enum's order, numbers first and then flags. Moving a key in the enum
// changes which keys plan_property reads as numbers or flags.
bool is_number_key(Key k) { return k <= Key::FontHeight; }
bool is_flag_key(Key k) { return k >= Key::Visible && k <= Key::ValueIsHtml; }

// The properties of the box style; an expression on any of them makes the
// style a per-row one.
bool is_style_key(Key k) {
    switch (k) {
        case Key::X: case Key::Y: case Key::Width: case Key::Height: case Key::Color:
        case Key::BackColor: case Key::FontFace: case Key::FontHeight: case Key::FontWeight:
        case Key::FontItalic: case Key::FontUnderline: case Key::Alignment: case Key::Border:
            return true;
        default: return false;
    }
}

// parse_number, with plain digits (most positions and sizes) read directly.
std::optional<double> read_number(std::string_view s) {
    // Plain digits are summed directly, so "120" gives 120. More than 15 digits goes to
    // parse_number, because past that a double may not hold the integer exactly. Empty text or any
    // other character also goes to parse_number.
    if (s.empty() || s.size() > 15) return parse_number(s);
    double v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return parse_number(s);
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

// One slot and at most one exact comparison. The compare is case-sensitive, so a name that is not
// lower case gives Key::Count.
Key key_of(std::string_view name) {
    if (name.empty()) return Key::Count;
    const signed char at = kTable.at[name_hash(name)];
    if (!at || kNames[at - 1].text != name) return Key::Count;
    return kNames[at - 1].key;
}

// Words are tried before numbers. "2" and "-1" read true, "0.0" reads false, and "maybe" reads
// nullopt.
std::optional<bool> read_flag(std::string_view text) {
    text = text::trim_blanks(text);
    if (text.empty()) return std::nullopt;
    if (text::iequals(text, "yes") || text::iequals(text, "true")) return true;
    if (text::iequals(text, "no") || text::iequals(text, "false")) return false;
    std::optional<double> n = read_number(text);
    if (n) return *n != 0;
    return std::nullopt;
}

// Unlike read_flag, blanks are not trimmed and no other number is read. So " yes" and "2" both
// give fallback.
bool yes_no(std::string_view text, bool fallback) {
    if (text::iequals(text, "yes") || text::iequals(text, "true") || text == "1") return true;
    if (text::iequals(text, "no") || text::iequals(text, "false") || text == "0") return false;
    return fallback;
}

// A text that fails to parse is cached as nullptr too, so it is not parsed again. The returned
// pointer stays valid while the map or *own holds the shared_ptr. Without own, the cache grows
// even when full.
const Expression* parsed_expression(HtmlState& state, std::string_view text,
                                    std::shared_ptr<const Expression>* own) {
    // Texts of the definition itself are few; this bounds the others.
    constexpr size_t kFull = 4096;
    if (auto it = state.expressions.find(text); it != state.expressions.end()) return it->second.get();
    std::string error;
    std::shared_ptr<const Expression> parsed = shared_expression(text, error);
    if (own && state.expressions.size() >= kFull) {
        *own = std::move(parsed);
        return own->get();
    }
    return state.expressions.emplace(std::string(text), std::move(parsed)).first->second.get();
}

// A parsed expression wins, and the fixed value is not read for it. If the expression does not
// parse, expr stays null and the fixed value is read as for a plain property.
Slot plan_property(const Property* p, Key k, HtmlState& state) {
    Slot s;
    s.prop = p;
    if (!p) return s;
    if (p->has_expression()) s.expr = parsed_expression(state, p->expression);
    if (s.expr) return s;
    if (is_number_key(k)) s.number = read_number(p->value).value_or(kNoNumber);
    if (is_flag_key(k)) {
        const std::optional<bool> f = read_flag(p->value);
        s.flag = f ? static_cast<signed char>(*f) : -1;
    }
    return s;
}

// Names the generator does not read are skipped. at[k] holds the slot's 1-based offset from
// first_slot, so 0 still means missing. A box-style key with a parsed expression marks the style
// per-row.
void plan_object(const ObjectDef& o, ObjectPlan& plan, std::vector<Slot>& slots, HtmlState& state) {
    plan.def = &o;
    plan.first_slot = static_cast<std::uint32_t>(slots.size());
    for (const auto& [name, prop] : o.props) {
        const Key k = key_of(name);
        if (k == Key::Count) continue;
        slots.push_back(plan_property(&prop, k, state));
        plan.at[static_cast<size_t>(k)] = static_cast<std::uint8_t>(slots.size() - plan.first_slot);
        if (slots.back().expr && is_style_key(k)) plan.style_fixed = false;
    }
}

}  // namespace platform::dw
