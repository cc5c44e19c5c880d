// Column types, code tables and the by-name lookups of a definition.
#include "platform/dw/definition/definition.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace platform::dw {

namespace {

using text::iequals;
using text::trim;

// "(n)" with blanks allowed around n: n within [lo, hi], else nullopt.
std::optional<int> parenthesised(std::string_view rest, int lo, int hi) {
    // Blanks are trimmed outside the parentheses and again inside, so " ( 80 ) " gives 80. The
    // shortest accepted text is "(n)", which is three characters.
    rest = trim(rest);
    if (rest.size() < 3 || rest.front() != '(' || rest.back() != ')') return std::nullopt;
    std::string_view digits = trim(rest.substr(1, rest.size() - 2));
    int n = 0;
    // from_chars must use up every digit character. So "(8x)" fails because parsing stops at 'x',
    // and "( )" fails with nothing to read. "(-1)" does parse, but the value is then refused by
    // the lo bound.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

// The return type follows the constness of Vec, so one template serves both find_band overloads.
// It answers the first item in list order whose name matches without regard to case, or nullptr.
template <typename Vec>
auto find_named(Vec& items, std::string_view name) -> decltype(&items.front()) {
    for (auto& item : items) {
        if (iequals(item.name, name)) return &item;
    }
    return nullptr;
}

}  // namespace

std::optional<TypeSpec> parse_type(std::string_view text) {
    text = trim(text);
    // The type word is the run of leading ASCII letters; whatever follows it becomes rest. So
    // "char(80)" splits into "char" and "(80)", and "date time" splits into "date" and " time",
    // which is then refused.
    size_t word_end = 0;
    while (word_end < text.size() && ((text[word_end] >= 'a' && text[word_end] <= 'z') ||
                                      (text[word_end] >= 'A' && text[word_end] <= 'Z'))) {
        ++word_end;
    }
    std::string word;
    for (char c : text.substr(0, word_end)) word += platform::text::lower_char(c);
    const std::string_view rest = text.substr(word_end);
    struct Plain { const char* name; ColumnType type; };
    static constexpr Plain plain[] = {
        {"string", ColumnType::Char},     {"long", ColumnType::Long},
        {"number", ColumnType::Number},   {"decimal", ColumnType::Decimal},
        {"integer", ColumnType::Integer}, {"int", ColumnType::Integer},
        {"date", ColumnType::Date},       {"datetime", ColumnType::DateTime},
        {"time", ColumnType::Time},
    };
    // Plain names are accepted only with nothing after them. "char" is not among them, so a char
    // column always needs "(n)", while "decimal" alone gives length 0.
    if (rest.empty()) {
        for (const Plain& p : plain) {
            if (word == p.name) return TypeSpec{p.type, 0};
        }
    } else if (word == "char") {
        // A char length of 0 is refused here. Length 0 is how a "string" column is held, and
        // type_name depends on that distinction.
        if (auto n = parenthesised(rest, 1, 32767)) return TypeSpec{ColumnType::Char, *n};
    } else if (word == "decimal") {
        if (auto n = parenthesised(rest, 0, 18)) return TypeSpec{ColumnType::Decimal, *n};
    }
    return std::nullopt;
}

// Each case writes text that parse_type reads back into an equal TypeSpec. Char with length 0 is
// written as "string", and decimal(0) is written as "decimal"; both read back with length 0.
std::string type_name(const TypeSpec& t) {
    switch (t.type) {
    case ColumnType::Char:
        return t.length > 0 ? "char(" + std::to_string(t.length) + ")" : "string";
    case ColumnType::Long: return "long";
    case ColumnType::Number: return "number";
    case ColumnType::Decimal:
        return t.length > 0 ? "decimal(" + std::to_string(t.length) + ")" : "decimal";
    case ColumnType::Integer: return "integer";
    case ColumnType::Date: return "date";
    case ColumnType::DateTime: return "datetime";
    case ColumnType::Time: return "time";
    }
    // This is reached only for a value outside the listed enumerators.
    return "string";
}

bool is_numeric(ColumnType t) {
    return t == ColumnType::Long || t == ColumnType::Number || t == ColumnType::Decimal ||
           t == ColumnType::Integer;
}

std::string_view kind_name(ObjectKind k) {
    switch (k) {
    case ObjectKind::Column: return "column";
    case ObjectKind::Compute: return "compute";
    case ObjectKind::Text: return "text";
    case ObjectKind::Bitmap: return "bitmap";
    case ObjectKind::Button: return "button";
    case ObjectKind::Line: return "line";
    case ObjectKind::Rectangle: return "rectangle";
    case ObjectKind::Other: break;
    }
    return "other";
}

// Entries are split at each '/', then each entry is split at its first TAB, so data may hold
// further TABs. A trailing '/' leaves the text empty and adds no entry. "a\tb//" fails because the
// second entry is "" and has no TAB. On failure out is left untouched.
bool parse_code_table(std::string_view text, std::vector<CodeEntry>& out, std::string& error) {
    std::vector<CodeEntry> entries;
    while (!text.empty()) {
        size_t slash = text.find('/');
        std::string_view entry = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
        size_t tab = entry.find('\t');
        if (tab == std::string_view::npos) {
            error = "code table entry " + std::to_string(entries.size() + 1) + " (\"" +
                    std::string(entry) + "\") has no TAB between display and data value";
            return false;
        }
        entries.push_back({std::string(entry.substr(0, tab)), std::string(entry.substr(tab + 1))});
    }
    out = std::move(entries);
    return true;
}

// No escaping is done. The text reads back equal only while no display holds a TAB or '/' and no
// data holds a '/'.
std::string format_code_table(const std::vector<CodeEntry>& values) {
    std::string out;
    for (const CodeEntry& e : values) {
        out += e.display;
        out += '\t';
        out += e.data;
        out += '/';
    }
    return out;
}

// An open-addressing hash of positions by name without regard to case.
// Entries go in in list order and are never removed, so along a probe the
// first entry of a name is the list's first of that name.
struct NameTable {
    struct Slots {
        std::vector<std::string> names;  // its own copies: the table outlives the definition it was made from
        std::vector<int> slots;          // position + 1, 0 for empty; a power of two long
    };
    // These counts are recorded when the table is built. Lookups compare them with the live list
    // sizes and fall back to a linear scan if they differ.
    std::size_t column_count = 0;
    std::size_t object_count = 0;
    Slots columns;
    Slots objects;
};

namespace {

// Cheap and good enough for names: the length and three letters; a
// collision only costs a compare.
std::size_t name_hash(std::string_view n) {
    // The hash uses the length plus the first, middle and last characters, all lower-cased, so
    // names that differ only in case land on the same slot, as iequals requires. The final
    // shift-xor folds high bits into the low bits that the mask keeps.
    std::size_t h = n.size();
    if (!n.empty()) {
        h = h * 131 + static_cast<unsigned char>(text::lower_char(n.front()));
        h = h * 131 + static_cast<unsigned char>(text::lower_char(n[n.size() / 2]));
        h = h * 131 + static_cast<unsigned char>(text::lower_char(n.back()));
    }
    return h ^ (h >> 7);
}

template <typename Vec>
NameTable::Slots hashed_names(const Vec& items) {
    NameTable::Slots t;
    // The size is a power of two, at least 8 and at least twice the item count, so at least half
    // the slots stay empty. For example, 5 items give 8 < 10, so 16 slots. Every probe therefore
    // ends at an empty slot.
    std::size_t size = 8;
    while (size < items.size() * 2) size *= 2;
    t.slots.assign(size, 0);
    t.names.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        t.names.push_back(items[i].name);
        // Masking stands in for a modulo, which only works because the size is a power of two.
        // Collisions step linearly to the next slot.
        std::size_t at = name_hash(items[i].name) & (size - 1);
        while (t.slots[at]) at = (at + 1) & (size - 1);
        // Positions are stored plus one so that 0 can mean an empty slot.
        t.slots[at] = static_cast<int>(i) + 1;
    }
    return t;
}

// Calls found(position) for each entry named n, in list order, until it
// answers true; -1 when none did.
template <typename Found>
int each_named(const NameTable::Slots& t, std::string_view n, Found found) {
    // The probe stops at the first empty slot. Since entries are never removed, every same-named
    // entry lies before that slot, in insertion order. When found refuses a position, the probe
    // moves on to the next entry of that name.
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t at = name_hash(n) & mask; t.slots[at]; at = (at + 1) & mask) {
        const int pos = t.slots[at] - 1;
        if (iequals(t.names[static_cast<std::size_t>(pos)], n) && found(pos)) return pos;
    }
    return -1;
}

}  // namespace

