// Column controls: an input of the column's edit style where the browser may
// change the value (detail band, tab order above 0, not protected), else the
// display text. Inputs are named <control>_<i>, i counting the shown rows.
#include <cctype>

#include "platform/dw/format.h"
#include "platform/dw/html.h"
#include "platform/dw/html_render.h"

namespace platform::dw {

namespace {

// Lower-cases byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 127, and bytes that are not ASCII letters pass through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Converts the stored text to the column's type before comparing, so text "1" can match a numeric
// value 1. Text that does not convert never matches.
bool same_value(const Value& v, std::string_view data, const TypeSpec& t) {
    std::optional<Value> d = convert_text(data, t);
    return d && *d == v;
}

// Returns the first code-table entry whose data matches the value, or nullptr when none does (an
// empty table included).
const CodeEntry* code_entry(const ColumnDef& c, const Value& v) {
    for (const CodeEntry& e : c.values)
        if (same_value(v, e.data, c.type)) return &e;
    return nullptr;
}

// The text a password column shows: its display format masks the value,
// and without one nothing of it is shown.
std::string password_text(const Value& v, const std::string& format) {
    if (!format.empty()) return format_value(v, format);
    // A null value shows nothing; any other value shows the same eight stars, so the shown text
    // does not depend on the value or its length.
    return v.is_null() ? "" : "********";
}

}  // namespace

// The object names its column through "column", or through its own name when that is empty. An
// unknown column writes nothing at all.
void HtmlRenderer::column_control(const ObjectDef& o, long row, int index) {
    const int col = def_.column_index(o.column.empty() ? o.name : o.column);
    if (col < 0) return;
    const ColumnDef& c = def_.columns[static_cast<size_t>(col)];
    // Row 0 (a band outside the data rows) reads no item and uses a null value. get_item takes
    // 1-based columns, hence col + 1.
    const Value v = row > 0 ? ds_.get_item(row, col + 1).value_or(Value()) : Value();
    const std::string edit = lower(prop(o, "edit.style", row));
    const std::string style = box_style(o, row);
    const std::string extra = prop(o, "html.appendedhtml", row);
    // An index of -1 means the object is outside the detail band, and "tabsequence" 0 or less
    // keeps it read-only. Each condition is evaluated for this row, so an expression can unlock
    // single rows.
    const bool editable = index >= 0 && row > 0 && number_prop(o, "tabsequence", row, 0) > 0 &&
                          !flag_prop(o, "protect", row, false) && edit != "none";
    if (editable) {
        column_input(o, c, col, row, index, style, extra);
        // Records each input as (rendered index, control name, zero-based column) in
        // ctx_.editable.
        ctx_.editable.push_back({static_cast<std::uint32_t>(index), o.name, static_cast<std::uint32_t>(col)});
        return;
    }
    const std::string format = prop(o, "format", row);
    std::string text;
    if (edit == "password") {
        text = html_escape(password_text(v, format));
    } else if (edit == "checkbox") {
        // "checkbox.on" defaults to "1", so with no setting a value of 1 shows the box checked.
        const bool on = same_value(v, prop(o, "checkbox.on", row).empty() ? "1" : prop(o, "checkbox.on", row), c.type);
        text = std::string("<input type=\"checkbox\" disabled") + (on ? " checked" : "") + "> " +
               prop(o, "checkbox.text", row);
    } else if (const CodeEntry* e = code_entry(c, v); e && !c.values.empty()) {
        text = html_escape(e->display);
    } else {
        text = html_escape(format_value(v, format));
    }
    const std::string a = link_open(o, row);
    // The read-only span still carries the click attributes and, when set, the link around the
    // text.
    out_ += "<span class=\"dwOut\" id=\"" + element_id(o, index) + "\" style=\"" + style + "\"" +
            events_attrs(o, row, "click") + ">" + a + text + (a.empty() ? "" : "</a>") + "</span>";
}

// Builds the browser-editable element for one shown row. The shared name, id, row and tabindex
// attributes are built once into common and are reused by every edit style except radio.
void HtmlRenderer::column_input(const ObjectDef& o, const ColumnDef& c, int col, long row,
                                int index, const std::string& style, const std::string& extra) {
    (void)col;
    const std::string name = o.name + "_" + std::to_string(index);
    const std::string id = element_id(o, index);
    const Value v = ds_.get_item(row, col + 1).value_or(Value());
    const std::string edit = lower(prop(o, "edit.style", row));
    std::string common = " name=\"" + name + "\" id=\"" + id + "\" data-dwrow=\"" + std::to_string(row) +
                         "\" tabindex=\"" + format_number(number_prop(o, "tabsequence", row, 0)) + "\"";
    if (!extra.empty()) common += " " + extra;

    if (edit == "multiline") {
        out_ += "<textarea" + common + " style=\"" + style + "\">" +
                html_escape(format_value(v, prop(o, "format", row))) + "</textarea>";
    } else if (edit == "password") {
        // The password input always starts empty: the stored value is never written into the page.
        out_ += "<input type=\"password\" autocomplete=\"off\" value=\"\"" + common + " style=\"" + style + "\">";
    } else if (edit == "checkbox") {
        std::string on = prop(o, "checkbox.on", row);
        if (on.empty()) on = "1";
        // The box's value is the "on" text, defaulting to "1" as in the read-only case, and it is
        // checked when the item equals that text converted to the column type.
        out_ += "<label style=\"" + style + "\"><input type=\"checkbox\" value=\"" + html_escape(on) + "\"" +
                common + (same_value(v, on, c.type) ? " checked" : "") + "> " +
                prop(o, "checkbox.text", row) + "</label>";
    } else if (edit == "radio") {
        // For radio, the div gets the id. Each radio gets only the shared name and data-dwrow, so
        // the tabindex and extra attributes of common are not used here.
        out_ += "<div class=\"dwRadio\" id=\"" + id + "\" style=\"" + style + "\">";
        for (size_t k = 0; k < c.values.size(); ++k) {
            const CodeEntry& e = c.values[k];
            out_ += "<label><input type=\"radio\" name=\"" + name + "\" data-dwrow=\"" +
                    std::to_string(row) + "\" value=\"" + html_escape(e.data) + "\"" +
                    (same_value(v, e.data, c.type) ? " checked" : "") + "> " +
                    html_escape(e.display) + "</label> ";
        }
        out_ += "</div>";
    } else if (edit == "dddw" || edit == "ddlb") {
        out_ += "<select" + common + " style=\"" + style + "\">";
        select_options(o, c, v);
        out_ += "</select>";
    } else {
        // An edit mask, when set, formats the value in place of "format"; an empty mask falls back
        // to "format".
        const std::string mask = edit == "editmask" ? prop(o, "editmask.mask", row) : "";
        const std::string text = format_value(v, mask.empty() ? prop(o, "format", row) : mask);
        std::string limit;
        // A length limit applies only to Char columns with a positive length. For example, a Char
        // of length 10 adds maxlength="10".
        if (c.type.type == ColumnType::Char && c.type.length > 0)
            limit = " maxlength=\"" + std::to_string(c.type.length) + "\"";
        out_ += "<input type=\"text\" value=\"" + html_escape(text) + "\"" + limit + common +
                " style=\"" + style + "\">";
    }
}

// Options of a drop-down: the child's rows in their order (value: the data
// column as text, text: the display column, which may be a computed field),
// or the column's code table. A value that no option holds gets its own
// selected option, so that the select never claims another value.
void HtmlRenderer::select_options(const ObjectDef& o, const ColumnDef& c, const Value& v) {
    // Options collect in body so that the fallback option below can be written ahead of them.
    std::string body;
    bool selected = false;
    auto option = [&](const Value& data, const std::string& display) {
        // Only the first option equal to the value is marked selected, even when several options
        // hold the same value.
        const bool match = !selected && data == v;
        selected = selected || match;
        body += "<option value=\"" + html_escape(data.to_text()) + "\"" + (match ? " selected" : "") +
                ">" + html_escape(display) + "</option>";
    };
    // The style is read at row 0, so the drop-down's source is the same for every row; a missing
    // child falls back to the code table.
    DataStore* child = lower(ds_.property_value(o, "edit.style", 0)) == "dddw" ? ds_.get_child(o.name) : nullptr;
    if (child) {
        const std::string display = ds_.property_value(o, "dddw.displaycolumn", 0);
        const std::string data = ds_.property_value(o, "dddw.datacolumn", 0);
        for (long r = 1; r <= child->row_count(); ++r) {
            Value d, t;
            if (!data.empty()) child->evaluate(data, r, d);
            if (!display.empty()) child->evaluate(display, r, t);
            // The child's data value goes through text into the column type so that it compares
            // equal to the item. A null stays null, and a value that fails to convert is kept as
            // it came.
            std::optional<Value> typed = d.is_null() ? Value() : convert_text(d.to_text(), c.type);
            option(typed.value_or(d), t.to_text());
        }
    } else {
        for (const CodeEntry& e : c.values) {
            std::optional<Value> typed = convert_text(e.data, c.type);
            option(typed.value_or(Value(e.data)), e.display);
        }
    }
    // The fallback option is added before body, so it is listed first and is the only selected
    // one.
    if (!selected)
        out_ += "<option value=\"" + html_escape(v.to_text()) + "\" selected>" +
                html_escape(v.to_text()) + "</option>";
    out_ += body;
}

}  // namespace platform::dw
