// platform/dw/definition/: the definition format. definition.h (this file)
// is the model; definition_parser.cpp reads a .dw.toml text,
// definition_writer.cpp writes one back, registry.h holds the definitions
// compiled into a library, by name.
//
// The model of a DataWindow definition: its query, columns, update rules,
// bands and presentation objects. Definitions are parsed once from their text
// (see docs/definition-format.md), then copied into each DataStore, where
// Modify may change the copy for the life of that DataStore.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace platform::dw {

// A presentation property: a fixed value, optionally with an expression that
// is evaluated per row and wins when it evaluates without error.
struct Property {
    std::string value;
    std::string expression;  // "" when the property is fixed
    bool has_expression() const { return !expression.empty(); }
    bool operator==(const Property&) const = default;
};

// Case-insensitive property maps keyed by lower-cased dotted names
// ("visible", "html.link", "editmask.mask", "background.color").
using PropertyMap = std::map<std::string, Property>;

enum class ColumnType { Char, Long, Number, Decimal, Integer, Date, DateTime, Time };

// "char(80)", "string", "long", "number", "decimal", "decimal(2)",
// "integer"/"int", "date", "datetime", "time", without regard to case and
// blanks; nullopt for anything else. length is n of char(n) (1..32767, 0 for
// "string") or of decimal(n) (0..18, 0 for plain "decimal").
struct TypeSpec {
    ColumnType type = ColumnType::Char;
    int length = 0;
    bool operator==(const TypeSpec&) const = default;
};
[[nodiscard]] std::optional<TypeSpec> parse_type(std::string_view text);
std::string type_name(const TypeSpec& t);  // the text parse_type reads
bool is_numeric(ColumnType t);

struct CodeEntry {
    std::string display;
    std::string data;
    bool operator==(const CodeEntry&) const = default;
};

// Code-table text "display<TAB>data/display<TAB>data/" (the trailing "/" is
// optional; "" is an empty table). False, with error set, when an entry has
// no TAB.
[[nodiscard]] bool parse_code_table(std::string_view text, std::vector<CodeEntry>& out, std::string& error);
// The text parse_code_table reads, with the trailing "/".
std::string format_code_table(const std::vector<CodeEntry>& values);

struct ColumnDef {
    std::string name;         // engine name, lower case
    TypeSpec type;
    std::string dbname;       // database column ("table.column" or "column")
    bool updatable = false;
    bool key = false;
    std::string initial;      // initial value text; "today" for the current date
    std::string validation;   // expression; "" for none
    std::string validation_msg;
    std::vector<CodeEntry> values;  // code table
    bool empty_initial = false;     // initial given as "": the empty text, not null
    bool operator==(const ColumnDef&) const = default;
};

enum class WhereMode { Key, KeyAndUpdatable, KeyAndModified };

struct UpdateSpec {
    std::string table;  // "" when the definition is not updatable
    WhereMode where = WhereMode::KeyAndModified;
    bool key_in_place = true;  // a changed key is written by UPDATE, not DELETE+INSERT
    // A column (lower case) whose original value joins the WHERE of every
    // UPDATE and DELETE whatever the mode: a row stamp such as date_modified,
    // so that a row someone else saved since it was read is refused.
    std::string version;
    bool operator==(const UpdateSpec&) const = default;
};

struct ArgumentDef {
    std::string name;
    std::string type;  // "number", "string", "date", "datetime", "time", "numberlist", ...
    bool operator==(const ArgumentDef&) const = default;
};

enum class ObjectKind { Column, Compute, Text, Bitmap, Button, Line, Rectangle, Other };
std::string_view kind_name(ObjectKind k);  // the ".type" Describe answers

// A presentation object. Column objects name their column; a second
// control on a column (a drop-down beside the edit) has its own name.
struct ObjectDef {
    std::string name;
    ObjectKind kind = ObjectKind::Other;
    std::string band = "detail";
    std::string column;  // column objects: the column they show
    PropertyMap props;   // x, y, width, height, visible, protect, tag, text,
                         // format, expression, edit.style, dddw.name, ...
    bool destroyed = false;  // DESTROY: lookups and the writer skip it
    bool operator==(const ObjectDef&) const = default;
};

struct BandDef {
    std::string name;  // "header", "detail", "footer", "summary"
    PropertyMap props; // height, color, ...
    bool operator==(const BandDef&) const = default;
};

struct NameTable;

// The positions of a definition's columns and objects by name, made once
// when the text is parsed and shared by every copy, so that a lookup does
// not walk the lists. Names are fixed once parsed (Modify destroys objects
// but never renames, adds or removes one), and a lookup uses the table only
// while the counts it was made for hold: a definition built by hand goes
// without it. Not part of what a definition says, so never unequal.
struct NameIndex {
    std::shared_ptr<const NameTable> table;
    bool operator==(const NameIndex&) const { return true; }
};

struct Definition {
    std::string name;
    std::string style = "freeform";  // "freeform", "grid", "tabular"
    PropertyMap dw_props;            // "units", "htmlgen.objectname", "htmlgen.pagesize", ...
    std::string select;              // neutral SQL; "" for none
    std::vector<ArgumentDef> arguments;
    UpdateSpec update;
    std::string sort;                // "col A, expr D"
    std::string filter;
    std::vector<ColumnDef> columns;
    std::vector<ObjectDef> objects;
    std::vector<BandDef> bands;
    std::vector<std::vector<Value>> stored_rows;  // one value per column
    NameIndex names;

    bool operator==(const Definition&) const = default;

    // Lookups by name without regard to case; -1 / nullptr when missing.
    // find_object never answers a destroyed object.
    int column_index(std::string_view name) const;
    const ObjectDef* find_object(std::string_view name) const;
    ObjectDef* find_object(std::string_view name);
    const BandDef* find_band(std::string_view name) const;
    BandDef* find_band(std::string_view name);
    // Makes `names` for the columns and objects as they are now.
    void index_names();
};

// Parses definition text. On failure returns nullptr and sets error to a
// readable text naming the line; never throws, never hangs. A definition
// without a `name` key gets an empty name (the registry fills it in). The
// text's variants are checked too; the definition itself is returned.
[[nodiscard]] std::unique_ptr<Definition> parse_definition(std::string_view text, std::string& error);

// The definition and its variants ([[variant]], docs/definition-format.md):
// the definition first, then one per variant in the order written, each the
// definition with the variant's changes and the variant's name. Empty on
// failure, with error set as parse_definition sets it.
std::vector<std::unique_ptr<Definition>> parse_definitions(std::string_view text, std::string& error);

// Serialises a definition back to text that parse_definition reads into an
// equal definition (destroyed objects are left out).
std::string write_definition(const Definition& def);

}  // namespace platform::dw
