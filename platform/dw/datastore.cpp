// DataStore binding, rows, items and statuses. Retrieval and saving live in
// datastore_sql.cpp, the property language in describe_modify.cpp,
// expressions in datastore_eval.cpp, sort/filter/import/export in
// datastore_io.cpp.
#include "platform/dw/datastore.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>

#include "platform/dw/column_value.h"
#include "platform/dw/definition/registry.h"

namespace platform::dw {

namespace {

using text::lower;

// Status and buffer names are read without regard to case, with or without
// the trailing "!".
std::string enum_key(std::string_view s) {
    // Only one trailing "!" is removed: "Primary!" becomes "primary", but "primary!!" keeps one
    // "!" and matches nothing.
    if (!s.empty() && s.back() == '!') s.remove_suffix(1);
    return lower(s);
}

bool is_new(RowStatus s) { return s == RowStatus::New || s == RowStatus::NewModified; }

}  // namespace

std::optional<Buffer> parse_buffer(std::string_view text) {
    const std::string k = enum_key(text);
    if (k == "primary") return Buffer::Primary;
    if (k == "filter") return Buffer::Filter;
    if (k == "delete") return Buffer::Delete;
    return std::nullopt;
}

std::optional<RowStatus> parse_status(std::string_view text) {
    const std::string k = enum_key(text);
    if (k == "notmodified") return RowStatus::NotModified;
    if (k == "datamodified") return RowStatus::DataModified;
    if (k == "new") return RowStatus::New;
    if (k == "newmodified") return RowStatus::NewModified;
    return std::nullopt;
}

std::string_view status_name(RowStatus s) {
    switch (s) {
    case RowStatus::NotModified: return "NotModified!";
    case RowStatus::DataModified: return "DataModified!";
    case RowStatus::New: return "New!";
    case RowStatus::NewModified: return "NewModified!";
    }
    // Reached only for a value outside the four named enumerators.
    return "NotModified!";
}

// ---- binding ----------------------------------------------------------------

namespace {

// Stored rows of a definition: primary rows as if retrieved.
std::vector<Row> stored_rows(const Definition& def) {
    // Columns with no stored value keep a default-constructed Value, and stored values beyond the
    // column count are dropped. A value that does not convert is kept as stored. original starts
    // equal to current, so the row reads as unchanged.
    std::vector<Row> rows;
    for (const auto& values : def.stored_rows) {
        Row r;
        r.current.resize(def.columns.size());
        for (size_t c = 0; c < def.columns.size() && c < values.size(); ++c) {
            auto v = to_column_type(values[c], def.columns[c].type);
            r.current[c] = v ? std::move(*v) : values[c];
        }
        r.original = r.current;
        r.modified.assign(def.columns.size(), 0);
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace

// The name is kept even when no definition has it. The result is true only when the handle holds a
// definition afterwards.
bool DataStore::set_dataobject(std::string_view name) {
    dataobject_ = std::string(name);
    const Definition* found = find_definition(name);
    def_.share(found);
    bind_definition();
    return def_ != nullptr;
}

std::string DataStore::create(std::string_view syntax) {
    std::string error;
    auto def = parse_definition(syntax, error);
    // A failed parse leaves the current binding and rows untouched.
    if (!def) return error.empty() ? std::string("the definition does not parse") : error;
    def_.own(std::move(def));
    dataobject_ = def_->name;
    bind_definition();
    return "";
}

// Copy on write: the first change copies the shared registry definition, so other stores sharing
// it never see the change. Returns null when the handle holds no definition.
Definition* DefinitionHandle::mut() {
    if (!own_ && shared_) {
        own_ = std::make_unique<Definition>(*shared_);
        shared_ = nullptr;
    }
    return own_.get();
}

// Forgets everything of the previous binding and loads the stored rows.
void DataStore::bind_definition() {
    end_window();
    primary_.clear();
    filter_.clear();
    delete_.clear();
    children_.clear();
    child_failures_ = 0;
    clear_expressions();
    last_args_.clear();
    last_params_.clear();
    edit_text_.clear();
    current_col_ = 0;
    page_info_ = PageInfo{};
    if (def_) primary_ = stored_rows(*def_);
    // The current row is the first stored row, or 0 when there are none.
    current_row_ = primary_.empty() ? 0 : 1;
}

int DataStore::set_trans_object(db::Transaction* t) {
    if (!t) return -1;
    trans_ = t;
    return 1;
}

// ---- rows -------------------------------------------------------------------

std::vector<Row>& DataStore::buffer(Buffer b) {
    return b == Buffer::Primary ? primary_ : b == Buffer::Filter ? filter_ : delete_;
}

const std::vector<Row>& DataStore::buffer(Buffer b) const {
    return b == Buffer::Primary ? primary_ : b == Buffer::Filter ? filter_ : delete_;
}

// original starts equal to the initial values, so an unchanged column does not differ from them.
Row DataStore::make_new_row() const {
    Row r;
    const size_t n = def_ ? def_->columns.size() : 0;
    r.current.reserve(n);
    for (size_t c = 0; c < n; ++c) r.current.push_back(initial_value(def_->columns[c]));
    r.original = r.current;
    r.modified.assign(n, 0);
    r.status = RowStatus::New;
    return r;
}

// Counts changed rows in the primary and filter buffers only. Deleted rows and untouched New rows
// are not counted.
long DataStore::modified_count() const {
    long n = 0;
    for (const auto* buf : {&primary_, &filter_})
        for (const Row& r : *buf)
            if (r.status == RowStatus::DataModified || r.status == RowStatus::NewModified) ++n;
    return n;
}

long DataStore::column_count() const {
    return def_ ? static_cast<long>(def_->columns.size()) : 0;
}

int DataStore::column_number(std::string_view name) const {
    // 0 when there is no definition. When column_index() gives -1, the result is also 0.
    return def_ ? def_->column_index(name) + 1 : 0;
}

std::string DataStore::column_name(int col) const {
    if (col < 1 || col > column_count()) return "";
    return def_->columns[col - 1].name;
}

long DataStore::insert_row(long before) {
    end_window();
    if (!def_ || before < 0 || before > row_count()) return -1;
    // before = 0 appends the row. For example, with 3 rows, before = 2 gives at = 1, so the new
    // row becomes row 2 and 2 is returned, while before = 0 gives at = 3 and returns 4.
    const long at = before == 0 ? row_count() : before - 1;
    primary_.insert(primary_.begin() + at, make_new_row());
    if (current_row_ == 0) current_row_ = 1;
    return at + 1;
}

// Keeps the current row on a row that exists.
void DataStore::clamp_current_row() {
    if (current_row_ > row_count()) current_row_ = row_count();
    if (current_row_ == 0 && row_count() > 0) current_row_ = 1;
}

int DataStore::delete_row(long row) {
    end_window();
    if (row < 1 || row > row_count()) return -1;
    // The row moves to the delete buffer with its status and values intact.
    delete_.push_back(std::move(primary_[row - 1]));
    primary_.erase(primary_.begin() + (row - 1));
    clamp_current_row();
    return 1;
}

int DataStore::reset() {
    end_window();
    primary_.clear();
    filter_.clear();
    delete_.clear();
    current_row_ = 0;
    return 1;
}

// After this, original holds the current values, so the next change is measured from them.
// NewModified rows become NotModified and the delete buffer is emptied.
int DataStore::reset_update() {
    for (auto* buf : {&primary_, &filter_}) {
        for (Row& r : *buf) {
            // An untouched new row was never stored: it stays New so that a
            // later change still INSERTs it.
            if (r.status != RowStatus::New) r.status = RowStatus::NotModified;
            std::fill(r.modified.begin(), r.modified.end(), 0);
            r.original = r.current;
        }
    }
    delete_.clear();
    return 1;
}

// The range is inclusive, so first = 2, last = 4 removes three rows. They are dropped outright
// rather than moved to the delete buffer.
long DataStore::rows_discard(long first, long last, Buffer b) {
    if (b == Buffer::Primary) end_window();
    auto& buf = buffer(b);
    const long n = static_cast<long>(buf.size());
    if (first < 1 || last < first || last > n) return -1;
    buf.erase(buf.begin() + (first - 1), buf.begin() + last);
    if (b == Buffer::Primary) clamp_current_row();
    return 1;
}

int DataStore::set_row(long row) {
    if (row < 1 || row > row_count()) return -1;
    current_row_ = row;
    return 1;
}

int DataStore::set_column(int col) {
    if (col < 1 || col > column_count()) return -1;
    current_col_ = col;
    return 1;
}

int DataStore::set_column(std::string_view col) {
    return set_column(column_number(col));
}

// ---- items ------------------------------------------------------------------

// Primary rows of a paged retrieval are held from window_base_ + 1 on.
const Row* DataStore::row_at(long row, Buffer b) const {
    const auto& buf = buffer(b);
    // Primary rows are numbered from window_base_. For example, with window_base_ = 100, row 101
    // is the first row held, and rows up to 100 give null.
    if (b == Buffer::Primary) row -= window_base_;
    if (row < 1 || row > static_cast<long>(buf.size())) return nullptr;
    return &buf[row - 1];
}

Row* DataStore::row_at(long row, Buffer b) {
    auto& buf = buffer(b);
    if (b == Buffer::Primary) row -= window_base_;
    if (row < 1 || row > static_cast<long>(buf.size())) return nullptr;
    return &buf[row - 1];
}

std::optional<Value> DataStore::get_item(long row, int col, Buffer b, bool original) const {
    const Row* r = row_at(row, b);
    if (!r) return std::nullopt;
    const auto& values = original ? r->original : r->current;
    if (col < 1 || col > static_cast<long>(values.size())) return std::nullopt;
    return values[col - 1];
}

std::optional<Value> DataStore::get_item(long row, std::string_view col, Buffer b,
                                         bool original) const {
    return get_item(row, column_number(col), b, original);
}

int DataStore::set_item(long row, int col, const Value& v, Buffer b) {
    Row* r = row_at(row, b);
    // The column must exist in the definition and in both of the row's vectors before it is
    // indexed.
    if (!r || col < 1 || col > column_count() || col > static_cast<long>(r->current.size()) ||
        col > static_cast<long>(r->modified.size()))
        return -1;
    auto converted = to_column_type(v, def_->columns[col - 1].type);
    // A value that does not convert leaves the row and its statuses unchanged.
    if (!converted) return -1;
    r->current[col - 1] = std::move(*converted);
    mark_column_modified(*r, col - 1);
    return 1;
}

int DataStore::set_item(long row, std::string_view col, const Value& v, Buffer b) {
    return set_item(row, column_number(col), v, b);
}

// A change to a column: the column becomes DataModified and the row a
// changed row (NewModified when it was new).
void DataStore::mark_column_modified(Row& r, size_t col) {
    // A DataModified or NewModified row keeps its status.
    r.modified[col] = 1;
    if (r.status == RowStatus::New) r.status = RowStatus::NewModified;
    else if (r.status == RowStatus::NotModified) r.status = RowStatus::DataModified;
}

// ---- statuses ---------------------------------------------------------------

std::optional<RowStatus> DataStore::get_item_status(long row, int col, Buffer b) const {
    const Row* r = row_at(row, b);
    if (!r || col < 0 || col > static_cast<long>(r->modified.size())) return std::nullopt;
    // Column 0 asks for the status of the row itself.
    if (col == 0) return r->status;
    return r->modified[col - 1] ? RowStatus::DataModified : RowStatus::NotModified;
}

int DataStore::set_item_status(long row, int col, Buffer b, RowStatus s) {
    Row* r = row_at(row, b);
    if (!r || col < 0 || col > static_cast<long>(r->modified.size())) return -1;
    if (col > 0) {
        if (s == RowStatus::DataModified) {
            mark_column_modified(*r, col - 1);
        } else if (s == RowStatus::NotModified) {
            r->modified[col - 1] = 0;
            // A changed row with no changed column left has nothing to write.
            if (r->status == RowStatus::DataModified &&
                std::none_of(r->modified.begin(), r->modified.end(), [](auto m) { return m; }))
                r->status = RowStatus::NotModified;
        } else {
            return -1;  // a column is only ever NotModified or DataModified
        }
        return 1;
    }
    switch (s) {
    case RowStatus::NotModified:
        // NotModified takes the current values as the new baseline.
        r->status = RowStatus::NotModified;
        std::fill(r->modified.begin(), r->modified.end(), 0);
        r->original = r->current;
        break;
    case RowStatus::New:
        // Written only once something changes; the values set before (keys
        // among them) then go into the INSERT.
        r->status = RowStatus::New;
        // New keeps original, unlike NotModified.
        std::fill(r->modified.begin(), r->modified.end(), 0);
        break;
    case RowStatus::DataModified:
        // Setting DataModified keeps a new row new, so it still becomes NewModified.
        r->status = is_new(r->status) ? RowStatus::NewModified : RowStatus::DataModified;
        break;
    case RowStatus::NewModified:
        r->status = RowStatus::NewModified;
        break;
    }
    return 1;
}

// ---- children and events ------------------------------------------------------

DataStore* DataStore::get_child(std::string_view name) {
    DataStore* child = find_child(name);
    if (child && child->deferred_) load_child(*child);
    return child;
}

void DataStore::defer_retrieve(std::vector<db::Param> args) { deferred_ = std::move(args); }

void DataStore::load_child(DataStore& child) {
    // The arguments are cleared before the retrieve, so a failed load is not tried again on the
    // next access. The failure is counted in the parent's child_failures_.
    std::vector<db::Param> args = std::move(*child.deferred_);
    child.deferred_.reset();
    if (child.retrieve(args) < 0) ++child_failures_;
}

long DataStore::load_children() {
    const long before = child_failures_;
    if (!def_) return 0;
    // In the definition's order, so that a page reads its lists in one order.
    for (const ObjectDef& o : def_->objects) {
        auto it = children_.find(lower(o.name));
        if (it != children_.end() && it->second->deferred_) load_child(*it->second);
    }
    // The number of children whose retrieve failed during this call.
    return child_failures_ - before;
}

DataStore* DataStore::find_child(std::string_view name) {
    if (!def_) return nullptr;
    const ObjectDef* obj = def_->find_object(name);
    if (!obj) {
        // A column named without its control: the first drop-down control on it.
        for (const ObjectDef& o : def_->objects)
            if (!o.destroyed && o.kind == ObjectKind::Column && lower(o.column) == lower(name) &&
                o.props.count("dddw.name")) {
                obj = &o;
                break;
            }
    }
    if (!obj) return nullptr;
    auto style = obj->props.find("edit.style");
    auto child_name = obj->props.find("dddw.name");
    // A control needs a non-empty dddw.name to get a child, whatever its edit.style says.
    const bool is_dddw = (style != obj->props.end() && lower(style->second.value) == "dddw") ||
                         child_name != obj->props.end();
    if (!is_dddw || child_name == obj->props.end() || child_name->second.value.empty())
        return nullptr;

    const std::string key = lower(obj->name);
    // Children are kept by the lower-case control name, so each control gets one child and later
    // calls return that child.
    if (auto it = children_.find(key); it != children_.end()) return it->second.get();
    auto child = std::make_unique<DataStore>();
    // A child whose dataobject is not found is not kept, so the next call tries again.
    if (!child->set_dataobject(child_name->second.value)) return nullptr;
    child->parent_ = this;
    return children_.emplace(key, std::move(child)).first->second.get();
}

long DataStore::raise_dberror(long code, std::string_view text, std::string_view sql, Buffer b,
                              long row) {
    // Every ancestor is told, up to the root. An answer from this store's own handler wins; a
    // parent's answer is used only when this store has no handler. For example, a child without
    // events whose parent answers 1 returns 1.
    long answer = events_ ? events_->dberror(code, text, sql, b, row) : 0;
    if (parent_) {
        const long parent_answer = parent_->raise_dberror(code, text, sql, b, row);
        if (!events_) answer = parent_answer;
    }
    return answer;
}

}  // namespace platform::dw
