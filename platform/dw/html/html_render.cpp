// DataWindow.Data.HTML: the page of rows as bands of absolutely placed
// controls inside the object's form, then the client object with its rows,
// statuses and sealed context, after the shared client runtime's script.
//
// Every object's properties are resolved once per render (html_plan.h);
// rows then only evaluate the properties that have an expression, and
// everything is appended in place to one reserved buffer.
#include <cctype>
#include <cmath>

#include "platform/dw/html/html.h"
#include "platform/dw/html/html_render.h"
#include "platform/dw/html/html_text.h"
#include "platform/text.h"

namespace platform::dw {

namespace {

// Parsed expressions kept per DataStore; past this many texts (Modify can
// make any number) the cache starts over at the next render.
constexpr size_t kMaxKeptExpressions = 1024;

constexpr std::string_view kBandNames[] = {"header", "detail", "summary", "footer"};

std::string window_prop(const Definition& def, std::string_view key, std::string_view fallback) {
    auto it = def.dw_props.find(std::string(key));
    return it == def.dw_props.end() ? std::string(fallback) : it->second.value;
}

// The column an object shows. Column objects usually follow the columns'
// order, so the one after the previous match is tried first. Names are
// stored in lower case and unique (the parser refuses twins), so an exact
// match is the one column_index would find; it is the fallback for others.
int find_column(const Definition& def, std::string_view name, size_t& hint) {
    const size_t n = def.columns.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (hint + k) % n;
        if (def.columns[i].name == name) {
            hint = i + 1;
            return static_cast<int>(i);
        }
    }
    return def.column_index(name);
}

const Property* find_prop(const PropertyMap& props, std::string_view key) {
    auto it = props.find(std::string(key));
    return it == props.end() ? nullptr : &it->second;
}

}  // namespace

