// DataStore retrieval and saving: the engine's only traffic with the
// database. Statements are generated in update_sql.cpp and arguments bound in
// retrieve_args.cpp; this file runs them with the events around them.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/datastore_rows.h"
#include "platform/dw/retrieve_args.h"
#include "platform/dw/update_sql.h"
#include "platform/text.h"

namespace platform::dw {
namespace {

constexpr const char* kRowChangedText = "Row changed between retrieve and update.";

db::Want want_for(ColumnType t) {
    switch (t) {
        case ColumnType::Char: return db::Want::String;
        case ColumnType::Date: return db::Want::Date;
        case ColumnType::DateTime: return db::Want::DateTime;
        case ColumnType::Time: return db::Want::Time;
        default: return db::Want::Number;
    }
}

bool same_name(std::string_view a, std::string_view b) { return text::iequals(a, b); }

bool connected(const db::Transaction* t) { return t != nullptr && t->dbhandle() != 0; }

const char* not_connected_text(const db::Transaction* t) {
    return t == nullptr ? "No transaction object is set for this DataStore." : "Transaction not connected.";
}

}  // namespace

bool read_rows(db::Transaction& t, const Definition& def, std::string_view sql, std::span<const db::Param> params,
               std::vector<Row>& out, std::vector<std::vector<Value>>* keys, size_t key_count) {
    const size_t n = def.columns.size();
    if (!keys) key_count = 0;
    std::vector<db::Want> wants;
    wants.reserve(n + key_count);
    // Keys as the database writes them, so that binding them again compares
    // equal to the stored value (no conversion on the way).
    wants.insert(wants.end(), key_count, db::Want::String);
    for (const ColumnDef& c : def.columns) wants.push_back(want_for(c.type.type));
    const long rc = t.query(sql, params, wants, [&](const std::vector<Value>& values) {
        const size_t skip = std::min(key_count, values.size());
        if (keys) keys->emplace_back(values.begin(), values.begin() + static_cast<long>(skip)).resize(key_count);
        Row row;
        row.current.reserve(n);
        const size_t have = std::min(n, values.size() - skip);
        row.current.assign(values.begin() + static_cast<long>(skip),
                           values.begin() + static_cast<long>(skip + have));
        row.current.resize(n);
        row.original = row.current;
        row.modified.assign(n, 0);
        out.push_back(std::move(row));
        return true;
    });
    return rc >= 0 && t.sqlcode >= 0;
}

long error_code(const db::Transaction& t) {
    return t.sqldbcode != 0 ? t.sqldbcode : (t.sqlcode != 0 ? t.sqlcode : db::kSqlError);
}

// ---- retrieval ----------------------------------------------------------------

// retrievestart answers: 1 refuses (-1, rows untouched: the engine reports a
// refused retrieval as a failure), 2 keeps the rows and appends. sqlpreview
// sees the rendered text, which is for inspection only: 1 refuses (-1), 2
// skips the query (the buffers are still reset). A database error answers -1
// after the buffers were reset, so the rows from before are gone.
long DataStore::retrieve(std::span<const db::Param> args) {
    deferred_.reset();
    if (!def_) return -1;
    if (def_->select.empty()) return 0;
    if (!connected(trans_)) {
        raise_dberror(db::kSqlError, not_connected_text(trans_), "", Buffer::Primary, 0);
        return -1;
    }
    BoundArguments bound;
    std::string error;
    if (!bind_arguments(def_->arguments, args, bound, error)) {
        raise_dberror(db::kSqlError, error, def_->select, Buffer::Primary, 0);
        return -1;
    }
    last_args_ = std::move(bound.named);
    last_params_ = bound.params;

    const long start = events_ != nullptr ? events_->retrievestart() : 0;
    if (start == 1) return -1;
    if (paged()) return retrieve_paged(bound.params);
    std::string shown = trans_->render(def_->select);
    const long preview = events_ != nullptr ? events_->sqlpreview(SqlKind::Select, shown, Buffer::Primary, 0) : 0;
    if (preview == 1) return -1;
    if (start != 2) reset();
    if (preview != 2) {
        std::vector<Row> rows;
        if (!read_rows(*trans_, *def_, def_->select, bound.params, rows)) {
            const std::string text = trans_->sqlerrtext;
            raise_dberror(error_code(*trans_), text, shown, Buffer::Primary, 0);
            return -1;
        }
        primary_.reserve(primary_.size() + rows.size());
        std::move(rows.begin(), rows.end(), std::back_inserter(primary_));
    }
    // A definition's filter or sort that does not evaluate leaves the rows
    // as retrieved: the retrieve itself succeeded.
    if (!def_->filter.empty()) (void)filter();
    if (!def_->sort.empty()) (void)sort();
    clamp_current_row();
    if (events_ != nullptr) events_->retrieveend(row_count());
    return row_count();
}

std::optional<Value> DataStore::argument(std::string_view name) const {
    for (const auto& [declared, value] : last_args_)
        if (same_name(declared, name)) return value;
    return std::nullopt;
}

// Reads the row again through the definition's select with the last
// arguments, found by its original key values; the re-read values become both
// current and original. -1 for a row that was never stored or is gone.
long DataStore::reselect_row(long row) {
    Row* target = row_at(row, Buffer::Primary);
    if (!def_ || def_->select.empty() || target == nullptr) return -1;
    if (target->status == RowStatus::New || target->status == RowStatus::NewModified) return -1;
    if (last_args_.size() != def_->arguments.size()) return -1;  // not retrieved since binding
    std::vector<size_t> keys;
    for (size_t i = 0; i < def_->columns.size(); ++i)
        if (def_->columns[i].key) keys.push_back(i);
    if (keys.empty()) return -1;
    if (!connected(trans_)) {
        raise_dberror(db::kSqlError, not_connected_text(trans_), "", Buffer::Primary, row);
        return -1;
    }
    std::string shown = trans_->render(def_->select);
    if (events_ != nullptr && events_->sqlpreview(SqlKind::Select, shown, Buffer::Primary, row) != 0) return -1;
    std::vector<Row> rows;
    if (!read_rows(*trans_, *def_, def_->select, last_params_, rows)) {
        const std::string text = trans_->sqlerrtext;
        raise_dberror(error_code(*trans_), text, shown, Buffer::Primary, row);
        return -1;
    }
    for (Row& fresh : rows) {
        const bool same = std::all_of(keys.begin(), keys.end(), [&](size_t k) {
            return k < target->original.size() && fresh.current[k] == target->original[k];
        });
        if (!same) continue;
        *target = std::move(fresh);
        return 1;
    }
    return -1;
}

// ---- saving ---------------------------------------------------------------------

namespace {

struct PlannedWrite {
    WriteStatement st;
    Buffer buffer;
    long row;  // 1-based, within buffer
};

}  // namespace

// Rows are planned only after updatestart: service classes set keys and
// stamps in it, and those changes decide what is written. updatestart runs
// before the transaction opens, so key allocations in it commit on their own.
// Deletes go first, then primary rows, then filter rows, all in one
// transaction; on any failure it is rolled back (also one the caller opened:
// half a save must not stay) and no status changes. sqlpreview answers 1 to
// fail the save, 2 to skip one statement. accept_text has nothing to do: the
// server side holds no pending edit.
int DataStore::update(bool accept_text, bool reset_flags) {
    (void)accept_text;
    // Not updatable is a property of the definition, not a database error:
    // the save fails without raising dberror.
    if (!def_ || def_->update.table.empty()) return -1;
    if (!connected(trans_)) {
        raise_dberror(db::kSqlError, not_connected_text(trans_), "", Buffer::Primary, 0);
        return -1;
    }
    if (events_ != nullptr && events_->updatestart() == 1) return -1;

    std::vector<PlannedWrite> plan;
    std::vector<WriteStatement> sts;
    std::string error;
    auto plan_buffer = [&](std::vector<Row>& rows, Buffer b) {
        for (size_t i = 0; i < rows.size(); ++i) {
            sts.clear();
            const bool ok = b == Buffer::Delete ? plan_deleted_row(*def_, rows[i], sts, error)
                                                : plan_kept_row(*def_, rows[i], sts, error);
            if (!ok) {
                raise_dberror(db::kSqlError, error, "", b, static_cast<long>(i + 1));
                return false;
            }
            for (WriteStatement& st : sts) plan.push_back({std::move(st), b, static_cast<long>(i + 1)});
        }
        return true;
    };
    if (!plan_buffer(delete_, Buffer::Delete) || !plan_buffer(primary_, Buffer::Primary) ||
        !plan_buffer(filter_, Buffer::Filter))
        return -1;

    long counts[4] = {0, 0, 0, 0};  // by SqlKind
    if (!plan.empty()) {
        // A transaction the caller opened stays the caller's to commit.
        const bool own = !trans_->in_transaction();
        if (own && trans_->begin() < 0) {
            const std::string text = trans_->sqlerrtext;
            raise_dberror(error_code(*trans_), text, "BEGIN", Buffer::Primary, 0);
            return -1;
        }
        // Rolls back first, so that a listener may use the connection.
        auto fail = [&](long code, std::string text, const std::string& sql, Buffer b, long row) {
            (void)trans_->rollback();  // the failed statement's error is the one reported
            if (!text.empty()) raise_dberror(code, text, sql, b, row);
            return -1;
        };
        for (PlannedWrite& w : plan) {
            std::string shown = trans_->render(w.st.sql);
            const long answer = events_ != nullptr ? events_->sqlpreview(w.st.kind, shown, w.buffer, w.row) : 0;
            if (answer == 1) return fail(0, "", "", w.buffer, w.row);
            if (answer == 2) continue;
            if (trans_->execute(w.st.sql, w.st.params) < 0)
                return fail(error_code(*trans_), trans_->sqlerrtext, shown, w.buffer, w.row);
            if (w.st.expects_row && trans_->sqlnrows == 0)
                return fail(db::kRowChangedCode, kRowChangedText, shown, w.buffer, w.row);
            ++counts[static_cast<int>(w.st.kind)];
        }
        if (own && trans_->commit() < 0)
            return fail(error_code(*trans_), trans_->sqlerrtext, "COMMIT", Buffer::Primary, 0);
    }

    if (reset_flags) reset_update();
    if (events_ != nullptr)
        events_->updateend(counts[static_cast<int>(SqlKind::Insert)], counts[static_cast<int>(SqlKind::Update)],
                           counts[static_cast<int>(SqlKind::Delete)]);
    return 1;
}

}  // namespace platform::dw