// Each call builds a fresh table and replaces the shared pointer. Copies that still hold the old
// table keep using it until their own counts no longer match.
void Definition::index_names() {
    auto t = std::make_shared<NameTable>();
    t->column_count = columns.size();
    t->object_count = objects.size();
    t->columns = hashed_names(columns);
    t->objects = hashed_names(objects);
    names.table = std::move(t);
}

int Definition::column_index(std::string_view n) const {
    const NameTable* t = names.table.get();
    // The table is used only while the column count is unchanged; any match is accepted, which
    // gives the first column of that name.
    if (t && t->column_count == columns.size()) return each_named(t->columns, n, [](int) { return true; });
    for (size_t i = 0; i < columns.size(); ++i) {
        if (iequals(columns[i].name, n)) return static_cast<int>(i);
    }
    return -1;
}

const ObjectDef* Definition::find_object(std::string_view n) const {
    const NameTable* t = names.table.get();
    if (t && t->object_count == objects.size()) {
        // Destroyed objects are refused, so a later object with the same name can answer, just as
        // in the linear scan below.
        const int pos = each_named(t->objects, n, [this](int p) { return !objects[static_cast<std::size_t>(p)].destroyed; });
        return pos < 0 ? nullptr : &objects[static_cast<std::size_t>(pos)];
    }
    for (const ObjectDef& o : objects) {
        if (!o.destroyed && iequals(o.name, n)) return &o;
    }
    return nullptr;
}

ObjectDef* Definition::find_object(std::string_view n) {
    // This overload delegates to the const lookup. The object it answers lives in this
    // definition's own non-const list.
    return const_cast<ObjectDef*>(std::as_const(*this).find_object(n));
}

// Bands have no hashed table, so both band lookups scan the list in order.
const BandDef* Definition::find_band(std::string_view n) const { return find_named(bands, n); }

BandDef* Definition::find_band(std::string_view n) { return find_named(bands, n); }

}  // namespace platform::dw
