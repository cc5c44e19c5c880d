// Writes a Definition as definition text. The output is read back by
// parse_definition into an equal definition, which is what Describe of the
// syntax and a Create round trip rely on.
#include <cmath>
#include <cstdio>
#include <set>

#include "platform/dw/definition/definition.h"
#include "platform/dw/definition/definition_text.h"

namespace platform::dw {

namespace {

void escape_char(std::string& out, char c, bool multiline) {
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\t': out += multiline ? "\t" : "\\t"; return;
    case '\n': out += multiline ? "\n" : "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", u);
        out += buf;
    } else {
        out += c;
    }
}

// A TOML basic string; text with line breaks (SQL) as a multi-line string.
std::string str(std::string_view s) {
    // One line break anywhere switches the whole value to the multi-line form.
    const bool multiline = s.find('\n') != std::string_view::npos;
    // The line break after the opening quotes is dropped by the reader.
    std::string out = multiline ? "\"\"\"\n" : "\"";
    for (char c : s) escape_char(out, c, multiline);
    out += multiline ? "\"\"\"" : "\"";
    return out;
}

// Dotted names are written as dotted keys unless a shorter name is a value
// itself ("edit" beside "edit.style", or a fixed key such as "name"): TOML
// cannot make "edit" both a value and a table, so the long name becomes one
// quoted key, which the reader splits the same way.
std::string key(const std::string& name, const PropertyMap& all, const std::set<std::string>& fixed) {
    // Names outside the bare-key alphabet are quoted whole. Example: with "edit" set, "edit.style"
    // is written as one quoted key; "header.1" with no "header" value stays a dotted key.
    if (!deftext::is_property_name(name)) return str(name);
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
        const std::string prefix = name.substr(0, dot);
        if (all.count(prefix) || fixed.count(prefix)) return str(name);
    }
    return name;
}

void write_props(std::string& out, const PropertyMap& props, const std::set<std::string>& fixed) {
    for (const auto& [name, p] : props) {
        if (fixed.count(name)) continue;  // cannot be told apart from the fixed keys
        out += key(name, props, fixed) + " = ";
        // A property with an expression is written as a two-element array of value and expression;
        // a plain one as a single string.
        out += p.has_expression() ? "[" + str(p.value) + ", " + str(p.expression) + "]" : str(p.value);
        out += '\n';
    }
}

// The fraction is added only when there is one, always with six digits: 5 microseconds gives
// ".000005".
std::string with_fraction(std::string text, int microsecond) {
    if (microsecond == 0) return text;
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%06d", microsecond);
    return text + buf;
}

std::string stored(const Value& v) {
    switch (v.kind()) {
    // Null is written as the empty string, which stored_value reads back as null.
    case Kind::Null: return "\"\"";
    case Kind::String: return str(v.str());
    case Kind::Number: {
        const double d = v.num();
        // Whole numbers below 2^53 in magnitude, where a double holds every integer exactly, go
        // out as TOML integers (3.0 as 3). Anything else, inf and nan included, is written as
        // formatted text in a string, which stored_value reads back through the number parser.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
            return std::to_string(static_cast<long long>(d));
        }
        return str(format_number(d));
    }
    case Kind::Date: return str(format_date_iso(v.date()));
    case Kind::DateTime:
        return str(with_fraction(format_datetime_iso(v.datetime()), v.datetime().time.microsecond));
    case Kind::Time: return str(with_fraction(format_time_iso(v.time()), v.time().microsecond));
    }
    return "\"\"";
}

std::string_view where_name(WhereMode m) {
    switch (m) {
    case WhereMode::Key: return "key";
    case WhereMode::KeyAndUpdatable: return "key_and_updatable";
    // KeyAndModified is also the answer for any value outside the switch.
    case WhereMode::KeyAndModified: break;
    }
    return "key_and_modified";
}

