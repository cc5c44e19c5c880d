// Describe and Modify: the property language over the DataStore's own copy
// of its definition. Paths are "DataWindow.<prop>", "DataWindow.<band>.<prop>",
// "DataWindow.Table.<prop>" and "<object>.<prop>"; names match without regard
// to case.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dw/datastore.h"
#include "platform/text.h"
#include "platform/dw/expr/expression.h"
#include "platform/dw/expr/expression_cache.h"
#include "platform/dw/modify_parser.h"

namespace platform::dw {

namespace {

using text::lower_char;

using text::lower;

using text::trim_blanks;

// Error messages show at most the first 60 characters of a name or value, in single quotes.
std::string quote(std::string_view s) { return "'" + std::string(s.substr(0, 60)) + "'"; }

// ---- what each kind of object knows ---------------------------------------

constexpr unsigned bit(ObjectKind k) { return 1u << static_cast<unsigned>(k); }
// kAll matches any kind whose bit is among the low eight.
constexpr unsigned kAll = 0xffu;
constexpr unsigned kColumn = bit(ObjectKind::Column);
constexpr unsigned kCompute = bit(ObjectKind::Compute);
// Unset font.* properties are answered and accepted only on these text-showing kinds.
constexpr unsigned kTexts = kColumn | kCompute | bit(ObjectKind::Text) | bit(ObjectKind::Button);
constexpr unsigned kLinkable = kTexts | bit(ObjectKind::Bitmap);
constexpr unsigned kPictures = bit(ObjectKind::Bitmap) | bit(ObjectKind::Button);
constexpr unsigned kShapes = bit(ObjectKind::Line) | bit(ObjectKind::Rectangle);

// One property a table knows: Describe answers fallback until the definition sets it, and Modify
// accepts it for the kinds in kinds even while unset.
struct KnownProp {
    std::string_view name;
    std::string_view fallback;  // what Describe answers while it is unset
    unsigned kinds;             // the object kinds that have it
    bool numeric = false;       // a fixed value must be a number
};

// Entries are compared with the lower-cased remainder of the path, so the names here must be lower
// case; "x" applies to every kind, while "text" belongs only to text and button objects.
constexpr KnownProp kObjectProps[] = {
    {"visible", "1", kAll},
    {"tag", "", kAll},
    {"x", "0", kAll, true},
    {"y", "0", kAll, true},
    {"width", "0", kAll, true},
    {"height", "0", kAll, true},
    {"pointer", "", kAll},
    {"border", "0", kAll},
    {"color", "0", kAll},
    {"background.color", "536870912", kAll},
    {"text", "", bit(ObjectKind::Text) | bit(ObjectKind::Button)},
    {"alignment", "0", kTexts},
    {"expression", "", kCompute},
    {"format", "", kColumn | kCompute},
    {"protect", "0", kColumn},
    {"tabsequence", "0", kColumn, true},
    {"edit.style", "edit", kColumn},
    {"editmask.mask", "", kColumn},
    {"checkbox.text", "", kColumn},
    {"checkbox.on", "", kColumn},
    {"checkbox.off", "", kColumn},
    {"dddw.name", "", kColumn},
    {"dddw.displaycolumn", "", kColumn},
    {"dddw.datacolumn", "", kColumn},
    // The address the browser fills a drop-down from; the form then draws
    // only the chosen option (docs/html-context.md).
    {"dddw.clientlist", "", kColumn},
    {"html.link", "", kLinkable},
    {"html.linktarget", "", kLinkable},
    {"html.linkargs", "", kLinkable},
    {"html.valueishtml", "no", kTexts},
    {"filename", "", kPictures},
    {"x1", "0", kShapes, true},
    {"y1", "0", kShapes, true},
    {"x2", "0", kShapes, true},
    {"y2", "0", kShapes, true},
    {"pen.width", "1", kShapes},
    {"pen.color", "0", kShapes},
    {"brush.color", "0", bit(ObjectKind::Rectangle)},
};

// Band properties apply to all four band names alike.
constexpr KnownProp kBandProps[] = {
    {"height", "0", kAll, true},
    {"color", "536870912", kAll},
};

constexpr KnownProp kWindowProps[] = {
    {"units", "pixels", kAll},
    {"htmldw", "no", kAll},
    {"nouserprompt", "no", kAll},
    {"print.preview", "no", kAll},
    {"htmlgen.objectname", "", kAll},
    {"htmlgen.browser", "", kAll},
    {"htmlgen.selflink", "", kAll},
    {"htmlgen.selflinkargs", "", kAll},
    {"htmlgen.pagesize", "0", kAll, true},
    {"htmlgen.clientvalidation", "true", kAll},
    {"htmlgen.clientevents", "true", kAll},
    {"htmlgen.clientscriptable", "true", kAll},
    {"htmlgen.clientformatting", "true", kAll},
    // Columns the page's script reads without a control that shows them.
    {"htmlgen.clientcolumns", "", kAll},
    // Paged retrieval (DataStore::paged): the switch and the count statement.
    {"retrieve.paged", "no", kAll},
    {"retrieve.count", "", kAll},
};

// The only names split_band treats as bands; anything else after "DataWindow." is a window
// property.
constexpr std::string_view kBandNames[] = {"header", "detail", "footer", "summary"};

template <std::size_t N>
const KnownProp* known(const KnownProp (&table)[N], std::string_view prop, unsigned kind_bit) {
    for (const KnownProp& k : table) {
        if (k.name == prop && (k.kinds & kind_bit)) return &k;
    }
    return nullptr;
}

// Something must follow the dot, so "font." alone is no font property.
bool is_font(std::string_view prop) { return prop.size() > 5 && prop.starts_with("font."); }

// Properties whose TAB is data rather than the start of an expression.
bool tab_is_data(std::string_view prop) {
    // A TAB inside these is kept in the stored value rather than splitting off an expression.
    return prop == "values" || prop == "html.linkargs" || prop == "expression";
}

// ---- property values ----------------------------------------------------------

// A property as Describe answers it. An expression is never answered bare, so
// a conditional visible can never read as exactly "1".
std::string describe_property(const Property& p) {
    // Example: value "1" with expression "x > 0" answers 1, a TAB, then x > 0 in double quotes.
    if (!p.has_expression()) return p.value;
    return p.value + "\t\"" + p.expression + "\"";
}

// Reads a written value: "default<TAB>expression" (the expression optionally
// in double quotes) unless the property takes TAB as data. "" or the error.
std::string parse_property(std::string_view prop, std::string_view text, bool numeric,
                           Property& out) {
    // Example: "0", a TAB, then "age > 18" in quotes gives value "0" and expression age > 18; "0"
    // alone gives value "0" and no expression.
    std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos || tab_is_data(prop)) {
        // Only a plain value is checked as a number here.
        if (numeric && !parse_number(text))
            return "the value of " + quote(prop) + " must be a number";
        out = Property{std::string(text), ""};
        return "";
    }
    std::string_view expr = trim_blanks(text.substr(tab + 1));
    // One pair of surrounding double quotes is stripped; quotes inside stay.
    if (expr.size() >= 2 && expr.front() == '"' && expr.back() == '"')
        expr = expr.substr(1, expr.size() - 2);
    if (trim_blanks(expr).empty()) return "the expression of " + quote(prop) + " after the TAB is empty";
    std::string error;
    // shared_expression must accept the expression before anything is stored, so a refused value
    // leaves out untouched.
    if (!shared_expression(expr, error)) return "bad expression for " + quote(prop) + ": " + error;
    out = Property{std::string(text.substr(0, tab)), std::string(expr)};
    return "";
}

std::string check_expression(std::string_view prop, std::string_view text) {
    // Blank text clears an expression and is always accepted.
    if (trim_blanks(text).empty()) return "";
    std::string error;
    if (shared_expression(text, error)) return "";
    return "bad expression for " + quote(prop) + ": " + error;
}

std::optional<bool> parse_flag(std::string_view text) {
    // Case and surrounding blanks are ignored, so " Yes " is true; any other word is nullopt.
    std::string t = lower(trim_blanks(text));
    if (t == "yes" || t == "true" || t == "1") return true;
    if (t == "no" || t == "false" || t == "0") return false;
    return std::nullopt;
}

// ---- column-level properties (kept in ColumnDef) ---------------------------

bool is_column_prop(std::string_view prop) {
    // These live in ColumnDef, so the column and every object bound to it share them; they are
    // reached through such an object or through the column's own name.
    for (std::string_view p : {"validation", "validationmsg", "initial", "dbname", "update",
                               "key", "values", "coltype"}) {
        if (p == prop) return true;
    }
    return false;
}

std::string read_column(const ColumnDef& c, std::string_view prop) {
    if (prop == "validation") return c.validation;
    if (prop == "validationmsg") return c.validation_msg;
    if (prop == "initial") return c.initial;
    if (prop == "dbname") return c.dbname;
    if (prop == "update") return c.updatable ? "yes" : "no";
    if (prop == "key") return c.key ? "yes" : "no";
    if (prop == "values") return format_code_table(c.values);
    // Any other name answers the type; callers pass only names that is_column_prop accepts.
    return type_name(c.type);  // coltype
}

std::string write_column(ColumnDef& c, std::string_view prop, std::string_view value) {
    if (prop == "coltype") return quote(prop) + " is read-only";
    if (prop == "validation") {
        if (std::string e = check_expression(prop, value); !e.empty()) return e;
        c.validation = std::string(value);
    } else if (prop == "validationmsg") {
        c.validation_msg = std::string(value);
    } else if (prop == "initial") {
        c.initial = std::string(value);
        // Any assigned initial, even "", clears empty_initial, so an empty one is no longer
        // written out.
        c.empty_initial = false;
    } else if (prop == "dbname") {
        c.dbname = std::string(value);
    } else if (prop == "values") {
        std::string error;
        // A code table that parse_code_table refuses returns its error.
        if (!parse_code_table(value, c.values, error)) return error;
    } else {
        std::optional<bool> flag = parse_flag(value);
        if (!flag) return "the value of " + quote(prop) + " must be yes or no";
        (prop == "update" ? c.updatable : c.key) = *flag;
    }
    return "";
}

// ---- objects ----------------------------------------------------------------

const ColumnDef* column_of(const Definition& def, const ObjectDef& obj) {
    if (obj.kind != ObjectKind::Column) return nullptr;
    // A column object without a column name is bound to the column of its own name; nullptr when
    // that column does not exist or the object is not a column.
    int i = def.column_index(obj.column.empty() ? obj.name : obj.column);
    return i < 0 ? nullptr : &def.columns[static_cast<std::size_t>(i)];
}

ColumnDef* column_of(Definition& def, const ObjectDef& obj) {
    // The non-const overload reuses the const lookup; the cast only removes the const that
    // std::as_const added, since def itself is mutable here.
    return const_cast<ColumnDef*>(column_of(std::as_const(def), obj));
}

std::optional<std::string> read_object(const Definition& def, const ObjectDef& obj, std::string_view prop) {
    // The fixed fields come first and cannot be shadowed by props.
    if (prop == "type") return std::string(kind_name(obj.kind));
    if (prop == "band") return obj.band;
    if (prop == "name") return obj.name;
    // Column properties on objects that are not bound columns answer nullopt, which Describe shows
    // as "!".
    if (is_column_prop(prop)) {
        if (const ColumnDef* c = column_of(def, obj)) return read_column(*c, prop);
        return std::nullopt;
    }
    // A set property wins over the table's fallback, and properties no table knows are answered
    // too.
    if (auto it = obj.props.find(std::string(prop)); it != obj.props.end())
        return describe_property(it->second);
    unsigned b = bit(obj.kind);
    if (const KnownProp* k = known(kObjectProps, prop, b)) return std::string(k->fallback);
    // Unset font properties of text-showing kinds answer the empty text.
    if (is_font(prop) && (b & kTexts)) return std::string();
    return std::nullopt;
}

std::string write_object(Definition& def, ObjectDef& obj, std::string_view prop,
                         std::string_view value) {
    if (prop == "type" || prop == "band" || prop == "name") return quote(prop) + " is read-only";
    if (is_column_prop(prop)) {
        if (ColumnDef* c = column_of(def, obj)) return write_column(*c, prop, value);
        return "object " + quote(obj.name) + " has no column property " + quote(prop);
    }
    unsigned b = bit(obj.kind);
    const KnownProp* k = known(kObjectProps, prop, b);
    std::string key(prop);
    bool has = obj.props.count(key) > 0;
    // A property is accepted when the table knows it for this kind, when it is already set (any
    // name the definition text gave), or when it is a font property of a text-showing kind.
    if (!k && !has && !(is_font(prop) && (b & kTexts)))
        return "unknown property " + quote(prop) + " of object " + quote(obj.name);
    if (prop == "expression") {
        // expression is checked as a whole here because tab_is_data keeps parse_property from
        // splitting it.
        if (std::string e = check_expression(prop, value); !e.empty()) return e;
    }
    Property p;
    // Only known numeric properties insist on a number; the new Property replaces the old one
    // whole.
    if (std::string e = parse_property(prop, value, k && k->numeric, p); !e.empty()) return e;
    obj.props[key] = std::move(p);
    return "";
}

// ---- the DataWindow itself ------------------------------------------------------

bool is_band_name(std::string_view name) {
    for (std::string_view b : kBandNames) {
        if (b == name) return true;
    }
    return false;
}

std::string table_arguments(const Definition& def) {
    std::string out;
    for (const ArgumentDef& a : def.arguments) {
        if (!out.empty()) out += '\n';
        out += a.name + "\t" + a.type;
    }
    return out;
}

std::string object_names(const Definition& def) {
    std::string out;
    for (const ObjectDef& o : def.objects) {
        if (o.destroyed) continue;
        if (!out.empty()) out += '\t';
        out += o.name;
    }
    return out;
}

std::optional<std::string> read_band(const Definition& def, std::string_view band, std::string_view prop) {
    if (const BandDef* b = def.find_band(band)) {
        if (auto it = b->props.find(std::string(prop)); it != b->props.end())
            return describe_property(it->second);
    }
    if (const KnownProp* k = known(kBandProps, prop, kAll)) return std::string(k->fallback);
    return std::nullopt;
}

std::string write_band(Definition& def, std::string_view band, std::string_view prop,
                       std::string_view value) {
    BandDef* b = def.find_band(band);
    const KnownProp* k = known(kBandProps, prop, kAll);
    // Properties the band table does not know are refused unless the band already has them.
    if (!k && !(b && b->props.count(std::string(prop))))
        return "unknown property " + quote(prop) + " of band " + quote(band);
    Property p;
    // The value is parsed before a missing band is added, so a refused value leaves bands
    // unchanged.
    if (std::string e = parse_property(prop, value, k && k->numeric, p); !e.empty()) return e;
    if (!b) {
        // A band first touched by Modify gets a BandDef holding only this property.
        def.bands.push_back(BandDef{std::string(band), {}});
        b = &def.bands.back();
    }
    b->props[std::string(prop)] = std::move(p);
    return "";
}

// Splits "detail.height" into a band name and its property.
bool split_band(std::string_view rest, std::string_view& band, std::string_view& prop) {
    std::size_t dot = rest.find('.');
    // Only the four band names split: "detail.height" gives band detail and prop height, while
    // "units" or "table.select" is not a band path.
    if (dot == std::string_view::npos || !is_band_name(rest.substr(0, dot))) return false;
    band = rest.substr(0, dot);
    prop = rest.substr(dot + 1);
    return true;
}

std::optional<std::string> read_window(const Definition& def, std::string_view rest) {
    // The table.* names read Definition fields directly; syntax answers the whole definition as
    // write_definition writes it.
    if (rest == "table.select") return def.select;
    if (rest == "table.arguments") return table_arguments(def);
    if (rest == "table.updatetable") return def.update.table;
    if (rest == "table.sort") return def.sort;
    if (rest == "table.filter") return def.filter;
    if (rest == "objects") return object_names(def);
    if (rest == "syntax") return write_definition(def);
    std::string_view band, prop;
    // Band paths are tried before dw_props, so "detail.color" always reads the band.
    if (split_band(rest, band, prop)) return read_band(def, band, prop);
    if (auto it = def.dw_props.find(std::string(rest)); it != def.dw_props.end())
        return describe_property(it->second);
    if (const KnownProp* k = known(kWindowProps, rest, kAll)) return std::string(k->fallback);
    return std::nullopt;
}

// DataWindow-level values are plain text: a TAB in them is data.
std::string write_window(Definition& def, std::string_view rest, std::string_view value) {
    if (rest == "table.select") {
        def.select = std::string(value);
    } else if (rest == "table.updatetable") {
        def.update.table = std::string(value);
    } else if (rest == "table.arguments" || rest == "objects" || rest == "syntax") {
        // These are answered from other state and cannot be set.
        return quote("DataWindow." + std::string(rest)) + " is read-only";
    } else if (std::string_view band, prop; split_band(rest, band, prop)) {
        return write_band(def, band, prop, value);
    } else {
        const KnownProp* k = known(kWindowProps, rest, kAll);
        std::string key(rest);
        if (!k && !def.dw_props.count(key))
            return "unknown DataWindow property " + quote(rest);
        if (k && k->numeric && !parse_number(value))
            return "the value of " + quote(rest) + " must be a number";
        // The whole value, TAB included, becomes the default with no expression.
        def.dw_props[key] = Property{std::string(value), ""};
    }
    return "";
}

// Splits a lower-cased path at its first dot; false when it has none.
bool split_path(std::string_view path, std::string_view& head, std::string_view& rest) {
    std::size_t dot = path.find('.');
    // Refuses a path with no dot, or with its dot first or last: "datawindow." and ".x" both fail.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == path.size()) return false;
    head = path.substr(0, dot);
    rest = path.substr(dot + 1);
    return true;
}

std::optional<std::string> describe_one(const Definition& def, std::string_view name) {
    // The path is lowered once, so every name compared after it is lower case.
    std::string path = lower(name);
    std::string_view head, rest;
    if (!split_path(path, head, rest)) return std::nullopt;
    // DataWindow is tried first, then an object named head, and last a column's own name, which
    // answers only column-level properties.
    if (head == "datawindow") return read_window(def, rest);
    if (const ObjectDef* obj = def.find_object(head)) return read_object(def, *obj, rest);
    int col = def.column_index(head);
    if (col >= 0 && is_column_prop(rest)) return read_column(def.columns[static_cast<std::size_t>(col)], rest);
    return std::nullopt;
}

// Applies one "name = value" item: "" or the reason it was refused.
std::string assign(Definition& def, std::string_view name, std::string_view value) {
    std::string path = lower(name);
    std::string_view head, rest;
    if (!split_path(path, head, rest)) return quote(name) + " is not a property path";
    if (head == "datawindow") return write_window(def, rest, value);
    if (ObjectDef* obj = def.find_object(head)) return write_object(def, *obj, rest, value);
    int col = def.column_index(head);
    if (col >= 0 && is_column_prop(rest))
        return write_column(def.columns[static_cast<std::size_t>(col)], rest, value);
    // Reached when head names no object and, for a column name, when the property is not
    // column-level.
    return "unknown object " + quote(name.substr(0, head.size()));
}

std::string destroy(Definition& def, std::string_view name) {
    // The object stays in the list, marked; object_names and the writer skip it.
    ObjectDef* obj = def.find_object(name);
    if (!obj) return "unknown object " + quote(name);
    obj->destroyed = true;  // the column and its data stay
    return "";
}

}  // namespace

