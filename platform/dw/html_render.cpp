// DataWindow.Data.HTML: the page of rows as bands of absolutely placed
// controls inside the object's form, then the client object with its rows,
// statuses and sealed context, then the shared client runtime.
#include <cctype>
#include <cmath>

#include "platform/dw/html.h"
#include "platform/dw/html_render.h"

namespace platform::dw {

// Its text is copied whole into every page by client_script, and its size sets the base of the
// reserve in render.
std::string_view client_runtime_js();  // generated from client_runtime.js

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes above 0x7f out of the negative range that tolower does
    // not accept. Only ASCII letters change case.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string window_prop(const Definition& def, std::string_view key, std::string_view fallback) {
    auto it = def.dw_props.find(std::string(key));
    // Gives the stored text of a window property and never evaluates an expression. The fallback
    // is used only when the key is absent.
    return it == def.dw_props.end() ? std::string(fallback) : it->second.value;
}

bool is_yes(std::string_view s, bool fallback) {
    const std::string t = lower(s);
    if (t == "yes" || t == "true" || t == "1") return true;
    if (t == "no" || t == "false" || t == "0") return false;
    // Matching ignores case, so "YES" counts as yes. Any other text, such as "maybe" or "", gives
    // the fallback.
    return fallback;
}

const char* type_code(ColumnType t) {
    switch (t) {
        case ColumnType::Char: return "s";
        case ColumnType::Date: return "d";
        case ColumnType::DateTime: return "dt";
        case ColumnType::Time: return "t";
        // Any column type other than these four travels as a number.
        default: return "n";
    }
}

std::string js_value(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return "null";
        // NaN and infinities go as null. Dates and times go as quoted strings of their to_text.
        case Kind::Number: return std::isfinite(v.num()) ? format_number(v.num()) : "null";
        case Kind::String: return js_string(v.str());
        default: return js_string(v.to_text());
    }
}

}  // namespace

