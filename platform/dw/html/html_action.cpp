// SetHTMLAction: restores the rows the browser holds from the sealed context,
// takes the browser's edits of the inputs it was given (each must fit its
// column: type, width, a check box's two values), then performs the posted
// action. Everything is checked on copies first, so that a refused context
// changes nothing.
#include <sodium.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/dw/format/format.h"
#include "platform/dw/html/html.h"
#include "platform/dw/html/html_internal.h"
#include "platform/dw/html/html_render.h"
#include "platform/text.h"

namespace platform::dw {

void DataStore::HtmlStateDeleter::operator()(HtmlState* s) const { delete s; }

namespace {

// True when the fields the fingerprint hashes are those it was made from.
bool same_fingerprint_source(const HtmlState& st, const Definition& def) {
    if (st.fingerprint.empty() || st.fingerprint_name != def.name ||
        st.fingerprint_table != def.update.table || st.fingerprint_columns.size() != def.columns.size())
        return false;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& a = st.fingerprint_columns[i];
        const ColumnDef& b = def.columns[i];
        if (a.name != b.name || a.type != b.type || a.dbname != b.dbname || a.key != b.key ||
            a.updatable != b.updatable)
            return false;
    }
    return true;
}

}  // namespace

HtmlState& HtmlAccess::state(DataStore& ds) {
    if (!ds.html_) ds.html_.reset(new HtmlState);
    HtmlState& st = *ds.html_;
    // The request's session outlives a change of binding.
    auto restart = [&st] {
        HtmlSession session = std::move(st.session);
        st = HtmlState{};
        st.session = std::move(session);
    };
    if (!ds.def_) {
        if (!st.fingerprint.empty()) restart();
        return st;
    }
    if (same_fingerprint_source(st, *ds.def_)) return st;
    // The page position belongs to one definition: a new binding starts over.
    const std::string fp = definition_fingerprint(*ds.def_);
    if (st.fingerprint != fp) {
        restart();
        st.fingerprint = fp;
    }
    st.fingerprint_name = ds.def_->name;
    st.fingerprint_table = ds.def_->update.table;
    st.fingerprint_columns = ds.def_->columns;
    return st;
}

namespace {

enum class Action { None, Update, DeleteRow, PageNext, PagePrior, Unknown };

Action parse_action(std::string_view a) {
    if (a.empty()) return Action::None;
    if (a == "Update") return Action::Update;  // exact, as the pages compare it
    const std::string l = text::lower(a);
    if (l == "deleterow") return Action::DeleteRow;
    if (l == "pagenext") return Action::PageNext;
    if (l == "pageprior") return Action::PagePrior;
    return Action::Unknown;
}

// The browser's part of a posted context: "row=N" and the inputs' values,
// "name=value" pairs joined by "&", URL-encoded; "!name=" posts a null.
struct BrowserPart {
    long row = 0;  // 0: not posted
    std::unordered_map<std::string, std::optional<std::string>> values;
};

bool parse_browser_part(std::string_view text, BrowserPart& out, std::string& error) {
    constexpr size_t kMaxPairs = 100000;
    size_t pairs = 0;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty()) continue;
        if (++pairs > kMaxPairs) {
            error = "the posted context holds too many values";
            return false;
        }
        const size_t eq = pair.find('=');
        std::string name = url_decode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : url_decode(pair.substr(eq + 1));
        if (name == "row") {
            std::optional<double> n = parse_number(value);
            if (!n || *n < 1 || *n > 1e9 || *n != static_cast<double>(static_cast<long>(*n))) {
                error = "the posted row '" + value.substr(0, 20) + "' is not a row number";
                return false;
            }
            out.row = static_cast<long>(*n);
        } else if (!name.empty() && name[0] == '!') {
            out.values[name.substr(1)] = std::nullopt;
        } else {
            out.values[std::move(name)] = std::move(value);
        }
    }
    return true;
}

// Why a context may not be used in this session; "" when it may. A context
// dated a little after now is allowed, for hosts whose clocks differ.
std::string session_refusal(const ContextState& cs, const HtmlSession& session) {
    constexpr std::int64_t kClockSkew = 300;
    if (cs.session.size() != session.binding.size() ||
        (!cs.session.empty() && sodium_memcmp(cs.session.data(), session.binding.data(), cs.session.size()) != 0))
        return "the form was made for another session";
    if (session.max_age > 0 &&
        (cs.made <= 0 || session.now - cs.made > session.max_age || cs.made - session.now > kClockSkew))
        return "the form has expired";
    return "";
}

