// Bulk loading for the data generator (private to config/): rows gathered
// into multi-row INSERT statements with bound values, so that a million rows
// cost a few thousand round trips instead of a million.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/value.h"

namespace config {

// About a thousand values a statement: larger ones gain little, since the
// drivers bind value by value, and libpq under psqlODBC gives up once the
// server's description of the parameters passes 30000 bytes (7500 values).
inline constexpr size_t kBulkValues = 1000;

// Collects rows for one table and writes them as
// INSERT INTO table (columns) VALUES (?, ...), (?, ...), ... of at most
// values_per_statement values (at least one row) each. Every value is
// bound; nothing is pasted into the SQL.
class BulkInsert {
public:
    BulkInsert(platform::db::Transaction& t, std::string table, std::vector<std::string> columns,
               size_t values_per_statement = kBulkValues);

    // Adds one row (as many values as columns); writes a full batch. False
    // with error set when a write failed; later calls then do nothing.
    [[nodiscard]] bool add(std::vector<platform::Value> row, std::string* error);
    // Writes what is left. False with error set on failure.
    [[nodiscard]] bool flush(std::string* error);
    // Rows of parent are written before any of these: foreign keys are
    // checked as each statement runs.
    void after(BulkInsert& parent) { parents_.push_back(&parent); }
    // Rows written so far.
    long written() const { return written_; }

private:
    bool write(size_t rows, std::string* error);
    std::string statement(size_t rows) const;

    platform::db::Transaction& t_;
    std::string table_;
    std::vector<std::string> columns_;
    size_t batch_ = 1;
    std::vector<platform::db::Param> pending_;
    std::string full_sql_;  // the statement of a full batch, built once
    std::vector<BulkInsert*> parents_;
    long written_ = 0;
    bool failed_ = false;
};

}  // namespace config
