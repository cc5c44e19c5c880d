// One presentation object of a band instance as HTML: placement, colours and
// fonts, links, and per kind the element that the client runtime drives.
// Item values are escaped; texts, HTML computed fields and extra attribute
// text of the definition are written as stored.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/dw/format/format.h"
#include "platform/dw/html/html.h"
#include "platform/dw/html/html_render.h"
#include "platform/dw/html/html_text.h"
#include "platform/text.h"

namespace platform::dw {

namespace {

void put_px(std::string& out, double v) {
    append_number(out, std::round(v));
    out += "px";
}

// Picture paths of the definitions use either slash; URLs take "/".
void put_picture_url(std::string& out, std::string_view path, std::string& scratch) {
    scratch.assign(path);
    std::replace(scratch.begin(), scratch.end(), '\\', '/');
    append_html(out, scratch);
}

// "position:absolute;left:Xpx;top:Ypx;width:Wpx;height:Hpx" for sizes in
// pixels, written in one piece when they are all plain whole numbers.
void put_box(std::string& s, const double (&box)[4]) {
    static constexpr std::string_view kParts[] = {"position:absolute;left:", "px;top:", "px;width:",
                                                  "px;height:"};
    long long whole[4];
    for (int i = 0; i < 4; ++i) {
        if (!as_whole(std::round(box[i]), whole[i])) {
            for (int k = 0; k < 4; ++k) {
                s += kParts[k].substr(k ? 2 : 0);
                put_px(s, box[k]);
            }
            return;
        }
    }
    char buf[160];
    char* at = buf;
    for (int i = 0; i < 4; ++i) {
        std::memcpy(at, kParts[i].data(), kParts[i].size());
        at = std::to_chars(at + kParts[i].size(), buf + sizeof buf, whole[i]).ptr;
    }
    std::memcpy(at, "px", 2);
    s.append(buf, at + 2);
}

}  // namespace

// ---- shared pieces ------------------------------------------------------------

// The box style: placement, colours, font, alignment and border; escaped
// for a style attribute, or with css for a rule of a <style> block.
void HtmlRenderer::make_style(const ObjectPlan& p, long row, std::string& s, bool css) {
    const double box[4] = {number(p, Key::X, row, 0) * unit_, number(p, Key::Y, row, 0) * unit_,
                           number(p, Key::Width, row, 0) * unit_, number(p, Key::Height, row, 0) * unit_};
    put_box(s, box);
    if (slot(p, Key::Color)) {
        const std::string color = css_color(text(p, Key::Color, row, scratch_[1]));
        if (!color.empty() && color != "transparent") s += ";color:" + color;
    }
    if (slot(p, Key::BackColor)) {
        const std::string back = css_color(text(p, Key::BackColor, row, scratch_[1]));
        if (!back.empty()) s += ";background-color:" + back;
    }
    const std::string_view face = text(p, Key::FontFace, row, scratch_[1]);
    if (!face.empty() && css) {
        s += ";font-family:'";
        append_css_string(s, face);
        s += '\'';
    } else if (!face.empty()) {
        s += ";font-family:&#39;";
        append_html(s, face);
        s += "&#39;";
    }
    if (const double h = raw_number(p, Key::FontHeight, row); !std::isnan(h) && h != 0) {
        s += ";font-size:";
        if (h < 0) {
            append_number(s, -h);
            s += "pt";
        } else {
            put_px(s, h);
        }
    }
    if (number(p, Key::FontWeight, row, 400) >= 600) s += ";font-weight:bold";
    if (flag(p, Key::FontItalic, row, false)) s += ";font-style:italic";
    if (flag(p, Key::FontUnderline, row, false)) s += ";text-decoration:underline";
    const std::string_view align = text(p, Key::Alignment, row, scratch_[1]);
    if (align == "1") s += ";text-align:right";
    else if (align == "2") s += ";text-align:center";
    if (flag(p, Key::Border, row, false)) s += ";border:1px inset #808080";
}

// True when the object's style is one rule of the fragment's <style> block
// for the class named as its id: drawn on every row, alike on each, and its
// own markup sets no style or class (of an attribute given twice the first
// counts, so moving ours out would let the definition's take over).
bool HtmlRenderer::shared_style(ObjectPlan& p) {
    if (p.shared < 0) {
        const Slot* extra = slot(p, Key::Appended);
        bool ok = p.style_fixed && repeated(p) && is_plain_name(p.def->name);
        if (ok && extra && extra->prop) {
            const std::string own = text::lower(extra->prop->value);
            ok = !extra->expr && own.find("style") == std::string::npos && own.find("class") == std::string::npos;
        }
        p.shared = ok ? 1 : 0;
    }
    return p.shared == 1;
}

// ` class="cls <id>"` for a shared style (its rule written on first use),
// else ` class="cls"`, or nothing without cls.
void HtmlRenderer::put_class(ObjectPlan& p, long row, std::string_view cls) {
    const bool shared = shared_style(p);
    if (cls.empty() && !shared) return;
    out_ += " class=\"";
    out_ += cls;
    if (shared) {
        if (!cls.empty()) out_ += ' ';
        out_ += p.id;
    }
    out_ += '"';
    if (!shared || p.style_made) return;
    // The form's id outweighs the site's rules for buttons and inputs, as
    // the inline style it stands for does.
    css_ += '#';
    css_ += name_;
    css_ += "_dw .";
    css_ += p.id;
    css_ += '{';
    make_style(p, row, css_, true);
    css_ += "}\n";
    p.style_made = true;
}

// ` style="..."` unless the style is shared.
void HtmlRenderer::put_inline_style(ObjectPlan& p, long row) {
    if (shared_style(p)) return;
    out_ += " style=\"";
    put_style(p, row);
    out_ += '"';
}

// The same for every row unless one of its properties is an expression.
void HtmlRenderer::put_style(ObjectPlan& p, long row) {
    if (!p.style_fixed || !repeated(p)) {
        make_style(p, row, out_);
        return;
    }
    if (!p.style_made) {
        make_style(p, row, p.style);
        p.style_made = true;
    }
    out_ += p.style;
}

// The element id in the band instance being drawn.
void HtmlRenderer::put_id(const ObjectPlan& p) {
    out_ += p.id;
    out_ += index_suffix_;
}

// The row, the event the runtime raises (kind "click" or "button") and the
// definition's own markup.
void HtmlRenderer::put_events(ObjectPlan& p, long row, std::string_view kind) {
    out_ += row_attr_;
    const Slot* extra_slot = slot(p, Key::Appended);
    const bool keep = (!extra_slot || !extra_slot->expr) && repeated(p);
    if (keep && p.events_made) {
        out_ += p.events;
        return;
    }
    std::string& s = keep ? p.events : out_;
    if (client_events_) {
        s += " data-dw";
        s += kind;
        s += "=\"";
        s += p.def->name;
        s += '"';
    }
    const std::string_view extra = text(extra_slot, row, scratch_[1]);
    if (!extra.empty()) {
        s += ' ';
        s += extra;
    }
    if (keep) {
        p.events_made = true;
        out_ += s;
    }
}

// ---- links --------------------------------------------------------------------

// "name='expr'|name='expr'": each expression evaluated for the row, names
// and values URL-encoded. A ~ escapes the next character inside quotes.
void HtmlRenderer::parse_link_args(std::string_view link_args, std::vector<LinkArg>& out) {
    out.clear();
    size_t i = 0;
    while (i < link_args.size()) {
        std::string item;
        char quote = 0;
        for (; i < link_args.size(); ++i) {
            const char c = link_args[i];
            if (quote && c == '~' && i + 1 < link_args.size()) {
                item += c;
                item += link_args[++i];
                continue;
            }
            if (quote && c == quote) quote = 0;
            else if (!quote && (c == '\'' || c == '"')) quote = c;
            else if (!quote && c == '|') break;
            item += c;
        }
        ++i;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view name = text::trim_blanks(std::string_view(item).substr(0, eq));
        if (name.empty()) continue;
        std::string_view expr = text::trim_blanks(std::string_view(item).substr(eq + 1));
        LinkArg arg;
        arg.name = url_encode(name);
        if (expr.size() >= 2 && (expr.front() == '\'' || expr.front() == '"') && expr.back() == expr.front()) {
            std::string inner;
            for (size_t k = 1; k + 1 < expr.size(); ++k) {
                if (expr[k] == '~' && k + 2 < expr.size()) ++k;
                inner += expr[k];
            }
            arg.is_expression = true;
            arg.expr = parsed_expression(state_, inner, &arg.own);
        } else {
            arg.text = url_encode(expr);
        }
        out.push_back(std::move(arg));
    }
}

// The arguments for the row as name=value pairs joined by sep.
void HtmlRenderer::put_link_args(const std::vector<LinkArg>& args, long row, std::string& out,
                                 std::string_view sep) {
    for (size_t k = 0; k < args.size(); ++k) {
        if (k) out += sep;
        out += args[k].name;
        out += '=';
        if (!args[k].is_expression) {
            out += args[k].text;
            continue;
        }
        Value v;
        if (!evaluate(args[k].expr, row <= rows_ ? row : 0, v)) continue;
        if (v.kind() == Kind::String) {
            append_url(out, v.str());
        } else {
            scratch_[3].clear();
            append_value_text(scratch_[3], v, false);
            append_url(out, scratch_[3]);
        }
    }
}

// Writes the anchor that opens the object's link for the row; false when
// the link is empty (no anchor).
bool HtmlRenderer::put_link_open(ObjectPlan& p, long row) {
    const std::string_view link = text::trim_blanks(text(p, Key::Link, row, scratch_[1]));
    if (link.empty()) return false;
    const Slot* link_args = slot(p, Key::LinkArgs);
    const std::vector<LinkArg>* args = &p.args;
    if (link_args && link_args->expr) {
        parse_link_args(text(link_args, row, scratch_[2]), args_);
        args = &args_;
    } else if (!p.args_made) {
        parse_link_args(link_args ? std::string_view(link_args->prop->value) : std::string_view(), p.args);
        p.args_made = true;
    }
    out_ += "<a href=\"";
    append_html(out_, link);
    if (!args->empty()) {
        // URL-encoded names and values hold nothing to escape but the "&"s.
        out_ += link.find('?') == std::string_view::npos ? "?" : "&amp;";
        put_link_args(*args, row, out_, "&amp;");
    }
    out_ += '"';
    const std::string_view target = text(p, Key::LinkTarget, row, scratch_[1]);
    if (!target.empty()) {
        out_ += " target=\"";
        append_html(out_, target);
        out_ += '"';
    }
    out_ += '>';
    return true;
}

// ---- kinds --------------------------------------------------------------------

// Starts a control's element: the opening tag text up to its class, then
// the class, id, position style and event attributes; the caller closes
// the tag.
void HtmlRenderer::open_control(const char* open, std::string_view cls, ObjectPlan& p, long row,
                                const char* event) {
    out_ += open;
    put_class(p, row, cls);
    out_ += " id=\"";
    put_id(p);
    out_ += '"';
    put_inline_style(p, row);
    put_events(p, row, event);
}

void HtmlRenderer::text_control(ObjectPlan& p, long row) {
    open_control("<div", "dwText", p, row, "click");
    out_ += '>';
    const bool a = put_link_open(p, row);
    out_ += text(p, Key::Text, row, scratch_[0]);
    out_ += a ? "</a></div>" : "</div>";
}

void HtmlRenderer::compute_control(ObjectPlan& p, long row) {
    Value v;
    (void)evaluate(p.formula, row, v);  // a formula that fails shows as null (empty)
    const bool html = flag(p, Key::ValueIsHtml, row, false);
    open_control("<div", "dwCompute", p, row, "click");
    out_ += '>';
    const bool a = put_link_open(p, row);
    const std::string_view format = text(p, Key::Format, row, scratch_[0]);
    if (format.empty()) {
        append_value_text(out_, v, !html);
    } else {
        const std::string shown = format_value(v, format);
        if (html) out_ += shown;
        else append_html(out_, shown);
    }
    out_ += a ? "</a></div>" : "</div>";
}

void HtmlRenderer::picture_control(ObjectPlan& p, long row) {
    open_control("<div", "dwPicture", p, row, "click");
    out_ += '>';
    const bool a = put_link_open(p, row);
    out_ += "<img src=\"";
    put_picture_url(out_, text(p, Key::Filename, row, scratch_[0]), scratch_[1]);
    out_ += "\" alt=\"\">";
    out_ += a ? "</a></div>" : "</div>";
}

void HtmlRenderer::button_control(ObjectPlan& p, long row) {
    open_control("<button type=\"button\"", "dwButton", p, row, "button");
    std::string action(text::trim_blanks(text(p, Key::Action, row, scratch_[0])));
    if (!action.empty()) {
        for (char& c : action) c = text::lower_char(c);
        out_ += " data-dwaction=\"";
        append_html(out_, action);
        out_ += '"';
    }
    out_ += '>';
    const std::string_view picture = text(p, Key::Filename, row, scratch_[0]);
    if (picture.empty()) {
        append_html(out_, text(p, Key::Text, row, scratch_[1]));
    } else {
        out_ += "<img src=\"";
        put_picture_url(out_, picture, scratch_[2]);
        out_ += "\" alt=\"";
        append_html(out_, text(p, Key::Text, row, scratch_[1]));
        out_ += "\">";
    }
    out_ += "</button>";
}

void HtmlRenderer::shape_control(ObjectPlan& p, long row) {
    const std::string pen = css_color(text(p, Key::PenColor, row, scratch_[0]));
    const double width = std::max(1.0, number(p, Key::PenWidth, row, 1));
    std::string& s = scratch_[2];
    s.clear();
    s += "position:absolute;left:";
    if (p.def->kind == ObjectKind::Line) {
        const double x1 = number(p, Key::X1, row, 0), y1 = number(p, Key::Y1, row, 0);
        const double x2 = number(p, Key::X2, row, 0), y2 = number(p, Key::Y2, row, 0);
        const bool vertical = std::abs(x2 - x1) < std::abs(y2 - y1);
        put_px(s, std::min(x1, x2) * unit_);
        s += ";top:";
        put_px(s, std::min(y1, y2) * unit_);
        s += ";width:";
        put_px(s, vertical ? 0 : std::abs(x2 - x1) * unit_);
        s += ";height:";
        put_px(s, vertical ? std::abs(y2 - y1) * unit_ : 0);
        s += vertical ? ";border-left:" : ";border-top:";
        put_px(s, width);
        s += " solid ";
        s += pen.empty() ? "#000000" : pen;
    } else {
        put_px(s, number(p, Key::X, row, 0) * unit_);
        s += ";top:";
        put_px(s, number(p, Key::Y, row, 0) * unit_);
        s += ";width:";
        put_px(s, number(p, Key::Width, row, 0) * unit_);
        s += ";height:";
        put_px(s, number(p, Key::Height, row, 0) * unit_);
        s += ";border:";
        put_px(s, width);
        s += " solid ";
        s += pen.empty() ? "#000000" : pen;
        const std::string brush = css_color(text(p, Key::BrushColor, row, scratch_[0]));
        if (!brush.empty()) s += ";background-color:" + brush;
    }
    out_ += "<div class=\"dwShape\" style=\"";
    append_html(out_, s);
    out_ += "\"></div>";
}

}  // namespace platform::dw