std::string DataStore::describe(std::string_view props) {
    // Names are separated by blanks, TABs and line breaks; any run of them counts as one.
    auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string out;
    bool first = true;
    std::size_t i = 0;
    while (i < props.size()) {
        if (sep(props[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < props.size() && !sep(props[i])) ++i;
        std::string_view name = props.substr(start, i - start);
        // Each name gives one line of output, in the order asked; "!" marks a name with no answer.
        if (!first) out += '\n';
        first = false;
        if (!def_) {
            // Without a bound definition only DataWindow.Units answers, with the empty text.
            out += text::iequals(name, "datawindow.units") ? "" : "!";
        } else if (text::iequals(name, "datawindow.data.html")) {
            // datawindow.data.html is answered by generating the HTML rather than from the
            // definition.
            out += generate_html();
        } else {
            std::optional<std::string> v = describe_one(*def_, name);
            out += v ? *v : "!";
        }
    }
    return out;
}

std::string DataStore::modify(std::string_view text) {
    if (!def_) return "Modify: no DataWindow object is bound";
    // Items are applied in order; the first one refused stops the script and is reported with its
    // line and column, while those before it stay applied.
    ModifyScript script = parse_modify(text);
    for (const ModifyItem& item : script.items) {
        std::string error;
        std::string path = lower(item.name);
        if (item.kind == ModifyItem::Kind::Destroy) {
            error = destroy(*def_.mut(), item.name);
        } else if (path == "datawindow.table.sort") {
            // Sort and filter go through their setters, which check them.
            if (set_sort(item.value) != 1) error = "bad sort " + quote(item.value);
        } else if (path == "datawindow.table.filter") {
            // set_filter, like set_sort, reports success as 1; any other result counts as a
            // refused value.
            if (set_filter(item.value) != 1) error = "bad filter " + quote(item.value);
        } else {
            // Every other path, other Table properties included, goes through assign.
            error = assign(*def_.mut(), item.name, item.value);
        }
        if (!error.empty()) return modify_error(item.line, item.column, error);
    }
    // Once every item in script.items has been applied, the script's parse error, or "", is the
    // result.
    return script.error;
}

int DataStore::set_select(std::string sql) {
    // Returns -1 without a bound definition, 1 otherwise; a new select also drops window_rows_.
    if (!def_) return -1;
    def_.mut()->select = std::move(sql);
    window_rows_ = nullptr;
    return 1;
}

}  // namespace platform::dw