bool is_plain_name(std::string_view s) {
    if (s.empty() || s.size() > 128 || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

HtmlRenderer::HtmlRenderer(DataStore& ds, const Definition& def, HtmlState& state)
    : ds_(ds), def_(def), state_(state) {
    if (state.expressions.size() > kMaxKeptExpressions) state.expressions.clear();
    rows_ = ds.row_count();
    name_ = window_prop(def, "htmlgen.objectname", "");
    if (!is_plain_name(name_)) name_ = "dwClient";
    const std::string units = text::lower(window_prop(def, "units", "pixels"));
    // Thousandths of an inch at 96 pixels per inch; everything else is pixels.
    if (units == "1/1000 inch" || units == "thousands" || units == "inches") unit_ = 0.096;
    client_events_ = yes_no(window_prop(def, "htmlgen.clientevents", "yes"), true);
    // A print preview is generated without input fields.
    preview_ = yes_no(window_prop(def, "print.preview", "no"), false);

    size_t count = 0, props = 0;
    for (const ObjectDef& o : def.objects) {
        if (o.destroyed) continue;
        ++count;
        props += o.props.size();
    }
    plans_.resize(count);
    slots_.reserve(props);
    size_t i = 0, hint = 0;
    for (const ObjectDef& o : def.objects) {
        if (o.destroyed) continue;
        ObjectPlan& p = plans_[i++];
        plan_object(o, p, slots_, state);
        if (o.kind == ObjectKind::Column)
            p.column = find_column(def, o.column.empty() ? o.name : o.column, hint);
        p.id.reserve(name_.size() + 1 + o.name.size());
        p.id += name_;
        p.id += '_';
        p.id += o.name;
        if (o.kind == ObjectKind::Compute) {
            // The expression is the property's text itself.
            if (const Slot* e = slot(p, Key::Expression)) p.formula = parsed_expression(state, e->prop->value);
        }
    }
    for (int b = 0; b < 4; ++b) {
        BandPlan& band = bands_[b];
        band.name = kBandNames[b];
        band.def = def.find_band(band.name);
        if (band.def) {
            band.height = plan_property(find_prop(band.def->props, "height"), Key::Height, state);
            band.color = plan_property(find_prop(band.def->props, "color"), Key::Color, state);
        }
    }
    for (ObjectPlan& p : plans_) {
        for (BandPlan& b : bands_) {
            if (!text::iequals(p.def->band, b.name)) continue;
            b.objects.push_back(&p);
            p.in_detail = &b == &bands_[kDetail];
            const Slot* y = slot(p, Key::Y);
            const Slot* h = slot(p, Key::Height);
            if ((y && y->expr) || (h && h->expr)) b.needed_fixed = false;
        }
    }
}

// ---- properties ---------------------------------------------------------------

bool HtmlRenderer::evaluate(const Expression* e, long row, Value& out) {
    if (!e) {
        out = Value();
        return false;
    }
    return HtmlAccess::eval(ds_, *e, row, out);
}

std::string_view HtmlRenderer::evaluated_text(const Slot& s, long row, std::string& scratch) {
    Value v;
    if (!evaluate(s.expr, row, v)) return s.prop->value;
    scratch.clear();
    append_value_text(scratch, v, false);
    return scratch;
}

// parse_number of the expression's text, without making the text of numbers.
double HtmlRenderer::evaluated_number(const Slot& s, long row) {
    Value v;
    if (!evaluate(s.expr, row, v)) return parse_number(s.prop->value).value_or(kNoNumber);
    switch (v.kind()) {
        case Kind::Number:  // its text reads back as the same number
            return std::isfinite(v.num()) ? v.num() : kNoNumber;
        case Kind::String: return parse_number(v.str()).value_or(kNoNumber);
        default: return kNoNumber;  // dates, times and null are no numbers
    }
}

bool HtmlRenderer::evaluated_flag(const Slot& s, long row, bool fallback) {
    Value v;
    if (!evaluate(s.expr, row, v)) return read_flag(s.prop->value).value_or(fallback);
    switch (v.kind()) {
        case Kind::Number:
            if (std::isfinite(v.num())) return v.num() != 0;
            return fallback;
        case Kind::String: return read_flag(v.str()).value_or(fallback);
        default: return fallback;
    }
}

// ---- the page -----------------------------------------------------------------

std::string HtmlRenderer::render() {
    HtmlState& st = state_;
    const long rows = rows_;
    const long size = static_cast<long>(parse_number(window_prop(def_, "htmlgen.pagesize", "0")).value_or(0));
    long first = std::max(1L, st.first_row);
    if (size > 0 && first > rows) first = rows == 0 ? 1 : ((rows - 1) / size) * size + 1;
    if (size <= 0) first = 1;
    first_ = first;
    last_ = size > 0 ? std::min(rows, first + size - 1) : rows;
    // Rows deleted between the list's count and its window's read are not
    // drawn as empty rows: the page shows the rows read.
    last_ = std::min(last_, HtmlAccess::window_last_held(ds_));
    const long pages = size > 0 ? std::max(1L, (rows + size - 1) / size) : 1;
    const long page = size > 0 ? (first - 1) / size + 1 : 1;
    const DataStore::PageInfo before = ds_.page_info();
    ds_.set_page_info({page, pages});

    ctx_.fingerprint = st.fingerprint;
    ctx_.session = st.session.binding;
    ctx_.made = st.session.now;
    // The fixed part and about 400 bytes per control shown.
    out_.reserve(4096 +
                 400 * def_.objects.size() * static_cast<size_t>(std::max(1L, last_ - first_ + 1)));
    ctx_.first_row = first;
    ctx_.shown_first = first;
    ctx_.total = HtmlAccess::window_total(ds_);
    ctx_.last_row = last_;
    ctx_.first_key = HtmlAccess::window_key(ds_, first_);
    ctx_.last_key = HtmlAccess::window_key(ds_, last_);
    if (ctx_.first_key.empty() || ctx_.last_key.size() != ctx_.first_key.size()) {
        ctx_.first_key.clear();
        ctx_.last_key.clear();
    }
    ctx_.count_key = HtmlAccess::window_count_key(ds_);
    ctx_.count_note = HtmlAccess::window_count_note(ds_);
    ctx_.current_row = ds_.get_row();
    ctx_.columns = static_cast<std::uint32_t>(def_.columns.size());
    size_t inputs = 0;  // column controls with a tab order: inputs per row, at most
    for (const ObjectPlan* p : bands_[kDetail].objects)
        if (p->column >= 0 && slot(*p, Key::TabSequence)) ++inputs;
    ctx_.editable.reserve(inputs * static_cast<size_t>(std::max(0L, last_ - first_ + 1)));
    drawn_.assign(def_.columns.size() * static_cast<size_t>(std::max(0L, last_ - first_ + 1)), 0);

    out_ += "<div class=\"dw\" id=\"";
    out_ += name_;
    out_ += "_dw\">\n<form name=\"";
    out_ += name_;
    out_ += "_dataForm\" id=\"";
    out_ += name_;
    out_ += "_dataForm\" method=\"post\" action=\"";
    append_html(out_, self_link());
    out_ += "\" onsubmit=\"return false\">\n<input type=\"hidden\" name=\"";
    out_ += name_;
    out_ += "_action\" value=\"\"><input type=\"hidden\" name=\"";
    out_ += name_;
    out_ += "_context\" value=\"\">\n";
    css_at_ = out_.size();
    if (!st.error.empty() && st.show_error) {
        out_ += "<div class=\"dwError\" id=\"";
        out_ += name_;
        out_ += "_error\">";
        append_html(out_, st.error);
        out_ += "</div>\n";
    }
    band(bands_[kHeader], rows > 0 ? first : 0, -1);
    for (long r = first; r <= last_; ++r) band(bands_[kDetail], r, static_cast<int>(r - first));
    band(bands_[kSummary], last_ > 0 ? last_ : 0, -1);
    band(bands_[kFooter], last_ > 0 ? last_ : 0, -1);
    if (!css_.empty()) out_.insert(css_at_, "<style>\n" + css_ + "</style>\n");
    out_ += "</form>\n</div>\n";
    client_script();
    ds_.set_page_info(before);
    return std::move(out_);
}

// A band instance: a relatively placed block of the band's height that clips
// its controls. A band that is not defined takes the height its controls need.
void HtmlRenderer::band(BandPlan& b, long row, int index) {
    double height = -1;
    if (b.def) {
        height = b.height.prop && !b.height.expr ? b.height.number
                                                 : parse_number(text(&b.height, row, scratch_[0])).value_or(kNoNumber);
        if (std::isnan(height)) height = -1;
    }
    if (height < 0 && (b.needed < 0 || !b.needed_fixed)) {
        double needed = 0;
        for (const ObjectPlan* p : b.objects)
            needed = std::max(needed, number(*p, Key::Y, row, 0) + number(*p, Key::Height, row, 0));
        b.needed = needed;
    }
    if (height < 0) height = b.needed;
    if (b.objects.empty() && height <= 0) return;
    row_attr_.assign(" data-dwrow=\"");
    append_uint(row_attr_, static_cast<unsigned long>(row));
    row_attr_ += '"';
    index_suffix_.clear();
    if (index >= 0) {
        index_suffix_ += '_';
        append_uint(index_suffix_, static_cast<unsigned long>(index));
    }
    out_ += "<div class=\"dwBand dw_";
    out_ += b.name;
    out_ += '"';
    if (index >= 0) out_ += row_attr_;
    out_ += " style=\"position:relative;overflow:hidden;height:";
    append_number(out_, std::round(height * unit_));
    out_ += "px";
    if (b.def) {
        const std::string color = css_color(text(&b.color, row, scratch_[0]));
        if (!color.empty()) {
            out_ += ";background-color:";
            out_ += color;
        }
    }
    out_ += "\">";
    for (ObjectPlan* p : b.objects) draw(*p, row, index);
    out_ += "</div>\n";
}

// One presentation object of a band instance: row is the DataStore row (0
// for none), index the rendered row index (-1 outside the detail band).
void HtmlRenderer::draw(ObjectPlan& p, long row, int index) {
    if (!flag(p, Key::Visible, row, true)) return;  // hidden controls are not drawn
    switch (p.def->kind) {
        case ObjectKind::Text: text_control(p, row); break;
        case ObjectKind::Compute: compute_control(p, row); break;
        case ObjectKind::Bitmap: picture_control(p, row); break;
        case ObjectKind::Button: button_control(p, row); break;
        case ObjectKind::Line:
        case ObjectKind::Rectangle: shape_control(p, row); break;
        case ObjectKind::Column:
            if (p.column >= 0 && row >= first_ && row <= last_)
                drawn_[static_cast<size_t>(row - first_) * def_.columns.size() + static_cast<size_t>(p.column)] = 1;
            column_control(p, row, index);
            break;
        case ObjectKind::Other: break;
    }
}

// The self link with its arguments for the DataStore's current row; the
// form and the client object both post to it.
const std::string& HtmlRenderer::self_link() {
    if (self_link_made_) return self_link_;
    self_link_made_ = true;
    self_link_ = window_prop(def_, "htmlgen.selflink", "");
    std::vector<LinkArg> args;
    parse_link_args(window_prop(def_, "htmlgen.selflinkargs", ""), args);
    std::string pairs;
    put_link_args(args, ds_.get_row(), pairs, "&");
    if (!pairs.empty()) {
        self_link_ += self_link_.find('?') == std::string::npos ? '?' : '&';
        self_link_ += pairs;
    }
    return self_link_;
}

}  // namespace platform::dw
