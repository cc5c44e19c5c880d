// The model of a DataWindow definition: its query, columns, update rules,
// bands and presentation objects. Definitions are parsed once from their text
// (see docs/definition-format.md), then copied into each DataStore, where
// Modify may change the copy for the life of that DataStore.
#pragma once

#include <map>
#include <memory>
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
};

// Case-insensitive property maps keyed by lower-cased dotted names
// ("visible", "html.link", "editmask.mask", "background.color").
using PropertyMap = std::map<std::string, Property>;

enum class ColumnType { Char, Long, Number, Decimal, Integer, Date, DateTime, Time };

// "char(80)", "long", "number", "decimal(2)", "integer", "date", "datetime",
// "time"; nullopt for anything else. length is set for char(n).
struct TypeSpec {
    ColumnType type = ColumnType::Char;
    int length = 0;
};
std::optional<TypeSpec> parse_type(std::string_view text);
std::string type_name(const TypeSpec& t);  // the text parse_type reads
bool is_numeric(ColumnType t);

struct CodeEntry {
    std::string display;
    std::string data;
};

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
};

enum class WhereMode { Key, KeyAndUpdatable, KeyAndModified };

struct UpdateSpec {
    std::string table;  // "" when the definition is not updatable
    WhereMode where = WhereMode::KeyAndModified;
    bool key_in_place = true;  // a changed key is written by UPDATE, not DELETE+INSERT
};

struct ArgumentDef {
    std::string name;
    std::string type;  // "number", "string", "date", "datetime", "time", "numberlist", ...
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
    bool destroyed = false;
};

struct BandDef {
    std::string name;  // "header", "detail", "footer", "summary"
    PropertyMap props; // height, color, ...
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

    // Lookups by name without regard to case; -1 / nullptr when missing.
    int column_index(std::string_view name) const;
    const ObjectDef* find_object(std::string_view name) const;
    ObjectDef* find_object(std::string_view name);
    const BandDef* find_band(std::string_view name) const;
    BandDef* find_band(std::string_view name);
};

// Parses definition text. On failure returns nullptr and sets error to a
// readable text naming the line; never throws, never hangs.
std::unique_ptr<Definition> parse_definition(std::string_view text, std::string& error);

// Serialises a definition back to text that parse_definition reads.
std::string write_definition(const Definition& def);

}  // namespace platform::dw