// Characters as the database counts them: a well-formed UTF-8 sequence is
// one, and so is each byte of a malformed one (the driver reads it as
// U+FFFD). Counts no further than past limit.
long chars_up_to(std::string_view s, long limit) {
    long n = 0;
    for (size_t i = 0; i < s.size() && n <= limit; ++n) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        size_t k = 1;
        while (k < len && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
        i += len != 0 && k == len ? len : 1;
    }
    return n;
}

std::string_view fixed_property(const ObjectDef& obj, std::string_view key, std::string_view fallback) {
    const auto it = obj.props.find(std::string(key));
    return it == obj.props.end() ? fallback : std::string_view(it->second.value);
}

// Why a converted posted value cannot be taken by its column c, shown by
// control obj; nullopt when it can. posted is the text as it came (nullopt
// for null). A text too long sets limit.
std::optional<RefusedValue::Why> misfit(DataStore& ds, const ColumnDef& c, const ObjectDef* obj, long row,
                                        const std::optional<std::string>& posted, const Value& v, long& limit) {
    if (c.type.type == ColumnType::Char && v.kind() == Kind::String) {
        limit = c.type.length > 0 ? c.type.length : ds.text_limit();
        // No more bytes than the limit: no more characters either.
        if (static_cast<long>(v.str().size()) > limit && chars_up_to(v.str(), limit) > limit)
            return RefusedValue::Why::Length;
    }
    if (obj && text::iequals(ds.property_value(*obj, "edit.style", row), "checkbox")) {
        // What the browser's check box posts: its on or its off value, as
        // the client object reads them, spelt exactly so ("1e0" is no "1").
        const std::string_view on = fixed_property(*obj, "checkbox.on", "1");
        const std::string_view off = fixed_property(*obj, "checkbox.off", "0");
        if (posted && (*posted == on || *posted == off)) return std::nullopt;
        return RefusedValue::Why::CheckBox;
    }
    return std::nullopt;
}

// The engine's own wording of a refused value, with the field's label.
std::string refusal_text(DataStore& ds, const RefusedValue& r) {
    std::string label = ds.html_label(r.control, r.row);
    if (label.empty()) label = ds.column_name(r.column);
    if (r.why == RefusedValue::Why::Length)
        return "'" + label + "' takes at most " + std::to_string(r.limit) + " characters.";
    return "Invalid '" + label + "'";
}

void mark_modified(Row& r, size_t col) {
    r.modified[col] = 1;
    if (r.status == RowStatus::New) r.status = RowStatus::NewModified;
    else if (r.status == RowStatus::NotModified) r.status = RowStatus::DataModified;
}

// Forwards every event to the page's listener and notes what decides the
// result of a save: updatestart's refusal and database errors.
class SaveWatch final : public DataStoreEvents {
public:
    explicit SaveWatch(DataStoreEvents* inner) : inner_(inner) {}
    long retrievestart() override { return inner_ ? inner_->retrievestart() : 0; }
    void retrieveend(long rows) override { if (inner_) inner_->retrieveend(rows); }
    long sqlpreview(SqlKind k, std::string& sql, Buffer b, long row) override {
        return inner_ ? inner_->sqlpreview(k, sql, b, row) : 0;
    }
    long updatestart() override {
        const long a = inner_ ? inner_->updatestart() : 0;
        refused = a == 1;
        return a;
    }
    void updateend(long i, long u, long d) override { if (inner_) inner_->updateend(i, u, d); }
    long htmlcontextapplied(std::string_view a) override { return inner_ ? inner_->htmlcontextapplied(a) : 0; }
    long htmlcontextcheck(std::span<const PostedItem> c) override { return inner_ ? inner_->htmlcontextcheck(c) : 0; }
    long dberror(long code, std::string_view text, std::string_view sql, Buffer b, long row) override {
        if (!failed) error = std::string(text);
        failed = true;
        return inner_ ? inner_->dberror(code, text, sql, b, row) : 0;
    }
    bool refused = false, failed = false;
    std::string error;

private:
    DataStoreEvents* inner_;
};

}  // namespace

std::string DataStore::html_action_error() const { return html_ ? html_->error : std::string(); }

void DataStore::reuse_paged_count(std::string_view action, std::string_view context) {
    const Action act = parse_action(action);
    const bool paging = act == Action::PageNext || act == Action::PagePrior;
    offered_context_ = paging && context.size() <= kMaxContextBytes ? std::string(context) : std::string();
}

