// Reads definition text (TOML, see docs/definition-format.md) into a
// Definition. toml++ does the syntax; this file checks the shape, applies the
// defaults and turns every mistake into an error text that names the line.
#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

#include "platform/dw/definition/definition.h"
#include "platform/dw/definition/definition_text.h"

namespace platform::dw {

namespace {

using deftext::is_name;
using deftext::is_property_name;
using deftext::lower;

// Limit for nested property tables: flatten starts at depth 0 for the section itself, so eight
// levels of sub-tables are accepted and a ninth fails.
constexpr int kMaxPropertyDepth = 8;
// The four band names a definition always has; run adds any of them that no [[band]] declares.
constexpr const char* kStandardBands[] = {"header", "detail", "footer", "summary"};

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Fills one Definition from a parsed TOML root, one section at a time, and stops at the first
// error it meets. Columns must be read before objects and data, and bands before objects, because
// later sections look up names in what earlier ones stored; run keeps that order.
class Parser {
public:
    // The definition, then its variants in the order written; empty on failure.
    std::vector<std::unique_ptr<Definition>> run(const toml::table& root, std::string& error);

private:
    // Records the message with its line and returns false, so each check can end with return
    // fail(...). Only one message is kept, and every caller returns at once on false, so the first
    // failure is the one reported.
    bool fail(const toml::source_region& at, const std::string& message);
    bool fail(const toml::node& at, const std::string& message) { return fail(at.source(), message); }

    bool scalar_text(const toml::node& n, std::string& out, const std::string& what);
    bool string_value(const toml::node& n, std::string& out, const std::string& what);
    bool name_value(const toml::node& n, std::string& out, const std::string& what);
    bool bool_value(const toml::node& n, bool& out, const std::string& what);
    bool property(const toml::node& n, Property& out, const std::string& what);
    bool flatten(const toml::table& t, const std::string& prefix, PropertyMap& out,
                 const std::string& ctx, int depth, std::initializer_list<std::string_view> skip = {});
    const toml::array* array_of_tables(const toml::node& n, const char* section);

    bool read_datawindow(const toml::node& n);
    bool read_table(const toml::node& n);
    bool read_arguments(const toml::node& n);
    bool read_columns(const toml::node& n);
    bool read_column(const toml::table& t, const std::string& ctx);
    bool column_keys(const toml::table& t, ColumnDef& col, const std::string& ctx, bool variant);
    bool read_values(const toml::node& n, ColumnDef& col, const std::string& ctx);
    bool check_initial(const toml::node& n, ColumnDef& col, const std::string& ctx);
    bool read_bands(const toml::node& n);
    bool read_objects(const toml::node& n);
    bool read_object(const toml::table& t, const std::string& ctx);
    bool read_data(const toml::node& n);
    bool finish(const toml::node& at);

    bool read_variants(const toml::node& n);
    bool read_variant(const toml::table& t, const std::string& ctx);
    bool vary_table(const toml::node& n, const std::string& ctx);
    bool vary_datawindow(const toml::node& n);
    bool vary_columns(const toml::node& n, const std::string& ctx);
    bool vary_properties(const toml::node& n, const std::string& ctx, const char* what);

