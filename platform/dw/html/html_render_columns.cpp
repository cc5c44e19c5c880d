// Column controls: an input of the column's edit style where the browser may
// change the value (detail band, tab order above 0, not protected), else the
// display text. Inputs are named <control>_<i>, i counting the shown rows.
#include "platform/dw/format/format.h"
#include "platform/dw/html/html.h"
#include "platform/dw/html/html_render.h"
#include "platform/dw/html/html_text.h"
#include "platform/text.h"

namespace platform::dw {

namespace {

const Value kNull;

void lower_into(std::string& out, std::string_view s) {
    out.assign(s);
    for (char& c : out) c = text::lower_char(c);
}

bool same_value(const Value& v, std::string_view data, const TypeSpec& t) {
    std::optional<Value> d = convert_text(data, t);
    return d && *d == v;
}

// The value of column col in a row of the primary buffer; null for no row.
const Value& item(DataStore& ds, long row, int col) {
    const Row* r = HtmlAccess::row(ds, row);
    if (!r) return kNull;
    return static_cast<size_t>(col) < r->current.size() ? r->current[static_cast<size_t>(col)] : kNull;
}

}  // namespace

// The edit style in lower case; made once when it has no expression.
std::string_view HtmlRenderer::edit_style(ObjectPlan& p, long row) {
    const Slot* s = slot(p, Key::EditStyle);
    if (s && s->expr) {
        lower_into(scratch_[4], text(s, row, scratch_[3]));
        return scratch_[4];
    }
    if (!p.edit_made) {
        lower_into(p.edit, text(s, row, scratch_[3]));
        p.edit_made = true;
    }
    return p.edit;
}

// The code table's data values in the column's type (nullopt: does not convert).
const std::vector<std::optional<Value>>& HtmlRenderer::codes(ObjectPlan& p, const ColumnDef& c) {
    if (!p.codes_made) {
        p.codes.reserve(c.values.size());
        for (const CodeEntry& e : c.values) p.codes.push_back(convert_text(e.data, c.type));
        p.codes_made = true;
    }
    return p.codes;
}

void HtmlRenderer::column_control(ObjectPlan& p, long row, int index) {
    if (p.column < 0) return;
    const ColumnDef& c = def_.columns[static_cast<size_t>(p.column)];
    const Value& v = row > 0 ? item(ds_, row, p.column) : kNull;
    const std::string_view edit = edit_style(p, row);
    const bool editable = !preview_ && index >= 0 && row > 0 && number(p, Key::TabSequence, row, 0) > 0 &&
                          !flag(p, Key::Protect, row, false) && edit != "none";
    if (editable) {
        column_input(p, c, v, edit, row);
        ctx_.editable.push_back({static_cast<std::uint32_t>(index), p.def->name, static_cast<std::uint32_t>(p.column)});
        return;
    }
    open_control("<span", "dwOut", p, row, "click");
    out_ += '>';
    const bool a = put_link_open(p, row);
    const std::string_view format = text(p, Key::Format, row, scratch_[0]);
    if (edit == "password") {
        // Its display format masks the value; without one nothing of it shows.
        if (!format.empty()) append_html(out_, format_value(v, format));
        else if (!v.is_null()) out_ += "********";
    } else if (edit == "checkbox") {
        const std::string_view on = text(p, Key::CheckOn, row, scratch_[1]);
        out_ += "<input type=\"checkbox\" disabled";
        if (same_value(v, on.empty() ? "1" : on, c.type)) out_ += " checked";
        out_ += "> ";
        out_ += text(p, Key::CheckText, row, scratch_[1]);
    } else {
        const auto& typed = codes(p, c);
        size_t k = 0;
        while (k < typed.size() && !(typed[k] && *typed[k] == v)) ++k;
        bool done = k < typed.size();
        if (done) append_html(out_, c.values[k].display);
        // A read-only drop-down shows its list's display value, as the
        // editable one does, never the code it stores.
        DataStore* child = !done && edit == "dddw" && !v.is_null() ? ds_.get_child(p.def->name) : nullptr;
        if (child) {
            std::string scratch;
            const std::string display(text(p, Key::DddwDisplay, 0, scratch));
            const std::string data(text(p, Key::DddwData, 0, scratch));
            for (long r = 1; !done && !data.empty() && r <= child->row_count(); ++r) {
                Value d, t;
                // An expression that fails leaves its value null: no match, no text.
                (void)child->evaluate(data, r, d);
                const std::optional<Value> code = d.is_null() ? std::nullopt : convert_text(d.to_text(), c.type);
                if (!code || !(*code == v)) continue;
                if (!display.empty()) (void)child->evaluate(display, r, t);
                append_html(out_, t.to_text());
                done = true;
            }
        }
        if (!done && format.empty()) append_value_text(out_, v, true);
        else if (!done) append_html(out_, format_value(v, format));
    }
    out_ += a ? "</a></span>" : "</span>";
}

// The attributes every input of a column control has.
void HtmlRenderer::put_input_attrs(ObjectPlan& p, long row) {
    out_ += " name=\"";
    out_ += p.def->name;
    out_ += index_suffix_;
    out_ += "\" id=\"";
    put_id(p);
    out_ += '"';
    out_ += row_attr_;
    out_ += " tabindex=\"";
    append_number(out_, number(p, Key::TabSequence, row, 0));
    out_ += '"';
    const std::string_view extra = text(p, Key::Appended, row, scratch_[1]);
    if (!extra.empty()) {
        out_ += ' ';
        out_ += extra;
    }
}

void HtmlRenderer::column_input(ObjectPlan& p, const ColumnDef& c, const Value& v,
                                std::string_view edit, long row) {
    const std::string_view format = text(p, Key::Format, row, scratch_[0]);
    if (edit == "multiline") {
        out_ += "<textarea";
        put_input_attrs(p, row);
        put_class(p, row, {});
        put_inline_style(p, row);
        out_ += '>';
        if (format.empty()) append_value_text(out_, v, true);
        else append_html(out_, format_value(v, format));
        out_ += "</textarea>";
    } else if (edit == "password") {
        out_ += "<input type=\"password\" autocomplete=\"off\" value=\"\"";
        put_input_attrs(p, row);
        put_class(p, row, {});
        put_inline_style(p, row);
        out_ += '>';
    } else if (edit == "checkbox") {
        std::string on(text(p, Key::CheckOn, row, scratch_[2]));
        if (on.empty()) on = "1";
        out_ += "<label";
        put_class(p, row, {});
        put_inline_style(p, row);
        out_ += "><input type=\"checkbox\" value=\"";
        append_html(out_, on);
        out_ += '"';
        put_input_attrs(p, row);
        if (same_value(v, on, c.type)) out_ += " checked";
        out_ += "> ";
        out_ += text(p, Key::CheckText, row, scratch_[2]);
        out_ += "</label>";
    } else if (edit == "radio") {
        out_ += "<div";
        put_class(p, row, "dwRadio");
        out_ += " id=\"";
        put_id(p);
        out_ += '"';
        put_inline_style(p, row);
        out_ += '>';
        const auto& typed = codes(p, c);
        for (size_t k = 0; k < c.values.size(); ++k) {
            out_ += "<label><input type=\"radio\" name=\"";
            out_ += p.def->name;
            out_ += index_suffix_;
            out_ += '"';
            out_ += row_attr_;
            out_ += " value=\"";
            append_html(out_, c.values[k].data);
            out_ += typed[k] && *typed[k] == v ? "\" checked> " : "\"> ";
            append_html(out_, c.values[k].display);
            out_ += "</label> ";
        }
        out_ += "</div>";
    } else if (edit == "dddw" || edit == "ddlb") {
        out_ += "<select";
        put_input_attrs(p, row);
        // A list the browser fetches once and keeps: the form carries only
        // the chosen option, so it posts the same before the list arrives.
        const std::string_view client_list = edit == "dddw" ? text(p, Key::DddwClientList, 0, scratch_[2]) : "";
        const bool client = !client_list.empty();
        if (client) {
            out_ += " data-hd-list=\"";
            append_html(out_, client_list);
            out_ += '"';
        }
        put_class(p, row, {});
        put_inline_style(p, row);
        out_ += '>';
        select_options(p, c, v, client);
        out_ += "</select>";
    } else {
        const std::string_view mask = edit == "editmask" ? text(p, Key::EditMask, row, scratch_[2]) : "";
        const std::string_view shown_format = mask.empty() ? format : mask;
        out_ += "<input type=\"text\" value=\"";
        if (shown_format.empty()) append_value_text(out_, v, true);
        else append_html(out_, format_value(v, shown_format));
        out_ += '"';
        if (c.type.type == ColumnType::Char && c.type.length > 0) {
            out_ += " maxlength=\"";
            append_uint(out_, static_cast<unsigned long>(c.type.length));
            out_ += '"';
        }
        put_input_attrs(p, row);
        put_class(p, row, {});
        put_inline_style(p, row);
        out_ += '>';
    }
}

// Options of a drop-down: the child's rows in their order (value: the data
// column as text, text: the display column, which may be a computed field),
// or the column's code table. A value that no option holds gets its own
// selected option, so that the select never claims another value.
// only_chosen: the selected option alone (the browser fills in the rest).
void HtmlRenderer::select_options(ObjectPlan& p, const ColumnDef& c, const Value& v, bool only_chosen) {
    std::string& body = scratch_[3];
    body.clear();
    bool selected = false;
    auto option = [&](const Value& data, std::string_view display) {
        const bool match = !selected && data == v;
        selected = selected || match;
        if (only_chosen && !match) return;
        body += "<option value=\"";
        append_value_text(body, data, true);
        body += match ? "\" selected>" : "\">";
        append_html(body, display);
        body += "</option>";
    };
    // The drop-down's properties are read without a row.
    std::string style, display, data;
    lower_into(style, text(p, Key::EditStyle, 0, display));
    DataStore* child = style == "dddw" ? ds_.get_child(p.def->name) : nullptr;
    if (child) {
        display = text(p, Key::DddwDisplay, 0, style);
        data = text(p, Key::DddwData, 0, style);
        for (long r = 1; r <= child->row_count() && !(only_chosen && selected); ++r) {
            Value d, t;
            // An expression that fails leaves its value null: an empty option.
            if (!data.empty()) (void)child->evaluate(data, r, d);
            std::optional<Value> typed = d.is_null() ? Value() : convert_text(d.to_text(), c.type);
            const Value& value = typed ? *typed : d;
            // Drawn alone, the chosen option is the only text worth making.
            if (only_chosen && !(value == v)) continue;
            if (!display.empty()) (void)child->evaluate(display, r, t);
            option(value, t.to_text());
        }
    } else {
        const auto& typed = codes(p, c);
        for (size_t k = 0; k < c.values.size(); ++k)
            option(typed[k].value_or(Value(c.values[k].data)), c.values[k].display);
    }
    if (!selected) {
        out_ += "<option value=\"";
        append_value_text(out_, v, true);
        out_ += "\" selected>";
        append_value_text(out_, v, true);
        out_ += "</option>";
    }
    out_ += body;
}

}  // namespace platform::dw
