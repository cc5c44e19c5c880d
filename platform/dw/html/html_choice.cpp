// The choices a generated form offers for a column control: what the
// browser can pick in its select or radio buttons, compared as the
// generator selects the current value.
#include "platform/dw/datastore.h"
#include "platform/dw/format/format.h"
#include "platform/dw/html/html_text.h"
#include "platform/text.h"

namespace platform::dw {

// Tells whether v is among the choices the control offers at row; nullopt when the control is not
// a column control in a drop-down data window, drop-down list or radio style. Each choice is
// converted to the column's type before comparing, and one that fails to convert is compared as it
// stands.
std::optional<bool> DataStore::html_choice_offered(std::string_view control, long row, const Value& v) {
    if (!def_) return std::nullopt;
    const ObjectDef* obj = def_->find_object(control);
    if (!obj || obj->kind != ObjectKind::Column) return std::nullopt;
    // A control names its column, or, when it names none, its own name is taken as the column.
    const int col = def_->column_index(obj->column.empty() ? obj->name : obj->column);
    if (col < 0) return std::nullopt;
    const ColumnDef& c = def_->columns[static_cast<size_t>(col)];
    const std::string style = text::lower(property_value(*obj, "edit.style", row));
    if (style != "dddw" && style != "ddlb" && style != "radio") return std::nullopt;
    // A drop-down without its DataWindow lists the code table, as the
    // generator does.
    DataStore* child = style == "dddw" ? get_child(obj->name) : nullptr;
    // Each row of the child offers its data column's value; with no data column named, nothing is
    // offered.
    if (child) {
        const std::string data = property_value(*obj, "dddw.datacolumn", 0);
        if (data.empty()) return false;
        for (long r = 1; r <= child->row_count(); ++r) {
            Value d;
            (void)child->evaluate(data, r, d);  // an error leaves d null, as the generator shows it
            // A null stays null rather than being converted from its text.
            std::optional<Value> typed = d.is_null() ? Value() : convert_text(d.to_text(), c.type);
            if (typed.value_or(d) == v) return true;
        }
        return false;
    }
    // The code table's data values are the choices; with no entries nothing is offered.
    for (const CodeEntry& e : c.values)
        if (convert_text(e.data, c.type).value_or(Value(e.data)) == v) return true;
    return false;
}

// Lists the value and display text of each choice of a drop-down data window or drop-down list, in
// the order the generator draws them; radio buttons and other styles give nullopt. The style is
// read for row 0.
std::optional<std::vector<std::pair<std::string, std::string>>> DataStore::html_choice_list(std::string_view control) {
    if (!def_) return std::nullopt;
    const ObjectDef* obj = def_->find_object(control);
    if (!obj || obj->kind != ObjectKind::Column) return std::nullopt;
    const int col = def_->column_index(obj->column.empty() ? obj->name : obj->column);
    if (col < 0) return std::nullopt;
    const ColumnDef& c = def_->columns[static_cast<size_t>(col)];
    const std::string style = text::lower(property_value(*obj, "edit.style", 0));
    if (style != "dddw" && style != "ddlb") return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    // The value is written as text by append_value_text, so each pair holds value text and display
    // text.
    auto add = [&out](const Value& data, std::string display) {
        std::string value;
        append_value_text(value, data, false);
        out.emplace_back(std::move(value), std::move(display));
    };
    // As the generator draws them (html_render_columns.cpp, select_options).
    DataStore* child = style == "dddw" ? get_child(obj->name) : nullptr;
    if (child) {
        const std::string data = property_value(*obj, "dddw.datacolumn", 0);
        const std::string display = property_value(*obj, "dddw.displaycolumn", 0);
        for (long r = 1; r <= child->row_count(); ++r) {
            Value d, t;
            // An unnamed data or display column leaves that side null.
            if (!data.empty()) (void)child->evaluate(data, r, d);
            if (!display.empty()) (void)child->evaluate(display, r, t);
            std::optional<Value> typed = d.is_null() ? Value() : convert_text(d.to_text(), c.type);
            add(typed.value_or(d), t.to_text());
        }
        return out;
    }
    for (const CodeEntry& e : c.values) add(convert_text(e.data, c.type).value_or(Value(e.data)), e.display);
    return out;
}

}  // namespace platform::dw