bool DataStore::open_offered(ContextState& cs) const {
    if (offered_context_.empty() || !def_) return false;
    std::string error;
    const std::string_view sealed = std::string_view(offered_context_).substr(0, offered_context_.find('|'));
    if (!open_context(sealed, cs, error)) return false;
    static const HtmlSession kNone;
    return cs.fingerprint == definition_fingerprint(*def_) && session_refusal(cs, html_ ? html_->session : kNone).empty();
}

std::optional<long> DataStore::offered_count(const std::string& key) {
    ContextState cs;
    const bool opened = open_offered(cs);
    offered_context_.clear();
    if (!opened || cs.total < 0 || cs.count_key.empty() || cs.count_key != key) return std::nullopt;
    return cs.total;
}

namespace {

// A note's key as it travels: hashed, 32 hex digits and a line feed.
std::string note_key(std::string_view key) {
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return std::string(hex) + '\n';
}

}  // namespace

void DataStore::set_paged_note(std::string_view key, std::string_view note) {
    window_count_note_.clear();
    if (window_total_ < 0) return;
    std::string sealed = note_key(key);
    if (sealed.size() + note.size() > kMaxCountNote) return;
    window_count_note_ = sealed.append(note);
}

std::optional<std::string> DataStore::offered_paged_note(std::string_view key) const {
    ContextState cs;
    if (!open_offered(cs) || cs.total < 0) return std::nullopt;
    const std::string prefix = note_key(key);
    if (cs.count_note.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return cs.count_note.substr(prefix.size());
}

void DataStore::set_html_session(HtmlSession session) {
    if (!html_) html_.reset(new HtmlState);
    html_->session = std::move(session);
}

std::int64_t DataStore::html_session_now() const { return html_ ? html_->session.now : 0; }

std::string DataStore::generate_html() {
    if (!def_) return "";
    HtmlState& st = HtmlAccess::state(*this);
    if (st.rendering) return "";  // an expression asked for the HTML while it is made
    st.rendering = true;
    struct Done {
        HtmlState& st;
        ~Done() { st.rendering = false; }
    } done{st};
    if (paged()) {
        // The rows of the page the renderer will show (its own reckoning).
        const long size = static_cast<long>(parse_number(describe("DataWindow.HTMLGen.PageSize")).value_or(0));
        const long rows = row_count();
        long first = std::max(1L, st.first_row);
        if (first > rows) first = rows == 0 ? 1 : ((rows - 1) / size) * size + 1;
        load_window(first, std::min(rows, first + size - 1));
    }
    return HtmlRenderer(*this, *def_, st).render();
}

int DataStore::set_html_action(std::string_view action, std::string_view context) {
    if (!def_) return -3;
    HtmlState& st = HtmlAccess::state(*this);
    st.error.clear();
    st.show_error = false;
    auto refuse = [&](int code, std::string why) {
        st.error = std::move(why);
        st.show_error = code == -3;
        return code;
    };
    const Action act = parse_action(action);
    if (act == Action::None) return 1;  // a first visit posts nothing
    if (act == Action::Unknown)
        return refuse(-4, "unknown action '" + std::string(action.substr(0, 40)) + "'");
    if (act == Action::Update && def_->update.table.empty())
        return refuse(-4, "the DataWindow is not updatable");

    // ---- read and check everything before anything changes ----
    if (context.size() > kMaxContextBytes) return refuse(-3, "the posted context is too large");
    const size_t bar = context.find('|');
    ContextState cs;
    std::string error;
    if (!open_context(context.substr(0, bar), cs, error)) return refuse(-3, error);
    if (cs.fingerprint != st.fingerprint)
        return refuse(-3, "the context was made for another DataWindow definition");
    if (cs.columns != def_->columns.size())
        return refuse(-3, "the context does not match the definition's columns");
    if (std::string why = session_refusal(cs, st.session); !why.empty()) return refuse(-3, std::move(why));
    BrowserPart posted;
    if (bar != std::string_view::npos && !parse_browser_part(context.substr(bar + 1), posted, error))
        return refuse(-3, error);

    // A listener that reports a refused value itself is not repeated by the form.
    auto refuse_value = [&](const RefusedValue& r) {
        std::string why = events_ ? events_->htmlvaluerefused(r) : std::string();
        const bool reported = !why.empty();
        refuse(-3, reported ? std::move(why) : refusal_text(*this, r));
        st.show_error = !reported;
        return -3;
    };
    std::vector<Row> primary = cs.has_rows ? std::move(cs.primary) : primary_;
    std::vector<PostedItem> changed;
    for (const EditableItem& e : cs.editable) {
        auto it = posted.values.find(e.control + "_" + std::to_string(e.index));
        if (it == posted.values.end()) continue;
        const long row = cs.shown_first + static_cast<long>(e.index);
        // Carried rows are the whole list; kept rows of a paged retrieval
        // start after window_base_.
        const long at = cs.has_rows ? row : row - window_base_;
        if (at < 1 || at > static_cast<long>(primary.size())) continue;
        const ColumnDef& c = def_->columns[e.column];
        std::optional<Value> v = it->second ? convert_text(*it->second, c.type) : std::optional<Value>(Value());
        RefusedValue refused{row, static_cast<int>(e.column) + 1, e.control};
        if (!v) return refuse_value(refused);
        if (const auto why = misfit(*this, c, def_->find_object(e.control), row, it->second, *v, refused.limit)) {
            refused.why = *why;
            return refuse_value(refused);
        }
        Row& r = primary[static_cast<size_t>(at - 1)];
        if (!(r.current[e.column] == *v))
            changed.push_back({row, static_cast<int>(e.column) + 1, e.control});
        r.current[e.column] = std::move(*v);
        mark_modified(r, e.column);
    }

    // ---- apply, and undo when the listener refuses what was posted ----
    struct Saved {
        std::vector<Row> primary, filter, deleted;
        long current_row, first_row;
    } saved{std::move(primary_), {}, {}, current_row_, st.first_row};
    primary_ = std::move(primary);
    if (cs.has_rows) {
        saved.filter = std::exchange(filter_, std::move(cs.filter));
        saved.deleted = std::exchange(delete_, std::move(cs.deleted));
    }
    current_row_ = posted.row ? posted.row : cs.current_row;
    if (current_row_ > row_count() || current_row_ < 0) current_row_ = 0;
    clamp_current_row();
    st.first_row = cs.first_row > 0 ? cs.first_row : 1;
    if (events_ && events_->htmlcontextcheck(changed) == 1) {
        primary_ = std::move(saved.primary);
        if (cs.has_rows) {
            filter_ = std::move(saved.filter);
            delete_ = std::move(saved.deleted);
        }
        current_row_ = saved.current_row;
        st.first_row = saved.first_row;
        return refuse(-3, "a posted value was refused");
    }
    if (events_ && events_->htmlcontextapplied(action) == 1) return 1;

    switch (act) {
        case Action::Update: {
            SaveWatch watch(events_);
            DataStoreEvents* inner = events_;
            events_ = &watch;
            // A refused save leaves the rows as they were posted, not as the
            // checks had begun to change them (codes, dates moved to stored
            // time): the page can show the form again as the user typed it.
            std::vector<Row> posted_rows = primary_, posted_deleted = delete_;
            const int rc = update();
            events_ = inner;
            if (rc == 1) return 1;
            primary_ = std::move(posted_rows);
            delete_ = std::move(posted_deleted);
            clamp_current_row();
            if (watch.refused) return refuse(-1, "the save was refused");
            return refuse(-2, watch.failed ? watch.error : "the save failed");
        }
        case Action::DeleteRow: {
            const long row = posted.row ? posted.row : cs.current_row;
            if (row < 1 || row > row_count() || delete_row(row) != 1)
                return refuse(-5, "row " + std::to_string(row) + " is out of range");
            return 1;
        }
        case Action::PageNext:
        case Action::PagePrior: {
            const long size = static_cast<long>(
                parse_number(describe("DataWindow.HTMLGen.PageSize")).value_or(0));
            if (size <= 0) return 1;
            long first = st.first_row + (act == Action::PageNext ? size : -size);
            if (first > row_count()) first = st.first_row;
            if (first < 1) first = 1;
            st.first_row = first;
            if (first <= row_count()) current_row_ = first;
            // A keyed list reads the next page from the last row shown and
            // the page before from the first (datastore_paged.cpp).
            seek_.reset();
            if (window_total_ >= 0 && !cs.first_key.empty()) {
                if (act == Action::PageNext && first == cs.last_row + 1)
                    seek_ = WindowSeek{false, cs.last_row, cs.total, std::move(cs.last_key)};
                else if (act == Action::PagePrior && first + size == cs.first_row)
                    seek_ = WindowSeek{true, cs.first_row, cs.total, std::move(cs.first_key)};
            }
            return 1;
        }
        default: return 1;
    }
}

}  // namespace platform::dw