bool is_plain_name(std::string_view s) {
    // name_ is written into ids and script without escaping, so it must be a plain identifier:
    // letters, digits and '_', not starting with a digit, at most 128 characters.
    if (s.empty() || s.size() > 128 || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

HtmlRenderer::HtmlRenderer(DataStore& ds, const Definition& def, HtmlState& state)
    : ds_(ds), def_(def), state_(state) {
    // Controls are grouped by lowercased band name, keep their definition order and skip destroyed
    // ones. The pointers point into def.objects, so def must outlive the renderer.
    for (const ObjectDef& o : def.objects)
        if (!o.destroyed) bands_[lower(o.band)].push_back(&o);
    name_ = window_prop(def, "htmlgen.objectname", "");
    if (!is_plain_name(name_)) name_ = "dwClient";
    const std::string units = lower(window_prop(def, "units", "pixels"));
    // Thousandths of an inch at 96 pixels per inch; everything else is pixels.
    if (units == "1/1000 inch" || units == "thousands" || units == "inches") unit_ = 0.096;
    client_events_ = is_yes(window_prop(def, "htmlgen.clientevents", "yes"), true);
}

std::string HtmlRenderer::render() {
    HtmlState& st = state_;
    const long rows = ds_.row_count();
    // A missing or unparsable page size gives 0, and then every row goes on one page.
    const long size = static_cast<long>(parse_number(window_prop(def_, "htmlgen.pagesize", "0")).value_or(0));
    long first = std::max(1L, st.first_row);
    // A first row past the end moves to the start of the last page. Example: 23 rows, size 10,
    // first_row 40 gives first = (22/10)*10+1 = 21, so last is 23, pages = 3 and page = 3. With no
    // rows, first is 1 and last is 0, so no detail band is written.
    if (size > 0 && first > rows) first = rows == 0 ? 1 : ((rows - 1) / size) * size + 1;
    if (size <= 0) first = 1;
    first_ = first;
    last_ = size > 0 ? std::min(rows, first + size - 1) : rows;
    const long pages = size > 0 ? std::max(1L, (rows + size - 1) / size) : 1;
    const long page = size > 0 ? (first - 1) / size + 1 : 1;
    // The page info of this render stays in place until the end of render, and client_script reads
    // it. The previous page info is put back afterwards.
    const DataStore::PageInfo before = ds_.page_info();
    ds_.set_page_info({page, pages});

    // These fields go into the context that client_script seals.
    ctx_.fingerprint = st.fingerprint;
    // The fixed part (the runtime) and about 400 bytes per control shown.
    out_.reserve(client_runtime_js().size() + 4096 +
                 400 * def_.objects.size() * static_cast<size_t>(std::max(1L, last_ - first_ + 1)));
    ctx_.first_row = first;
    ctx_.shown_first = first;
    ctx_.current_row = ds_.get_row();
    ctx_.columns = static_cast<std::uint32_t>(def_.columns.size());

    const std::string form = name_ + "_dataForm";
    // The action link goes through html_escape because it is an attribute value. onsubmit cancels
    // the browser's own submission. The hidden _action and _context inputs start empty.
    out_ += "<div class=\"dw\" id=\"" + name_ + "_dw\">\n<form name=\"" + form + "\" id=\"" + form +
            "\" method=\"post\" action=\"" + html_escape(self_link(ds_.get_row())) +
            "\" onsubmit=\"return false\">\n<input type=\"hidden\" name=\"" + name_ +
            "_action\" value=\"\"><input type=\"hidden\" name=\"" + name_ + "_context\" value=\"\">\n";
    // The error text is escaped and shown only when show_error is set.
    if (!st.error.empty() && st.show_error)
        out_ += "<div class=\"dwError\" id=\"" + name_ + "_error\">" + html_escape(st.error) + "</div>\n";
    // Detail bands get their zero-based position on the page as index. Header, summary and footer
    // get -1, with the first or last row, or 0 when there is none.
    band("header", rows > 0 ? first : 0, -1);
    for (long r = first; r <= last_; ++r) band("detail", r, static_cast<int>(r - first));
    band("summary", last_ > 0 ? last_ : 0, -1);
    band("footer", last_ > 0 ? last_ : 0, -1);
    out_ += "</form>\n</div>\n";
    client_script();
    ds_.set_page_info(before);
    return std::move(out_);
}

std::string HtmlRenderer::band_prop(const BandDef& b, std::string_view key, long row) {
    auto it = b.props.find(std::string(key));
    if (it == b.props.end()) return "";
    // Without an expression the stored value is the answer. A row past row_count, or a failed
    // evaluation, also falls back to the stored value.
    if (!it->second.has_expression()) return it->second.value;
    Value v;
    if (row <= ds_.row_count() && ds_.evaluate(it->second.expression, row, v)) return v.to_text();
    return it->second.value;
}

// A band instance: a relatively placed block of the band's height that clips
// its controls. A band that is not defined takes the height its controls need.
void HtmlRenderer::band(std::string_view name, long row, int index) {
    const BandDef* b = def_.find_band(name);
    double height = -1;
    // A missing band, a missing height or an unparsable height all give -1, and the height is then
    // computed from the controls.
    if (b) height = parse_number(band_prop(*b, "height", row)).value_or(-1);
    // Gives bands without controls an empty list that a reference can bind to.
    static const std::vector<const ObjectDef*> kNone;
    auto found = bands_.find(std::string(name));
    const std::vector<const ObjectDef*>& objects = found == bands_.end() ? kNone : found->second;
    const bool any = !objects.empty();
    double needed = 0;
    if (height < 0)
        for (const ObjectDef* o : objects)
            needed = std::max(needed, number_prop(*o, "y", row, 0) + number_prop(*o, "height", row, 0));
    if (height < 0) height = needed;
    // A band with no controls and no positive height writes nothing at all.
    if (!any && height <= 0) return;
    std::string style = "position:relative;overflow:hidden;height:" +
                        format_number(std::round(height * unit_)) + "px";
    if (b) {
        const std::string color = css_color(band_prop(*b, "color", row));
        if (!color.empty()) style += ";background-color:" + color;
    }
    out_ += "<div class=\"dwBand dw_" + std::string(name) + "\"";
    // Only detail instances carry their row number.
    if (index >= 0) out_ += " data-dwrow=\"" + std::to_string(row) + "\"";
    out_ += " style=\"" + style + "\">";
    for (const ObjectDef* o : objects) control(*o, row, index);
    out_ += "</div>\n";
}

std::string HtmlRenderer::self_link(long row) {
    const std::string link = window_prop(def_, "htmlgen.selflink", "");
    const std::string args = link_args(window_prop(def_, "htmlgen.selflinkargs", ""), row);
    if (args.empty()) return link;
    // "page.cgi" with args "a=1" gives "page.cgi?a=1". "page.cgi?x=2" gives "page.cgi?x=2&a=1".
    return link + (link.find('?') == std::string::npos ? "?" : "&") + args;
}

// ---- the client object ----------------------------------------------------

void HtmlRenderer::client_columns() {
    out_ += ",cols:[";
    for (size_t i = 0; i < def_.columns.size(); ++i) {
        const ColumnDef& c = def_.columns[i];
        if (i) out_ += ',';
        // Each column is [name, type code, validation, message], in def_.columns order. That order
        // matches the value positions in each row.
        out_ += "[" + js_string(c.name) + ",\"" + type_code(c.type.type) + "\"," +
                js_string(c.validation) + "," + js_string(c.validation_msg) + "]";
    }
    out_ += "]";
}

void HtmlRenderer::client_rows() {
    // Secrets never reach the browser: columns behind a password control
    // travel as null (their real values stay in the sealed context).
    std::vector<bool> secret(def_.columns.size(), false);
    // A column counts as secret if a password-style control in any band shows it.
    for (const ObjectDef& o : def_.objects) {
        if (o.kind != ObjectKind::Column || o.destroyed) continue;
        auto it = o.props.find("edit.style");
        const int col = def_.column_index(o.column.empty() ? o.name : o.column);
        if (col >= 0 && it != o.props.end() && lower(it->second.value) == "password")
            secret[static_cast<size_t>(col)] = true;
    }
    out_ += ",rows:[";
    const auto& primary = HtmlAccess::primary(ds_);
    for (long r = first_; r <= last_; ++r) {
        // Row numbers start at 1, so row r is element r-1 of the primary buffer.
        const Row& row = primary[static_cast<size_t>(r - 1)];
        if (r != first_) out_ += ',';
        // Each row is [row number, status as an integer, one '0' or '1' flag per column, values],
        // for example [3,1,"010",[...]].
        out_ += "[" + std::to_string(r) + "," + std::to_string(static_cast<int>(row.status)) + ",\"";
        for (auto m : row.modified) out_ += m ? '1' : '0';
        out_ += "\",[";
        for (size_t c = 0; c < row.current.size(); ++c) {
            if (c) out_ += ',';
            // The bounds check covers rows that hold more values than there are columns; those
            // extra values are never treated as secret.
            out_ += c < secret.size() && secret[c] ? "null" : js_value(row.current[c]);
        }
        out_ += "]]";
    }
    out_ += "]";
}

void HtmlRenderer::client_controls() {
    out_ += ",ctrls:[";
    bool first = true;
    for (const ObjectDef& o : def_.objects) {
        // Only detail-band column controls bound to an existing column are sent. Each is [name,
        // column, lowercase edit style, format, mask, checkbox on and off values, nil-is-null as 1
        // or 0].
        if (o.destroyed || o.kind != ObjectKind::Column || lower(o.band) != "detail") continue;
        const int col = def_.column_index(o.column.empty() ? o.name : o.column);
        if (col < 0) continue;
        auto get = [&](std::string_view k, std::string_view fallback) {
            auto it = o.props.find(std::string(k));
            return it == o.props.end() ? std::string(fallback) : it->second.value;
        };
        if (!first) out_ += ',';
        first = false;
        out_ += "[" + js_string(o.name) + "," + std::to_string(col) + "," +
                js_string(lower(get("edit.style", "edit"))) + "," + js_string(get("format", "")) +
                "," + js_string(get("editmask.mask", "")) + "," + js_string(get("checkbox.on", "1")) +
                "," + js_string(get("checkbox.off", "0")) + "," +
                (is_yes(get("edit.nilisnull", "no"), false) ? "1" : "0") + "]";
    }
    out_ += "]";
}

void HtmlRenderer::client_script() {
    const DataStore::PageInfo page = ds_.page_info();
    // Row buffers go into the sealed context only when the window has an update table.
    if (!def_.update.table.empty()) {
        ctx_.has_rows = true;
        ctx_.primary = HtmlAccess::primary(ds_);
        ctx_.filter = HtmlAccess::filter(ds_);
        ctx_.deleted = HtmlAccess::deleted(ds_);
    }
    const std::string sealed = seal_context(ctx_);
    out_ += "<script>\n";
    // The runtime comes in its own earlier script block, so DW_Runtime is already defined when the
    // create call runs.
    out_ += client_runtime_js();
    out_ += "\n</script>\n<script>\nwindow." + name_ + "=DW_Runtime.create({name:" + js_string(name_) +
            ",ctx:" + js_string(sealed) + ",post:" + js_string(self_link(ds_.get_row())) +
            ",first:" + std::to_string(first_) + ",last:" + std::to_string(last_) +
            ",row:" + std::to_string(ds_.get_row()) + ",page:" + std::to_string(page.page) +
            ",pages:" + std::to_string(page.page_count) +
            ",rowCount:" + std::to_string(ds_.row_count()) +
            ",events:" + (client_events_ ? "1" : "0") + ",validate:" +
            (is_yes(window_prop(def_, "htmlgen.clientvalidation", "yes"), true) ? "1" : "0");
    // Columns, controls and rows are appended as further properties of the same object literal,
    // before the closing brace.
    client_columns();
    client_controls();
    client_rows();
    out_ += "});\n</script>\n";
}

}  // namespace platform::dw