void write_table(std::string& out, const Definition& def) {
    out += "\n[table]\n";
    if (!def.select.empty()) out += "select = " + str(def.select) + "\n";
    if (!def.update.table.empty()) out += "update = " + str(def.update.table) + "\n";
    // Settings at their default (where mode KeyAndModified, key_in_place true) are left out, so
    // the text carries only what differs.
    if (def.update.where != WhereMode::KeyAndModified) {
        out += "where = \"" + std::string(where_name(def.update.where)) + "\"\n";
    }
    if (!def.update.version.empty()) out += "version = " + str(def.update.version) + "\n";
    if (!def.update.key_in_place) out += "key_in_place = false\n";
    if (!def.sort.empty()) out += "sort = " + str(def.sort) + "\n";
    if (!def.filter.empty()) out += "filter = " + str(def.filter) + "\n";
    if (!def.arguments.empty()) {
        out += "arguments = [";
        for (size_t i = 0; i < def.arguments.size(); ++i) {
            if (i) out += ", ";
            out += "[" + str(def.arguments[i].name) + ", " + str(def.arguments[i].type) + "]";
        }
        out += "]\n";
    }
}

void write_column(std::string& out, const ColumnDef& c) {
    out += "\n[[column]]\nname = " + str(c.name) + "\ntype = " + str(type_name(c.type)) + "\n";
    if (c.dbname != c.name) out += "dbname = " + str(c.dbname) + "\n";
    if (c.key) out += "key = true\n";
    if (c.updatable) out += "update = true\n";
    // empty_initial keeps an explicit initial = "" apart from having no initial at all.
    if (c.empty_initial || !c.initial.empty()) out += "initial = " + str(c.initial) + "\n";
    if (!c.validation.empty()) out += "validation = " + str(c.validation) + "\n";
    if (!c.validation_msg.empty()) out += "validation_msg = " + str(c.validation_msg) + "\n";
    if (!c.values.empty()) {
        out += "values = [";
        for (size_t i = 0; i < c.values.size(); ++i) {
            if (i) out += ", ";
            out += "[" + str(c.values[i].display) + ", " + str(c.values[i].data) + "]";
        }
        out += "]\n";
    }
}

void write_object(std::string& out, const ObjectDef& o) {
    out += "\n[[object]]\nname = " + str(o.name) + "\ntype = \"" + std::string(kind_name(o.kind)) + "\"\n";
    // band is written only when not "detail", and column only for column objects bound to a column
    // of another name.
    if (o.band != "detail") out += "band = " + str(o.band) + "\n";
    if (o.kind == ObjectKind::Column && o.column != o.name) out += "column = " + str(o.column) + "\n";
    // The fixed keys keep same-named properties from being written twice and make key() quote
    // dotted names beneath them.
    write_props(out, o.props, {"name", "type", "band", "column"});
}

void write_rows(std::string& out, const Definition& def) {
    if (def.stored_rows.empty()) return;
    out += "\n[data]\nrows = [\n";
    for (const auto& row : def.stored_rows) {
        out += "  [";
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) out += ", ";
            out += stored(row[i]);
        }
        out += "],\n";
    }
    out += "]\n";
}

}  // namespace

std::string write_definition(const Definition& def) {
    std::string out;
    // name must come first: TOML keys after a table header belong to that table.
    if (!def.name.empty()) out += "name = " + str(def.name) + "\n\n";
    out += "[datawindow]\nstyle = " + str(def.style) + "\n";
    write_props(out, def.dw_props, {"style"});
    write_table(out, def);
    for (const ColumnDef& c : def.columns) write_column(out, c);
    for (const BandDef& b : def.bands) {
        out += "\n[[band]]\nname = " + str(b.name) + "\n";
        write_props(out, b.props, {"name"});
    }
    for (const ObjectDef& o : def.objects) {
        // Destroyed objects are left out, so the syntax no longer has them.
        if (!o.destroyed) write_object(out, o);
    }
    write_rows(out, def);
    return out;
}

}  // namespace platform::dw
