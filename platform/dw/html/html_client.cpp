// The client object of a generated page: the shared runtime's script, then
// the object with its settings, columns, controls, the shown rows with
// their statuses, and the sealed context.
#include <cctype>
#include <charconv>

#include "platform/dw/html/html.h"
#include "platform/dw/html/html_render.h"
#include "platform/dw/html/html_text.h"
#include "platform/text.h"

namespace platform::dw {

namespace {

// js_string of the text in lower case.
void append_js_lower(std::string& out, std::string_view s) {
    char small[32];
    std::string big;
    char* to = small;
    if (s.size() > sizeof small) {
        big.resize(s.size());
        to = big.data();
    }
    for (size_t i = 0; i < s.size(); ++i) to[i] = text::lower_char(s[i]);
    append_js(out, std::string_view(to, s.size()));
}

const char* type_code(ColumnType t) {
    switch (t) {
        case ColumnType::Char: return "s";
        case ColumnType::Date: return "d";
        case ColumnType::DateTime: return "dt";
        case ColumnType::Time: return "t";
        default: return "n";
    }
}

void put_long(std::string& out, long n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// Lends the DataStore's rows to the context while it is sealed, instead of
// copying them; they go back however sealing ends.
class LentRows {
public:
    LentRows(DataStore& ds, ContextState& ctx) : ds_(ds), ctx_(ctx) { swap(); }
    ~LentRows() { swap(); }
    LentRows(const LentRows&) = delete;
    LentRows& operator=(const LentRows&) = delete;

private:
    void swap() {
        HtmlAccess::primary(ds_).swap(ctx_.primary);
        HtmlAccess::filter(ds_).swap(ctx_.filter);
        HtmlAccess::deleted(ds_).swap(ctx_.deleted);
    }
    DataStore& ds_;
    ContextState& ctx_;
};

}  // namespace

void HtmlRenderer::client_columns() {
    out_ += ",cols:[";
    for (size_t i = 0; i < def_.columns.size(); ++i) {
        const ColumnDef& c = def_.columns[i];
        out_ += i ? ",[" : "[";
        append_js(out_, c.name);
        out_ += ",\"";
        out_ += type_code(c.type.type);
        out_ += "\",";
        append_js(out_, c.validation);
        out_ += ',';
        append_js(out_, c.validation_msg);
        out_ += ']';
    }
    out_ += ']';
}

// The detail band's column controls with their fixed edit settings.
void HtmlRenderer::client_controls() {
    out_ += ",ctrls:[";
    bool first = true;
    for (const ObjectPlan* p : bands_[kDetail].objects) {
        if (p->def->kind != ObjectKind::Column || p->column < 0) continue;
        auto get = [&](Key k, std::string_view fallback) {
            const Slot* s = slot(*p, k);
            return s ? std::string_view(s->prop->value) : fallback;
        };
        out_ += first ? "[" : ",[";
        first = false;
        append_js(out_, p->def->name);
        out_ += ',';
        append_uint(out_, static_cast<unsigned long>(p->column));
        out_ += ',';
        append_js_lower(out_, get(Key::EditStyle, "edit"));
        out_ += ',';
        append_js(out_, get(Key::Format, ""));
        out_ += ',';
        append_js(out_, get(Key::EditMask, ""));
        out_ += ',';
        append_js(out_, get(Key::CheckOn, "1"));
        out_ += ',';
        append_js(out_, get(Key::CheckOff, "0"));
        out_ += yes_no(get(Key::NilIsNull, "no"), false) ? ",1]" : ",0]";
    }
    out_ += ']';
}

// The columns HTMLGen.ClientColumns names: the page's script reads them,
// so they reach the browser whether drawn or not. Names are separated by
// commas or blanks; a name that is no column is ignored.
std::vector<bool> HtmlRenderer::client_only_columns() const {
    std::vector<bool> named(def_.columns.size(), false);
    auto it = def_.dw_props.find("htmlgen.clientcolumns");
    if (it == def_.dw_props.end()) return named;
    std::string_view list = it->second.value;
    while (!list.empty()) {
        const size_t end = list.find_first_of(", \t");
        const int c = def_.column_index(list.substr(0, end));
        if (c >= 0) named[static_cast<size_t>(c)] = true;
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return named;
}

// The other columns each column's validation rule names (quoted texts and
// function names are not names): the browser checks an entry's rule only
// with their values, so they travel wherever the entry is drawn.
std::vector<std::vector<size_t>> HtmlRenderer::rule_columns() const {
    std::vector<std::vector<size_t>> named(def_.columns.size());
    auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    for (size_t c = 0; c < def_.columns.size(); ++c) {
        const std::string_view rule = def_.columns[c].validation;
        size_t k = 0;
        while (k < rule.size()) {
            const char ch = rule[k];
            if (ch == '"' || ch == '\'') {
                for (++k; k < rule.size() && rule[k] != ch; ++k)
                    if (rule[k] == '~') ++k;
                ++k;
            } else if (word(ch)) {
                const size_t start = k;
                while (k < rule.size() && word(rule[k])) ++k;
                const size_t next = rule.find_first_not_of(" \t\r\n", k);
                if (next != std::string_view::npos && rule[next] == '(') continue;
                const int other = def_.column_index(rule.substr(start, k - start));
                if (other >= 0 && static_cast<size_t>(other) != c) named[c].push_back(static_cast<size_t>(other));
            } else {
                ++k;
            }
        }
    }
    return named;
}

// Only what the user may see reaches the browser: a column travels when a
// column control drawn for the row shows it, when the validation rule of a
// drawn column names it, or when the page names it for its script; every
// other column travels as null and is listed as withheld (its real value
// stays on the server and in the sealed context). Secrets behind a password
// control always travel as null.
void HtmlRenderer::client_rows() {
    const size_t columns = def_.columns.size();
    std::vector<bool> open = client_only_columns(), secret(columns, false);
    const std::vector<std::vector<size_t>> rules = rule_columns();
    std::vector<bool> ruled(columns, false);
    for (const ObjectPlan& p : plans_) {
        if (p.def->kind != ObjectKind::Column || p.column < 0) continue;
        const Slot* s = slot(p, Key::EditStyle);
        if (s && text::iequals(s->prop->value, "password")) secret[static_cast<size_t>(p.column)] = true;
    }
    std::string withheld;
    out_ += ",rows:[";
    for (long r = first_; r <= last_; ++r) {
        const Row* held = HtmlAccess::row(ds_, r);
        if (!held) continue;
        const Row& row = *held;
        const unsigned char* drawn = drawn_.data() + static_cast<size_t>(r - first_) * columns;
        out_ += r != first_ ? ",[" : "[";
        put_long(out_, r);
        out_ += ',';
        put_long(out_, static_cast<int>(row.status));
        out_ += ",\"";
        for (auto m : row.modified) out_ += m ? '1' : '0';
        out_ += "\",[";
        withheld.assign(row.current.size(), '0');
        ruled.assign(columns, false);
        for (size_t c = 0; c < columns; ++c)
            if (drawn[c])
                for (size_t other : rules[c]) ruled[other] = true;
        bool any = false;
        for (size_t c = 0; c < row.current.size(); ++c) {
            if (c) out_ += ',';
            const bool shown = c < columns && (drawn[c] || open[c] || ruled[c]);
            if (shown && !secret[c]) {
                append_js_value(out_, row.current[c]);
                continue;
            }
            out_ += "null";
            if (!shown) {
                withheld[c] = '1';
                any = true;
            }
        }
        out_ += ']';
        if (any) {
            out_ += ",\"";
            out_ += withheld;
            out_ += '"';
        }
        out_ += ']';
    }
    out_ += ']';
}

void HtmlRenderer::client_script() {
    const DataStore::PageInfo page = ds_.page_info();
    std::string sealed;
    // A read-only form may ask to carry its rows too (htmlgen.carryrows), so
    // that a posted delete acts on the rows as they were shown.
    auto carry = def_.dw_props.find("htmlgen.carryrows");
    if (!def_.update.table.empty() || (carry != def_.dw_props.end() && yes_no(carry->second.value, false))) {
        ctx_.has_rows = true;
        LentRows lent(ds_, ctx_);
        sealed = seal_context(ctx_);
    } else {
        sealed = seal_context(ctx_);
    }
    // The runtime is one cached script; a second fragment on the page names
    // it again and the browser's copy (and the runtime's guard) serve it.
    out_ += "<script src=\"";
    out_ += client_runtime_address();
    out_ += "\"></script>\n<script>\nwindow.";
    out_ += name_;
    out_ += "=DW_Runtime.create({name:";
    append_js(out_, name_);
    out_ += ",ctx:";
    append_js(out_, sealed);
    out_ += ",post:";
    append_js(out_, self_link());
    out_ += ",first:";
    put_long(out_, first_);
    out_ += ",last:";
    put_long(out_, last_);
    out_ += ",row:";
    put_long(out_, ds_.get_row());
    out_ += ",page:";
    put_long(out_, page.page);
    out_ += ",pages:";
    put_long(out_, page.page_count);
    out_ += ",rowCount:";
    put_long(out_, rows_);
    out_ += client_events_ ? ",events:1" : ",events:0";
    auto it = def_.dw_props.find("htmlgen.clientvalidation");
    const bool validate = yes_no(it == def_.dw_props.end() ? "yes" : it->second.value, true);
    out_ += validate ? ",validate:1" : ",validate:0";
    client_columns();
    client_controls();
    client_rows();
    out_ += "});\n</script>\n";
}

}  // namespace platform::dw
