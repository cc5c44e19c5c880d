// The label a generated form draws for a column control, so that a refused
// value can name the field as the user sees it. Forms put a label left of
// its field on the same line; a field under its label (a notes box) or a
// further line of one (an address) takes the nearest one above.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dw/datastore.h"
#include "platform/text.h"

namespace platform::dw {

namespace {

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
};

Box box_of(DataStore& ds, const ObjectDef& o, long row) {
    auto n = [&](std::string_view key) { return parse_number(ds.property_value(o, key, row)).value_or(0); };
    return {n("x"), n("y"), n("width"), n("height")};
}

// Text written as stored into the page (texts, check box texts) as the
// reader sees it: tags dropped, the entities the escaping writes decoded.
std::string html_to_text(std::string_view s) {
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"},
        {"&nbsp;", " "}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            const size_t end = s.find('>', i);
            if (end == std::string_view::npos) break;
            i = end + 1;
            continue;
        }
        bool decoded = false;
        if (s[i] == '&') {
            for (const auto& [entity, plain] : kEntities) {
                if (s.substr(i, entity.size()) != entity) continue;
                out += plain;
                i += entity.size();
                decoded = true;
                break;
            }
        }
        if (!decoded) out += s[i++];
    }
    return out;
}

bool shown(DataStore& ds, const ObjectDef& o, long row) {
    return parse_number(ds.property_value(o, "visible", row)).value_or(1) != 0;
}

bool is_checkbox(DataStore& ds, const ObjectDef& o, long row) {
    return text::iequals(ds.property_value(o, "edit.style", row), "checkbox");
}

// What an object says as a label; nullopt for objects that are no label:
// inputs, pictures, lines, buttons, computed fields written as HTML.
std::optional<std::string> label_text(DataStore& ds, const ObjectDef& o, long row) {
    switch (o.kind) {
        case ObjectKind::Text: return html_to_text(ds.property_value(o, "text", row));
        case ObjectKind::Compute: {
            const std::string html = text::lower(text::trim(ds.property_value(o, "html.valueishtml", row)));
            if (html == "yes" || html == "true" || html == "1") return std::nullopt;
            Value v;
            if (!ds.evaluate(ds.property_value(o, "expression", row), row, v)) return std::nullopt;
            return v.to_text();
        }
        case ObjectKind::Column: {
            if (is_checkbox(ds, o, row)) return html_to_text(ds.property_value(o, "checkbox.text", row));
            if (parse_number(ds.property_value(o, "tabsequence", row)).value_or(0) > 0) return std::nullopt;
            const std::optional<Value> v = ds.get_item(row, o.column.empty() ? o.name : o.column);
            if (!v) return std::nullopt;
            return v->to_text();
        }
        default: return std::nullopt;
    }
}

// A label says something: a letter or a digit (any non-ASCII character
// counts), not a lone ":" between the parts of a duration.
bool says_something(std::string_view s) {
    for (const char c : s)
        if (text::is_alpha(c) || text::is_digit(c) || static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Without blanks around it and without the colon that ends a label.
std::string tidy(std::string_view s) {
    s = text::trim(s);
    while (!s.empty() && s.back() == ':') s = text::trim(s.substr(0, s.size() - 1));
    return std::string(s);
}

}  // namespace

std::string DataStore::html_label(std::string_view control, long row) {
    if (!def_) return "";
    const ObjectDef* field = def_->find_object(control);
    if (!field || field->kind != ObjectKind::Column) return "";
    if (row < 1 || !row_at(row, Buffer::Primary)) row = 0;
    if (is_checkbox(*this, *field, row)) {
        const std::string own = tidy(html_to_text(property_value(*field, "checkbox.text", row)));
        if (says_something(own)) return own;
    }
    const Box at = box_of(*this, *field, row);
    // Left on the line: the nearest right edge. Above: the nearest bottom,
    // then the nearest left edge.
    std::optional<std::string> left, above;
    double left_edge = 0, above_bottom = 0, above_gap = 0;
    for (const ObjectDef& o : def_->objects) {
        if (&o == field || o.destroyed || !text::iequals(o.band, field->band)) continue;
        const Box b = box_of(*this, o, row);
        const bool on_line = b.right() <= at.x && b.y < at.bottom() && b.bottom() > at.y;
        const bool over = b.bottom() <= at.y && b.x < at.right();
        if (!on_line && !over) continue;
        if (on_line ? (left && b.right() <= left_edge)
                    : (above && (b.bottom() < above_bottom ||
                                 (b.bottom() == above_bottom && std::abs(b.x - at.x) >= above_gap))))
            continue;
        if (!shown(*this, o, row)) continue;
        const std::optional<std::string> said = label_text(*this, o, row);
        if (!said || !says_something(*said)) continue;
        if (on_line) {
            left = tidy(*said);
            left_edge = b.right();
        } else {
            above = tidy(*said);
            above_bottom = b.bottom();
            above_gap = std::abs(b.x - at.x);
        }
    }
    return left ? *left : above.value_or("");
}

}  // namespace platform::dw
