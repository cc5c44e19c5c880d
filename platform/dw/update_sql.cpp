#include "platform/dw/update_sql.h"

namespace platform::dw {
namespace {

const Value kNull;

const Value& value_at(const std::vector<Value>& values, size_t i) {
    return i < values.size() ? values[i] : kNull;
}

bool is_modified(const Row& row, size_t i) {
    return i < row.modified.size() && row.modified[i] != 0;
}

bool has_key(const Definition& def) {
    for (const ColumnDef& c : def.columns)
        if (c.key) return true;
    return false;
}

// Whether a column's original value takes part in finding the stored row.
bool in_where(const Definition& def, const Row& row, size_t i) {
    const ColumnDef& c = def.columns[i];
    if (c.key) return true;
    if (!def.update.version.empty() && c.name == def.update.version) return true;
    if (!c.updatable) return false;
    switch (def.update.where) {
        case WhereMode::Key: return false;
        case WhereMode::KeyAndUpdatable: return true;
        case WhereMode::KeyAndModified: return is_modified(row, i);
    }
    return false;
}

// " WHERE k = ? AND c IS NULL ..." over the original values. A null original
// cannot be matched with "=", so it is written as IS NULL without a marker.
bool append_where(const Definition& def, const Row& row, WriteStatement& st, std::string& error) {
    if (!has_key(def)) {
        error = "Table " + def.update.table +
                " has no key columns in the definition: its rows cannot be found to update or delete.";
        return false;
    }
    const char* sep = " WHERE ";
    for (size_t i = 0; i < def.columns.size(); ++i) {
        if (!in_where(def, row, i)) continue;
        st.sql += sep;
        st.sql += write_target(def.columns[i]);
        const Value& orig = value_at(row.original, i);
        if (orig.is_null()) {
            st.sql += " IS NULL";
        } else {
            st.sql += " = ?";
            st.params.emplace_back(orig);
        }
        sep = " AND ";
    }
    st.expects_row = true;
    return true;
}

WriteStatement make_delete(const Definition& def, const Row& row, std::string& error, bool& ok) {
    WriteStatement st;
    st.kind = SqlKind::Delete;
    st.sql = "DELETE FROM " + def.update.table;
    ok = append_where(def, row, st, error);
    return st;
}

// Keys always go in, null or not: a key set before the "New!" idiom or in
// updatestart must reach the table even if it is not marked updatable.
WriteStatement make_insert(const Definition& def, const Row& row) {
    WriteStatement st;
    st.kind = SqlKind::Insert;
    std::string names, markers;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        const Value& v = value_at(row.current, i);
        if (!c.key && !(c.updatable && !v.is_null())) continue;
        if (!names.empty()) {
            names += ", ";
            markers += ", ";
        }
        names += write_target(c);
        markers += "?";
        st.params.emplace_back(v);
    }
    st.sql = "INSERT INTO " + def.update.table;
    // A new row with nothing to write is still a row: let the table's
    // defaults fill it.
    st.sql += names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + markers + ")";
    return st;
}

bool key_changed(const Definition& def, const Row& row) {
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].key && is_modified(row, i)) return true;
    return false;
}

// UPDATE of the changed columns; nothing when no written column changed.
bool plan_update(const Definition& def, const Row& row, std::vector<WriteStatement>& out,
                 std::string& error) {
    WriteStatement st;
    st.kind = SqlKind::Update;
    st.sql = "UPDATE " + def.update.table + " SET ";
    bool any = false;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        if (!is_modified(row, i) || !(c.updatable || c.key)) continue;
        if (any) st.sql += ", ";
        st.sql += write_target(c);
        st.sql += " = ?";
        st.params.emplace_back(value_at(row.current, i));
        any = true;
    }
    if (!any) return true;
    if (!append_where(def, row, st, error)) return false;
    out.push_back(std::move(st));
    return true;
}

}  // namespace

std::string_view write_target(const ColumnDef& col) {
    std::string_view name = col.dbname.empty() ? std::string_view(col.name) : std::string_view(col.dbname);
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

bool plan_deleted_row(const Definition& def, const Row& row, std::vector<WriteStatement>& out,
                      std::string& error) {
    if (row.status == RowStatus::New || row.status == RowStatus::NewModified) return true;
    bool ok = true;
    WriteStatement st = make_delete(def, row, error, ok);
    if (ok) out.push_back(std::move(st));
    return ok;
}

bool plan_kept_row(const Definition& def, const Row& row, std::vector<WriteStatement>& out,
                   std::string& error) {
    switch (row.status) {
        case RowStatus::New:
        case RowStatus::NotModified:
            return true;
        case RowStatus::NewModified:
            out.push_back(make_insert(def, row));
            return true;
        case RowStatus::DataModified:
            break;
    }
    if (def.update.key_in_place || !key_changed(def, row)) return plan_update(def, row, out, error);
    // A key change written as the removal of the old row and the insertion
    // of the new one.
    bool ok = true;
    WriteStatement del = make_delete(def, row, error, ok);
    if (!ok) return false;
    out.push_back(std::move(del));
    out.push_back(make_insert(def, row));
    return true;
}

}  // namespace platform::dw
