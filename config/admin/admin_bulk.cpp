/*
 * Inserts rows into one table through multi-row INSERT statements with bound values. add() buffers
 * each row's values in pending_, and once batch_ rows are waiting, write() executes the statement
 * built once for a full batch; flush() writes what is left with a statement built for that many
 * rows. Before any write, every BulkInsert in parents_ is flushed first. The first failure sets
 * failed_, and from then on add() and flush() only return false.
 */
#include "config/admin/admin_bulk.h"

#include <algorithm>

namespace config {

BulkInsert::BulkInsert(platform::db::Transaction& t, std::string table, std::vector<std::string> columns,
                       size_t values_per_statement)
    : t_(t), table_(std::move(table)), columns_(std::move(columns)) {
    // Rows per statement are values_per_statement divided by the column count, at least 1: 999
    // values over 4 columns give 249 rows. With no columns, the divisor is 1.
    batch_ = std::max<size_t>(1, values_per_statement / std::max<size_t>(1, columns_.size()));
    pending_.reserve(batch_ * columns_.size());
    full_sql_ = statement(batch_);
}

// For table t with columns a and b and 2 rows this gives "INSERT INTO t (a, b) VALUES (?, ?), (?,
// ?)". The extra 2 reserved per row are for the ", " separator.
std::string BulkInsert::statement(size_t rows) const {
    std::string row = "(";
    for (size_t i = 0; i < columns_.size(); ++i) row += i ? ", ?" : "?";
    row += ")";
    std::string sql = "INSERT INTO " + table_ + " (";
    for (size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + columns_[i];
    sql += ") VALUES ";
    sql.reserve(sql.size() + rows * (row.size() + 2));
    for (size_t r = 0; r < rows; ++r) {
        if (r) sql += ", ";
        sql += row;
    }
    return sql;
}

bool BulkInsert::add(std::vector<platform::Value> row, std::string* error) {
    if (failed_) return false;
    // A row of the wrong width marks the whole insert failed, so later rows are not written
    // either.
    if (row.size() != columns_.size()) {
        failed_ = true;
        if (error)
            *error = "INSERT INTO " + table_ + ": a row has " + std::to_string(row.size()) + " values for " +
                     std::to_string(columns_.size()) + " columns";
        return false;
    }
    for (platform::Value& v : row) pending_.emplace_back(std::move(v));
    if (pending_.size() < batch_ * columns_.size()) return true;
    return write(batch_, error);
}

bool BulkInsert::flush(std::string* error) {
    if (failed_) return false;
    if (pending_.empty()) return true;
    // The division is exact because add() only accepts rows exactly as wide as columns_.
    return write(pending_.size() / columns_.size(), error);
}

bool BulkInsert::write(size_t rows, std::string* error) {
    // If a parent cannot write its pending rows, this insert fails too, before executing anything.
    for (BulkInsert* parent : parents_)
        if (!parent->flush(error)) {
            failed_ = true;
            return false;
        }
    const std::string partial = rows == batch_ ? std::string() : statement(rows);
    if (t_.execute(rows == batch_ ? full_sql_ : partial, pending_) < 0) {
        failed_ = true;
        if (error) *error = "INSERT INTO " + table_ + " failed: " + t_.sqlerrtext;
        return false;
    }
    written_ += static_cast<long>(rows);
    // pending_ is cleared and written_ raised only after a successful execute.
    pending_.clear();
    return true;
}

}  // namespace config