    // The definition being filled. read_variant swaps a copy in here while it applies a variant,
    // so every read_ method works on whichever one is current.
    std::unique_ptr<Definition> def_ = std::make_unique<Definition>();
    // Completed variants, in the order written; run moves them out after the main definition.
    std::vector<std::unique_ptr<Definition>> variants_;
    std::string error_;
};

bool Parser::fail(const toml::source_region& at, const std::string& message) {
    // A region whose line is 0 carries no position, so the message goes out without a line prefix.
    if (at.begin.line > 0) {
        error_ = "line " + std::to_string(at.begin.line) + ": " + message;
    } else {
        error_ = message;
    }
    return false;
}

// Property values are text: numbers and booleans are written as text.
bool Parser::scalar_text(const toml::node& n, std::string& out, const std::string& what) {
    // Examples: 12 gives "12", true gives "1", false gives "0"; a float goes through format_number
    // once it is known to be finite.
    if (auto s = n.as_string()) {
        out = s->get();
    } else if (auto i = n.as_integer()) {
        out = std::to_string(i->get());
    } else if (auto f = n.as_floating_point()) {
        // NaN and infinity are refused before format_number sees them.
        if (!std::isfinite(f->get())) return fail(n, what + ": a number must be finite");
        out = format_number(f->get());
    } else if (auto b = n.as_boolean()) {
        out = b->get() ? "1" : "0";
    } else {
        // Arrays, tables, dates and times all fall through to this error.
        return fail(n, what + ": expected text, a number or a boolean");
    }
    return true;
}

bool Parser::string_value(const toml::node& n, std::string& out, const std::string& what) {
    auto s = n.as_string();
    if (!s) return fail(n, what + ": expected text");
    out = s->get();
    return true;
}

// Names of columns, objects and bands: identifiers, kept in lower case.
bool Parser::name_value(const toml::node& n, std::string& out, const std::string& what) {
    std::string text;
    // The identifier check runs on the text as written; only the stored name is lowered.
    if (!string_value(n, text, what)) return false;
    if (!is_name(text)) {
        return fail(n, what + ": " + quoted(text) + " is not a name (letters, digits and _)");
    }
    // Lowering makes names compare without regard to case, so "Amount" and "amount" count as the
    // same column, object or band.
    out = lower(text);
    return true;
}

bool Parser::bool_value(const toml::node& n, bool& out, const std::string& what) {
    auto b = n.as_boolean();
    if (!b) return fail(n, what + ": expected true or false");
    out = b->get();
    return true;
}

// A fixed value, or [default, expression].
bool Parser::property(const toml::node& n, Property& out, const std::string& what) {
    auto arr = n.as_array();
    // A plain scalar sets only value and leaves the expression empty.
    if (!arr) return scalar_text(n, out.value, what);
    // Any array whose length is not 2 is refused here. For example [0, "expr"] gives value "0" and
    // expression "expr".
    if (arr->size() != 2) return fail(n, what + ": expected a value or [default, expression]");
    if (!scalar_text(*arr->get(0), out.value, what + " default")) return false;
    if (!string_value(*arr->get(1), out.expression, what + " expression")) return false;
    // An empty expression is refused, so a Property with a non-empty expression always came from
    // the two-element form.
    if (out.expression.empty()) return fail(n, what + ": the expression is empty");
    return true;
}

// Nested tables and dotted keys become dotted lower-case names. skip names
// the keys of the first level that are not properties. (Tables are never
// copied: a copy of a toml++ node loses its source position.)
bool Parser::flatten(const toml::table& t, const std::string& prefix, PropertyMap& out,
                     const std::string& ctx, int depth, std::initializer_list<std::string_view> skip) {
    // Each nested table calls this again with depth + 1; see kMaxPropertyDepth for the count.
    if (depth > kMaxPropertyDepth) return fail(t, ctx + ": properties nest too deeply");
    for (auto&& [key, node] : t) {
        // skip applies only to the first level, because the recursive call below passes no skip
        // list. A key such as name inside a sub-table is an ordinary property.
        if (std::find(skip.begin(), skip.end(), key.str()) != skip.end()) continue;
        // A key that matches a skipped key only after lowering, such as "Style", is refused rather
        // than being taken as a property named "style".
        if (std::find(skip.begin(), skip.end(), lower(key.str())) != skip.end()) {
            return fail(key.source(), ctx + ": write " + quoted(lower(key.str())) + " in lower case");
        }
        if (!is_property_name(key.str())) {
            return fail(key.source(), ctx + ": " + quoted(key.str()) + " is not a property name");
        }
        // Example: color.back = 1 in [datawindow] arrives from toml++ as a table color holding
        // back, and is stored as "color.back" with value "1".
        std::string name = prefix + lower(key.str());
        if (auto sub = node.as_table()) {
            if (!flatten(*sub, name + ".", out, ctx, depth + 1)) return false;
            continue;
        }
        Property p;
        if (!property(node, p, ctx + " " + name)) return false;
        // TOML keeps "Color" and "color" as two keys, but both lower to "color", so the second one
        // is reported as given twice.
        if (!out.emplace(name, std::move(p)).second) {
            return fail(key.source(), ctx + ": property " + quoted(name) + " is given twice");
        }
    }
    return true;
}

const toml::array* Parser::array_of_tables(const toml::node& n, const char* section) {
    auto arr = n.as_array();
    // Both inline arrays and single tables are refused, so every element of the array returned can
    // be used with as_table() without a null check.
    if (!arr || !arr->is_array_of_tables()) {
        fail(n, std::string(section) + " must be written as [[" + section + "]] tables");
        return nullptr;
    }
    return arr;
}

bool Parser::read_datawindow(const toml::node& n) {
    auto t = n.as_table();
    if (!t) return fail(n, "[datawindow] must be a table");
    // style is kept as a field of its own and not as a property; it is lowered before the check,
    // so "Grid" is accepted and stored as "grid".
    if (auto style = t->get("style")) {
        std::string s;
        if (!string_value(*style, s, "[datawindow] style")) return false;
        s = lower(s);
        if (s != "freeform" && s != "grid" && s != "tabular") {
            return fail(*style, "[datawindow] style " + quoted(s) + " is not freeform, grid or tabular");
        }
        def_->style = s;
    }
    // "style" is skipped, so it never enters dw_props.
    if (!flatten(*t, "", def_->dw_props, "[datawindow]", 0, {"style"})) return false;
    // These paths belong to the table, the bands and the engine itself.
    static const std::set<std::string> reserved = {"table", "header", "detail", "footer",
                                                   "summary", "objects", "data", "syntax"};
    for (const auto& [name, p] : def_->dw_props) {
        // Only the first path segment is compared. For "table.select" that is "table", which is
        // refused; a name without a dot, such as "units", is compared whole because find returns
        // npos and substr then takes the whole string.
        if (reserved.count(name.substr(0, name.find('.')))) {
            return fail(n, "[datawindow] property " + quoted(name) + " is not allowed here (" +
                               "use [table], [[band]] or [[object]])");
        }
    }
    return true;
}

bool Parser::read_table(const toml::node& n) {
    auto t = n.as_table();
    if (!t) return fail(n, "[table] must be a table");
    // Keys are applied one at a time, so a variant's [table] that gives only sort changes sort and
    // leaves every other field of the copy as it was.
    for (auto&& [key, node] : *t) {
        const std::string k(key.str());
        const std::string what = "[table] " + k;
        if (k == "select") {
            if (!string_value(node, def_->select, what)) return false;
        } else if (k == "update") {
            if (!string_value(node, def_->update.table, what)) return false;
        } else if (k == "sort") {
            if (!string_value(node, def_->sort, what)) return false;
        } else if (k == "filter") {
            if (!string_value(node, def_->filter, what)) return false;
        } else if (k == "version") {
            if (!string_value(node, def_->update.version, what)) return false;
            // Lowered so that finish can compare it against column names, which are stored in
            // lower case.
            def_->update.version = lower(def_->update.version);
        } else if (k == "key_in_place") {
            if (!bool_value(node, def_->update.key_in_place, what)) return false;
        } else if (k == "where") {
            std::string mode;
            if (!string_value(node, mode, what)) return false;
            mode = lower(mode);
            // The mode is lowered first, so "Key" is accepted as key.
            if (mode == "key") def_->update.where = WhereMode::Key;
            else if (mode == "key_and_updatable") def_->update.where = WhereMode::KeyAndUpdatable;
            else if (mode == "key_and_modified") def_->update.where = WhereMode::KeyAndModified;
            else return fail(node, what + ": " + quoted(mode) +
                                       " is not key, key_and_updatable or key_and_modified");
        } else if (k == "arguments") {
            if (!read_arguments(node)) return false;
        } else {
            return fail(key.source(), "[table]: unknown key " + quoted(k));
        }
    }
    return true;
}

bool Parser::read_arguments(const toml::node& n) {
    static const std::set<std::string> types = {
        "string", "number", "date", "datetime", "time",
        "stringlist", "numberlist", "datelist", "datetimelist", "timelist"};
    // Each item must be a two-element array [name, type]; a table of arguments is refused.
    auto arr = n.as_array();
    if (!arr) return fail(n, "[table] arguments: expected [[name, type], ...]");
    for (const toml::node& item : *arr) {
        auto pair = item.as_array();
        if (!pair || pair->size() != 2) return fail(item, "[table] arguments: expected [name, type]");
        ArgumentDef a;
        if (!string_value(*pair->get(0), a.name, "[table] argument name")) return false;
        // The argument name is kept as written, but duplicates are found by comparing lowered
        // names.
        if (!is_name(a.name)) return fail(item, "[table] argument " + quoted(a.name) + " is not a name");
        if (!string_value(*pair->get(1), a.type, "[table] argument " + a.name)) return false;
        // The type is lowered before the lookup and stored lowered, so "String" becomes "string".
        a.type = lower(a.type);
        if (!types.count(a.type)) {
            return fail(item, "[table] argument " + a.name + ": unknown type " + quoted(a.type));
        }
        // A linear scan of the arguments declared so far; a variant clears the list first in
        // vary_table, so a variant can give the same names again.
        for (const ArgumentDef& b : def_->arguments) {
            if (lower(b.name) == lower(a.name)) {
                return fail(item, "[table] argument " + quoted(a.name) + " is declared twice");
            }
        }
        def_->arguments.push_back(std::move(a));
    }
    return true;
}

bool Parser::read_columns(const toml::node& n) {
    auto arr = array_of_tables(n, "column");
    if (!arr) return false;
    for (size_t i = 0; i < arr->size(); ++i) {
        // array_of_tables has already checked that every element is a table.
        const toml::table& t = *arr->get(i)->as_table();
        std::string ctx = "[[column]] " + std::to_string(i + 1);
        // The context names the column only when name is a string, so errors from a malformed name
        // still show the column's position.
        if (auto name = t.get_as<std::string>("name")) ctx += " " + quoted(name->get());
        if (!read_column(t, ctx)) return false;
    }
    return true;
}

bool Parser::read_column(const toml::table& t, const std::string& ctx) {
    ColumnDef col;
    auto name = t.get("name");
    // name and type are both required on a column; a variant's column may leave either out because
    // column_keys checks type only if it is present.
    if (!name) return fail(t, ctx + ": name is missing");
    if (!t.get("type")) return fail(t, ctx + ": type is missing");
    if (!name_value(*name, col.name, ctx + " name")) return false;
    // Duplicate column names are detected after lowering, against the columns read so far.
    if (def_->column_index(col.name) >= 0) return fail(*name, ctx + ": the column is defined twice");
    // dbname defaults to the column name; a dbname key replaces it.
    col.dbname = col.name;
    if (!column_keys(t, col, ctx, false)) return false;
    def_->columns.push_back(std::move(col));
    return true;
}

// Every key of a column but its name; a variant's keys replace the
// column's (its values table as a whole).
bool Parser::column_keys(const toml::table& t, ColumnDef& col, const std::string& ctx, bool variant) {
    // The type is read before the other keys, so an initial value is checked against the final
    // type whatever order the keys are written in.
    if (auto type = t.get("type")) {
        std::string type_text;
        if (!string_value(*type, type_text, ctx + " type")) return false;
        auto type_spec = parse_type(type_text);
        if (!type_spec) return fail(*type, ctx + ": unknown type " + quoted(type_text));
        col.type = *type_spec;
    }
    for (auto&& [key, node] : t) {
        const std::string k(key.str());
        const std::string what = ctx + " " + k;
        bool ok = true;
        // type is done above; name is done by read_column for a column, but in a variant it falls
        // through to the rename error below.
        if (k == "type" || (k == "name" && !variant)) continue;
        if (k == "dbname") ok = string_value(node, col.dbname, what);
        else if (k == "key") ok = bool_value(node, col.key, what);
        else if (k == "update") ok = bool_value(node, col.updatable, what);
        else if (k == "initial") ok = check_initial(node, col, ctx);
        else if (k == "validation") ok = string_value(node, col.validation, what);
        else if (k == "validation_msg") ok = string_value(node, col.validation_msg, what);
        else if (k == "values") col.values.clear(), ok = read_values(node, col, ctx);
        else if (k == "name") return fail(key.source(), ctx + ": a variant cannot rename a column");
        else return fail(key.source(), ctx + ": unknown key " + quoted(k));
        if (!ok) return false;
    }
    // dbname starts as the column name, so it is empty only if written as dbname = "".
    if (col.dbname.empty()) return fail(t, ctx + ": dbname is empty");
    // A variant may change the type and keep the initial value.
    if (variant && !col.initial.empty() && !deftext::initial_fits(col.initial, col.type)) {
        return fail(t, ctx + ": initial value " + quoted(col.initial) + " does not fit type " + type_name(col.type));
    }
    return true;
}

// [[display, data], ...] or the text form "display<TAB>data/...".
bool Parser::read_values(const toml::node& n, ColumnDef& col, const std::string& ctx) {
    // The text form is split by parse_code_table, whose reason text is added to the error.
    if (auto s = n.as_string()) {
        std::string why;
        if (!parse_code_table(s->get(), col.values, why)) return fail(n, ctx + " values: " + why);
        return true;
    }
    auto arr = n.as_array();
    if (!arr) return fail(n, ctx + " values: expected [[display, data], ...] or code-table text");
    for (const toml::node& item : *arr) {
        auto pair = item.as_array();
        if (!pair || pair->size() != 2) return fail(item, ctx + " values: expected [display, data]");
        CodeEntry e;
        // Display and data are converted like property values, so [1, true] gives display "1" and
        // data "1".
        if (!scalar_text(*pair->get(0), e.display, ctx + " values display")) return false;
        if (!scalar_text(*pair->get(1), e.data, ctx + " values data")) return false;
        col.values.push_back(std::move(e));
    }
    return true;
}

// The initial value must convert to the column's type, so that a typo shows
// up here rather than on the first InsertRow.
bool Parser::check_initial(const toml::node& n, ColumnDef& col, const std::string& ctx) {
    if (!scalar_text(n, col.initial, ctx + " initial")) return false;
    // Records whether the initial value given is empty text, so that case can be told apart later
    // from an initial that was never written.
    col.empty_initial = col.initial.empty();
    if (!deftext::initial_fits(col.initial, col.type)) {
        return fail(n, ctx + ": initial value " + quoted(col.initial) + " does not fit type " +
                           type_name(col.type));
    }
    return true;
}

bool Parser::read_bands(const toml::node& n) {
    auto arr = array_of_tables(n, "band");
    if (!arr) return false;
    for (size_t i = 0; i < arr->size(); ++i) {
        // Safe for the same reason as in read_columns: array_of_tables has checked every element.
        const toml::table& t = *arr->get(i)->as_table();
        std::string ctx = "[[band]] " + std::to_string(i + 1);
        auto name = t.get("name");
        if (!name) return fail(t, ctx + ": name is missing");
        BandDef band;
        if (!name_value(*name, band.name, ctx + " name")) return false;
        // Once the name is known, errors name the band instead of giving its position.
        ctx = "[[band]] " + band.name;
        bool standard = false;
        // No early exit; the loop just sets standard if any of the four names matches.
        for (const char* b : kStandardBands) standard = standard || band.name == b;
        if (!standard) return fail(*name, ctx + ": not header, detail, footer or summary");
        if (def_->find_band(band.name)) return fail(*name, ctx + ": the band is defined twice");
        // "name" is left out, so every other key of the band becomes a band property.
        if (!flatten(t, "", band.props, ctx, 0, {"name"})) return false;
        def_->bands.push_back(std::move(band));
    }
    return true;
}

bool Parser::read_objects(const toml::node& n) {
    auto arr = array_of_tables(n, "object");
    if (!arr) return false;
    for (size_t i = 0; i < arr->size(); ++i) {
        const toml::table& t = *arr->get(i)->as_table();
        std::string ctx = "[[object]] " + std::to_string(i + 1);
        if (auto name = t.get_as<std::string>("name")) ctx += " " + quoted(name->get());
        if (!read_object(t, ctx)) return false;
    }
    return true;
}

bool Parser::read_object(const toml::table& t, const std::string& ctx) {
    // Object type words and their kinds; the word is lowered before the lookup, so "Column" is
    // accepted.
    static const std::pair<const char*, ObjectKind> kinds[] = {
        {"column", ObjectKind::Column}, {"compute", ObjectKind::Compute},
        {"text", ObjectKind::Text},     {"bitmap", ObjectKind::Bitmap},
        {"button", ObjectKind::Button}, {"line", ObjectKind::Line},
        {"rectangle", ObjectKind::Rectangle}};
    ObjectDef obj;
    auto name = t.get("name");
    auto type = t.get("type");
    if (!name) return fail(t, ctx + ": name is missing");
    if (!type) return fail(t, ctx + ": type is missing");
    if (!name_value(*name, obj.name, ctx + " name")) return false;
    // Object names are unique after lowering, checked against the objects read so far.
    if (def_->find_object(obj.name)) return fail(*name, ctx + ": the object is defined twice");
    std::string kind;
    if (!string_value(*type, kind, ctx + " type")) return false;
    kind = lower(kind);
    bool known = false;
    // The loop does not break; it finds at most one match because the words are distinct.
    for (const auto& [k, v] : kinds) {
        if (kind == k) obj.kind = v, known = true;
    }
    if (!known) return fail(*type, ctx + ": unknown object type " + quoted(kind));
    // run has already added the missing standard bands, so any of the four names is accepted even
    // if it was not declared. Without a band key, obj.band keeps its default.
    if (auto band = t.get("band")) {
        if (!name_value(*band, obj.band, ctx + " band")) return false;
        if (!def_->find_band(obj.band)) return fail(*band, ctx + ": unknown band " + quoted(obj.band));
    }
    if (auto column = t.get("column")) {
        if (obj.kind != ObjectKind::Column) return fail(*column, ctx + ": only column objects name a column");
        if (!name_value(*column, obj.column, ctx + " column")) return false;
    } else if (obj.kind == ObjectKind::Column) {
        obj.column = obj.name;
    }
    if (obj.kind == ObjectKind::Column && def_->column_index(obj.column) < 0) {
        // The error points at the column key when one was written, else at the name that supplied
        // the column.
        const toml::node* at = t.get("column") ? t.get("column") : name;
        return fail(*at, ctx + ": unknown column " + quoted(obj.column));
    }
    // A computed field and a column cannot share a name.
    if (obj.kind == ObjectKind::Compute && def_->column_index(obj.name) >= 0) {
        return fail(*name, ctx + ": a computed field cannot take the name of a column");
    }
    // The structural keys are left out, so everything else on the object becomes a property.
    if (!flatten(t, "", obj.props, ctx, 0, {"name", "type", "band", "column"})) return false;
    def_->objects.push_back(std::move(obj));
    return true;
}

bool Parser::read_data(const toml::node& n) {
    auto t = n.as_table();
    if (!t) return fail(n, "[data] must be a table");
    for (auto&& [key, node] : *t) {
        // rows is the only key allowed; a [data] table without it is accepted and stores no rows.
        if (key.str() != "rows") return fail(key.source(), "[data]: unknown key " + quoted(key.str()));
    }
    auto rows = t->get("rows");
    if (!rows) return true;
    auto arr = rows->as_array();
    if (!arr) return fail(*rows, "[data] rows: expected [[value, ...], ...]");
    // Columns are read before data, so each row must have exactly one value per column, in column
    // order. With 3 columns, [1, "a"] fails with "has 2 values, the definition has 3 columns".
    const size_t ncols = def_->columns.size();
    for (size_t r = 0; r < arr->size(); ++r) {
        const toml::node& item = *arr->get(r);
        const std::string ctx = "[data] row " + std::to_string(r + 1);
        auto values = item.as_array();
        if (!values) return fail(item, ctx + ": expected an array of values");
        if (values->size() != ncols) {
            return fail(item, ctx + ": has " + std::to_string(values->size()) + " values, the " +
                                  "definition has " + std::to_string(ncols) + " columns");
        }
        std::vector<Value> row(ncols);
        for (size_t c = 0; c < ncols; ++c) {
            const ColumnDef& col = def_->columns[c];
            // The value is converted to the column's type here. This is why vary_columns refuses a
            // type change once rows are stored.
            auto v = deftext::stored_value(*values->get(c), col.type);
            if (!v) {
                return fail(*values->get(c), ctx + " " + col.name + ": the value does not fit type " +
                                                 type_name(col.type));
            }
            row[c] = std::move(*v);
        }
        def_->stored_rows.push_back(std::move(row));
    }
    return true;
}

// Defaults and the checks that need the whole definition.
bool Parser::finish(const toml::node& at) {
    // Only adds "units" when none was given. A variant starts from the finished definition, so it
    // already has units unless its own [datawindow] sets them.
    if (!def_->dw_props.count("units")) def_->dw_props["units"].value = "pixels";
    if (!def_->update.table.empty()) {
        bool has_key = false;
        // Updating a table needs at least one column with key = true.
        for (const ColumnDef& c : def_->columns) has_key = has_key || c.key;
        if (!has_key) return fail(at, "[table] update " + quoted(def_->update.table) + " needs a key column");
    }
    if (!def_->update.version.empty()) {
        // version is only allowed together with update, and it must name one of the columns. Both
        // names are lower case, so case does not matter.
        if (def_->update.table.empty()) return fail(at, "[table] version needs [table] update");
        if (def_->column_index(def_->update.version) < 0)
            return fail(at, "[table] version " + quoted(def_->update.version) + " is not a column");
    }
    return true;
}

// ---- variants: another name, and only what differs from the definition ----

bool Parser::read_variants(const toml::node& n) {
    auto arr = array_of_tables(n, "variant");
    if (!arr) return false;
    for (size_t i = 0; i < arr->size(); ++i) {
        // Safe for the same reason as in read_columns: array_of_tables has checked every element.
        const toml::table& t = *arr->get(i)->as_table();
        std::string ctx = "[[variant]] " + std::to_string(i + 1);
        if (auto name = t.get_as<std::string>("name")) ctx += " " + quoted(name->get());
        if (!read_variant(t, ctx)) return false;
    }
    return true;
}

// The variant is a copy of the definition that the variant's sections
// change; it is checked as the definition is. The parser works on the copy
// in place of the definition while it applies them.
bool Parser::read_variant(const toml::table& t, const std::string& ctx) {
    auto name = t.get("name");
    if (!name) return fail(t, ctx + ": name is missing");
    std::string text;
    if (!string_value(*name, text, ctx + " name")) return false;
    if (!is_name(text)) return fail(*name, ctx + ": " + quoted(text) + " is not a name (letters, digits and _)");
    // Compared after lowering, so a variant cannot reuse the definition's name in another case.
    if (lower(text) == lower(def_->name)) return fail(*name, ctx + ": a variant needs a name of its own");
    for (const auto& v : variants_) {
        if (lower(v->name) == lower(text)) return fail(*name, ctx + ": the variant is defined twice");
    }
    // The copy includes everything read so far: columns, bands, objects, stored rows and the
    // defaults from finish.
    auto variant = std::make_unique<Definition>(*def_);
    variant->name = text;
    // From here on def_ is the variant, so the shared read_ and finish methods change the copy and
    // leave the main definition alone.
    std::swap(def_, variant);
    bool ok = true;
    for (auto&& [key, node] : t) {
        const std::string k(key.str());
        // Checked at the top of the next pass, so the loop stops after the first failing section.
        if (!ok) break;
        if (k == "name") continue;
        if (k == "datawindow") ok = vary_datawindow(node);
        else if (k == "table") ok = vary_table(node, ctx);
        else if (k == "column") ok = vary_columns(node, ctx);
        else if (k == "object" || k == "band") ok = vary_properties(node, ctx, k == "object" ? "object" : "band");
        else ok = fail(key.source(), ctx + ": unknown section " + quoted(k) +
                                         " (a variant changes datawindow, table, column, object or band)");
    }
    // The whole-definition checks run on the variant too, with errors pointing at the variant's
    // table.
    if (ok) ok = finish(t);
    // Swapping back runs whether or not the variant failed, so def_ is always the main definition
    // again, and variant holds the copy.
    std::swap(def_, variant);
    if (ok) variants_.push_back(std::move(variant));
    return ok;
}

// [table] keys: the variant's replace the definition's; arguments are
// given whole.
bool Parser::vary_table(const toml::node& n, const std::string& ctx) {
    auto t = n.as_table();
    if (!t) return fail(n, ctx + " table must be a table");
    // If the variant gives arguments, the inherited list is cleared first, so the variant's list
    // replaces it whole instead of failing as duplicates.
    if (t->get("arguments")) def_->arguments.clear();
    return read_table(n);
}

// DataWindow properties: the variant's replace the definition's or are added.
bool Parser::vary_datawindow(const toml::node& n) {
    // The inherited properties are set aside, and read_datawindow runs on an empty map. Its
    // reserved-path check and duplicate check then see only the variant's own keys.
    PropertyMap base = std::move(def_->dw_props);
    def_->dw_props.clear();
    if (!read_datawindow(n)) return false;
    // The variant's values overwrite inherited ones of the same name; every other inherited
    // property stays.
    for (auto& [name, p] : def_->dw_props) base[name] = std::move(p);
    def_->dw_props = std::move(base);
    return true;
}

// column.<name>.<key>: the named column's keys. Columns bind to the select
// list by position, so a variant changes columns but adds none.
bool Parser::vary_columns(const toml::node& n, const std::string& ctx) {
    auto t = n.as_table();
    if (!t) return fail(n, ctx + " column must be a table of columns by name");
    for (auto&& [key, node] : *t) {
        const std::string what = ctx + " column " + quoted(key.str());
        // key.str() is not lowered before the lookup.
        const int at = def_->column_index(key.str());
        if (at < 0) return fail(key.source(), what + ": no such column");
        auto keys = node.as_table();
        if (!keys) return fail(node, what + ": expected a table of the column's keys");
        // Stored rows were converted with the old types in read_data, so a type change is refused
        // when any rows are stored.
        if (!def_->stored_rows.empty() && keys->get("type")) {
            return fail(node, what + ": the type cannot change under stored rows");
        }
        // Edits the existing column in place with variant set, so name is refused and values are
        // replaced whole.
        if (!column_keys(*keys, def_->columns[static_cast<size_t>(at)], what, true)) return false;
    }
    return true;
}

// object.<name>.<property> and band.<name>.<property>: the named object's or
// band's properties, replaced or added. Its kind, band and column stay.
bool Parser::vary_properties(const toml::node& n, const std::string& ctx, const char* what) {
    auto t = n.as_table();
    if (!t) return fail(n, ctx + " " + what + " must be a table of " + what + "s by name");
    for (auto&& [key, node] : *t) {
        const std::string place = ctx + " " + what + " " + quoted(key.str());
        PropertyMap* props = nullptr;
        if (std::string_view(what) == "object") {
            if (ObjectDef* o = def_->find_object(key.str())) props = &o->props;
        } else if (BandDef* b = def_->find_band(key.str())) {
            props = &b->props;
        }
        if (!props) return fail(key.source(), place + ": no such " + what);
        auto sub = node.as_table();
        if (!sub) return fail(node, place + ": expected a table of properties");
        // Only the top level of the entry is checked, before any of its properties are applied.
        for (const char* fixed : {"name", "type", "band", "column"}) {
            if (sub->get(fixed)) return fail(*sub->get(fixed), place + ": a variant cannot change " + fixed);
        }
        PropertyMap changed;
        // Flattened into a separate map first, so duplicates inside the variant are caught. Then
        // each property overwrites or adds to the existing ones.
        if (!flatten(*sub, "", changed, place, 0)) return false;
        for (auto& [name, p] : changed) (*props)[name] = std::move(p);
    }
    return true;
}

std::vector<std::unique_ptr<Definition>> Parser::run(const toml::table& root, std::string& error) {
    // Every key at the top level must be one of these; the first one that is not stops the parse.
    static const std::set<std::string> sections = {"name", "datawindow", "table",  "column",
                                                   "band", "object",     "data",   "variant"};
    bool ok = true;
    for (auto&& [key, node] : root) {
        if (!sections.count(std::string(key.str()))) {
            ok = fail(key.source(), "unknown section " + quoted(key.str()) +
                                        " (expected datawindow, table, column, band, object, data or variant)");
            break;
        }
    }
    if (ok) {
        // name is optional; if it is given, it must be text.
        if (auto n = root.get("name")) ok = string_value(*n, def_->name, "name");
    }
    if (ok && root.get("datawindow")) ok = read_datawindow(*root.get("datawindow"));
    if (ok && root.get("table")) ok = read_table(*root.get("table"));
    if (ok && root.get("column")) ok = read_columns(*root.get("column"));
    if (ok && root.get("band")) ok = read_bands(*root.get("band"));
    // Missing standard bands are added after the declared ones, with no properties, so objects can
    // name any of them.
    if (ok) {
        for (const char* b : kStandardBands) {
            if (!def_->find_band(b)) def_->bands.push_back(BandDef{b, {}});
        }
    }
    if (ok && root.get("object")) ok = read_objects(*root.get("object"));
    if (ok && root.get("data")) ok = read_data(*root.get("data"));
    // Errors from finish point at [table] when there is one, else at the root.
    if (ok) ok = finish(root.get("table") ? *root.get("table") : static_cast<const toml::node&>(root));
    // Variants come last, so each one copies a definition that is already complete and checked.
    if (ok && root.get("variant")) ok = read_variants(*root.get("variant"));
    std::vector<std::unique_ptr<Definition>> out;
    // On any failure the result is empty and error holds the single message; no partial definition
    // is returned.
    if (!ok) {
        error = error_;
        return out;
    }
    // The main definition is always first, followed by the variants in the order written.
    out.push_back(std::move(def_));
    for (auto& v : variants_) out.push_back(std::move(v));
    // index_names is called on each definition only after all of them are complete.
    for (auto& d : out) d->index_names();
    return out;
}

}  // namespace

std::vector<std::unique_ptr<Definition>> parse_definitions(std::string_view text, std::string& error) {
    toml::table root;
    try {
        // The TOML syntax is checked here. A syntax error becomes a message with the line and
        // column; other exceptions become a message that names the definition text.
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        error = "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
                std::string(e.description());
        return {};
    } catch (const std::exception& e) {
        error = std::string("definition text: ") + e.what();
        return {};
    }
    // A fresh Parser for each call, since it owns the definition and the variants it builds.
    Parser parser;
    return parser.run(root, error);
}

std::unique_ptr<Definition> parse_definition(std::string_view text, std::string& error) {
    // Parses the whole text, variants included; they are checked and then dropped, and only the
    // main definition is returned.
    auto all = parse_definitions(text, error);
    if (all.empty()) return nullptr;
    return std::move(all.front());
}

}  // namespace platform::dw
