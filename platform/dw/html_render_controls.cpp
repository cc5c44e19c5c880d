// One presentation object of a band instance as HTML: placement, colours and
// fonts, links, and per kind the element that the client runtime drives.
// Item values are escaped; texts, HTML computed fields and extra attribute
// text of the definition are written as stored.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/dw/format.h"
#include "platform/dw/html.h"
#include "platform/dw/html_render.h"

namespace platform::dw {

namespace {

// Same byte-wise lower-casing: the unsigned char cast keeps tolower defined, and non-letters are
// unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only spaces and tabs are trimmed; line breaks are kept.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Rounds to whole pixels, so 12.6 becomes 13px and -0.4 becomes 0px.
std::string px(double v) { return format_number(std::round(v)) + "px"; }

// Picture paths of the definitions use either slash; URLs take "/".
std::string picture_url(std::string path) {
    // Backslashes become "/" so that a path such as img\logo.gif works as a relative URL.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

// ---- property helpers -------------------------------------------------------

// Keys are written in lower case here, so the map is read directly; only
// expressions go through the DataStore.
std::string HtmlRenderer::prop(const ObjectDef& o, std::string_view key, long row) {
    // A missing key yields empty text. A literal is returned as stored, and only an expression is
    // evaluated for the given row.
    auto it = o.props.find(std::string(key));
    if (it == o.props.end()) return {};
    if (!it->second.has_expression()) return it->second.value;
    return ds_.property_value(o, key, row);
}

double HtmlRenderer::number_prop(const ObjectDef& o, std::string_view key, long row, double fallback) {
    // Text that does not parse, and an infinite or NaN result, both give the fallback.
    std::optional<double> n = parse_number(prop(o, key, row));
    return n && std::isfinite(*n) ? *n : fallback;
}

bool HtmlRenderer::flag_prop(const ObjectDef& o, std::string_view key, long row, bool fallback) {
    // For example, " Yes " is true and "0" is false, while "maybe" and an empty value return the
    // fallback.
    const std::string v = lower(trim(prop(o, key, row)));
    if (v.empty()) return fallback;
    if (v == "yes" || v == "true") return true;
    if (v == "no" || v == "false") return false;
    std::optional<double> n = parse_number(v);
    return n ? *n != 0 : fallback;
}

std::string HtmlRenderer::element_id(const ObjectDef& o, int index) const {
    // With client name "dw1", object "emp" and index 3, the id is "dw1_emp_3"; an index of -1
    // drops the suffix, giving "dw1_emp".
    return name_ + "_" + o.name + (index >= 0 ? "_" + std::to_string(index) : std::string());
}

// The same for every row unless one of its properties is an expression:
// then kept for the rest of the render.
std::string HtmlRenderer::box_style(const ObjectDef& o, long row) {
    // In the detail band, with at most one row shown, the style is computed directly and no cache
    // entry is made.
    if (o.band == "detail" && last_ <= first_) return compute_style(o, row);  // drawn once
    auto cached = styles_.find(&o);
    if (cached != styles_.end()) return cached->second;
    static constexpr std::string_view kKeys[] = {
        "x", "y", "width", "height", "color", "background.color", "font.face", "font.height",
        "font.weight", "font.italic", "font.underline", "alignment", "border"};
    // The style may be cached only when none of the keys that compute_style reads is an
    // expression.
    bool fixed = true;
    for (std::string_view k : kKeys) {
        auto it = o.props.find(std::string(k));
        if (it != o.props.end() && it->second.has_expression()) fixed = false;
    }
    std::string style = compute_style(o, row);
    // Entries are keyed by the object's address and stay for the life of the renderer, so any
    // later call for the same object returns this row's result.
    if (fixed) styles_.emplace(&o, style);
    return style;
}

std::string HtmlRenderer::compute_style(const ObjectDef& o, long row) {
    // Definition coordinates are scaled by unit_: x 100 with unit_ 0.5 gives left:50px.
    std::string s = "position:absolute;left:" + px(number_prop(o, "x", row, 0) * unit_) +
                    ";top:" + px(number_prop(o, "y", row, 0) * unit_) +
                    ";width:" + px(number_prop(o, "width", row, 0) * unit_) +
                    ";height:" + px(number_prop(o, "height", row, 0) * unit_);
    const std::string color = css_color(prop(o, "color", row));
    // A transparent foreground is left out, but a transparent background is written as css_color
    // returns it.
    if (!color.empty() && color != "transparent") s += ";color:" + color;
    const std::string back = css_color(prop(o, "background.color", row));
    if (!back.empty()) s += ";background-color:" + back;
    const std::string face = prop(o, "font.face", row);
    if (!face.empty()) s += ";font-family:'" + face + "'";
    // A negative height is a point size and a positive one a pixel size: -10 gives 10pt and 12
    // gives 12px. A height of 0 or text that does not parse sets no size.
    if (std::optional<double> h = parse_number(prop(o, "font.height", row)); h && *h != 0)
        s += ";font-size:" + (*h < 0 ? format_number(-*h) + "pt" : px(*h));
    // The weight defaults to 400, and only 600 or more turns bold.
    if (number_prop(o, "font.weight", row, 400) >= 600) s += ";font-weight:bold";
    if (flag_prop(o, "font.italic", row, false)) s += ";font-style:italic";
    if (flag_prop(o, "font.underline", row, false)) s += ";text-decoration:underline";
    const std::string align = prop(o, "alignment", row);
    // "1" aligns right and "2" centres; anything else keeps the browser's default alignment.
    if (align == "1") s += ";text-align:right";
    else if (align == "2") s += ";text-align:center";
    if (flag_prop(o, "border", row, false)) s += ";border:1px inset #808080";
    // The whole style is escaped once because it goes inside a double-quoted attribute. A font
    // face that contains quotes is covered by this too.
    return html_escape(s);
}

std::string HtmlRenderer::events_attrs(const ObjectDef& o, long row, std::string_view kind) {
    // data-dwrow is always written. data-dw<kind>, for example data-dwclick="emp", is added only
    // while client events are on.
    std::string s = " data-dwrow=\"" + std::to_string(row) + "\"";
    if (client_events_) s += " data-dw" + std::string(kind) + "=\"" + o.name + "\"";
    const std::string extra = prop(o, "html.appendedhtml", row);
    if (!extra.empty()) s += " " + extra;  // the definition's own markup
    return s;
}

// "name='expr'|name='expr'": each expression evaluated for the row, names
// and values URL-encoded. A ~ escapes the next character inside quotes.
std::string HtmlRenderer::link_args(std::string_view spec, long row) {
    // For example, id='emp_id'|mode=edit evaluates emp_id for the row and gives
    // id=<value>&mode=edit; an unquoted value is taken literally.
    std::string out;
    size_t i = 0;
    while (i < spec.size()) {
        std::string item;
        char quote = 0;
        for (; i < spec.size(); ++i) {
            const char c = spec[i];
            // Inside quotes, a tilde and the character after it are kept as a pair, so an escaped
            // quote or "|" neither closes the quote nor splits the item.
            if (quote && c == '~' && i + 1 < spec.size()) {
                item += c;
                item += spec[++i];
                continue;
            }
            if (quote && c == quote) quote = 0;
            else if (!quote && (c == '\'' || c == '"')) quote = c;
            else if (!quote && c == '|') break;
            item += c;
        }
        // Steps over the "|" that ended the item, or past the end of the text.
        ++i;
        const size_t eq = item.find('=');
        // A piece with no "=" is dropped.
        if (eq == std::string::npos) continue;
        const std::string name(trim(std::string_view(item).substr(0, eq)));
        std::string_view expr = trim(std::string_view(item).substr(eq + 1));
        std::string text;
        if (expr.size() >= 2 && (expr.front() == '\'' || expr.front() == '"') && expr.back() == expr.front()) {
            std::string inner;
            for (size_t k = 1; k + 1 < expr.size(); ++k) {
                // Removes each tilde and keeps the character after it. A tilde just before the
                // closing quote is kept, because the k + 2 check fails there.
                if (expr[k] == '~' && k + 2 < expr.size()) ++k;
                inner += expr[k];
            }
            Value v;
            // A row past the DataStore's last row is evaluated at row 0. A failed evaluation
            // leaves the text empty.
            if (ds_.evaluate(inner, row <= ds_.row_count() ? row : 0, v)) text = v.to_text();
        } else {
            text = std::string(expr);
        }
        // An empty name drops the pair, even though its expression has already been evaluated.
        if (name.empty()) continue;
        if (!out.empty()) out += '&';
        out += url_encode(name) + "=" + url_encode(text);
    }
    return out;
}

std::string HtmlRenderer::link_open(const ObjectDef& o, long row) {
    // Returns only the opening tag; callers write </a> exactly when this returns non-empty text.
    const std::string link = std::string(trim(prop(o, "html.link", row)));
    if (link.empty()) return "";
    const std::string args = link_args(prop(o, "html.linkargs", row), row);
    std::string href = link;
    // Arguments are appended with "?", or with "&" when the link already holds a query.
    if (!args.empty()) href += (link.find('?') == std::string::npos ? "?" : "&") + args;
    std::string a = "<a href=\"" + html_escape(href) + "\"";
    const std::string target = prop(o, "html.linktarget", row);
    if (!target.empty()) a += " target=\"" + html_escape(target) + "\"";
    return a + ">";
}

// ---- kinds ------------------------------------------------------------------

void HtmlRenderer::control(const ObjectDef& o, long row, int index) {
    // "visible" defaults to true, and an expression can hide the control in single rows.
    if (!flag_prop(o, "visible", row, true)) return;  // hidden controls are not drawn
    switch (o.kind) {
        case ObjectKind::Text: text_control(o, row, index); break;
        case ObjectKind::Compute: compute_control(o, row, index); break;
        case ObjectKind::Bitmap: picture_control(o, row, index); break;
        case ObjectKind::Button: button_control(o, row, index); break;
        case ObjectKind::Line:
        case ObjectKind::Rectangle: shape_control(o, row); break;
        case ObjectKind::Column: column_control(o, row, index); break;
        // Other objects write no markup.
        case ObjectKind::Other: break;
    }
}

void HtmlRenderer::text_control(const ObjectDef& o, long row, int index) {
    const std::string a = link_open(o, row);
    out_ += "<div class=\"dwText\" id=\"" + element_id(o, index) + "\" style=\"" + box_style(o, row) +
            "\"" + events_attrs(o, row, "click") + ">" + a + prop(o, "text", row) +
            (a.empty() ? "" : "</a>") + "</div>";
}

void HtmlRenderer::compute_control(const ObjectDef& o, long row, int index) {
    auto it = o.props.find("expression");
    Value v;
    // Without an "expression" property, or when the evaluation fails, the default Value is
    // formatted.
    if (it != o.props.end()) ds_.evaluate(it->second.value, row, v);
    std::string text = format_value(v, prop(o, "format", row));
    // Only with "html.valueishtml" set is the result written unescaped.
    if (!flag_prop(o, "html.valueishtml", row, false)) text = html_escape(text);
    const std::string a = link_open(o, row);
    out_ += "<div class=\"dwCompute\" id=\"" + element_id(o, index) + "\" style=\"" +
            box_style(o, row) + "\"" + events_attrs(o, row, "click") + ">" + a + text +
            (a.empty() ? "" : "</a>") + "</div>";
}

void HtmlRenderer::picture_control(const ObjectDef& o, long row, int index) {
    const std::string a = link_open(o, row);
    out_ += "<div class=\"dwPicture\" id=\"" + element_id(o, index) + "\" style=\"" +
            box_style(o, row) + "\"" + events_attrs(o, row, "click") + ">" + a + "<img src=\"" +
            html_escape(picture_url(prop(o, "filename", row))) + "\" alt=\"\">" +
            (a.empty() ? "" : "</a>") + "</div>";
}

void HtmlRenderer::button_control(const ObjectDef& o, long row, int index) {
    // A picture replaces the button text, and the text then serves as the image's alt text.
    const std::string picture = prop(o, "filename", row);
    std::string face = picture.empty() ? html_escape(prop(o, "text", row))
                                       : "<img src=\"" + html_escape(picture_url(picture)) + "\" alt=\"" +
                                             html_escape(prop(o, "text", row)) + "\">";
    // Buttons report as data-dwbutton, not data-dwclick.
    std::string attrs = events_attrs(o, row, "button");
    const std::string action = lower(trim(prop(o, "action", row)));
    // The action is written trimmed and lower-cased.
    if (!action.empty()) attrs += " data-dwaction=\"" + html_escape(action) + "\"";
    out_ += "<button type=\"button\" class=\"dwButton\" id=\"" + element_id(o, index) +
            "\" style=\"" + box_style(o, row) + "\"" + attrs + ">" + face + "</button>";
}

// Shapes get no id, link or event attributes. The pen width is at least 1 and is used as pixels
// without scaling by unit_.
void HtmlRenderer::shape_control(const ObjectDef& o, long row) {
    const std::string pen = css_color(prop(o, "pen.color", row));
    const double width = std::max(1.0, number_prop(o, "pen.width", row, 1));
    std::string s;
    if (o.kind == ObjectKind::Line) {
        const double x1 = number_prop(o, "x1", row, 0), y1 = number_prop(o, "y1", row, 0);
        const double x2 = number_prop(o, "x2", row, 0), y2 = number_prop(o, "y2", row, 0);
        // A line is vertical only when it spans more rows than columns; a tie counts as
        // horizontal. For example, (0,10) to (100,10) draws a top border 100 units wide and 0
        // high.
        const bool vertical = std::abs(x2 - x1) < std::abs(y2 - y1);
        s = "position:absolute;left:" + px(std::min(x1, x2) * unit_) + ";top:" + px(std::min(y1, y2) * unit_) +
            ";width:" + px(vertical ? 0 : std::abs(x2 - x1) * unit_) + ";height:" +
            px(vertical ? std::abs(y2 - y1) * unit_ : 0) + ";border-" + (vertical ? "left" : "top") +
            ":" + px(width) + " solid " + (pen.empty() ? "#000000" : pen);
    } else {
        s = "position:absolute;left:" + px(number_prop(o, "x", row, 0) * unit_) + ";top:" +
            px(number_prop(o, "y", row, 0) * unit_) + ";width:" + px(number_prop(o, "width", row, 0) * unit_) +
            ";height:" + px(number_prop(o, "height", row, 0) * unit_) + ";border:" + px(width) +
            " solid " + (pen.empty() ? "#000000" : pen);
        const std::string brush = css_color(prop(o, "brush.color", row));
        // Without a brush colour, the rectangle gets no background.
        if (!brush.empty()) s += ";background-color:" + brush;
    }
    out_ += "<div class=\"dwShape\" style=\"" + html_escape(s) + "\"></div>";
}

}  // namespace platform::dw
