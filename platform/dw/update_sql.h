// The statements a save writes for one row, generated from the definition's
// update rules: neutral SQL with "?" markers and the values to bind, in
// marker order. No value ever reaches the SQL text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/dw/definition/definition.h"

namespace platform::dw {

struct WriteStatement {
    SqlKind kind = SqlKind::Update;
    std::string sql;
    std::vector<db::Param> params;
    // UPDATE and DELETE find their row by its original values: touching no
    // row means someone changed or removed it since the retrieve.
    bool expects_row = false;
};

// Appends the statements for a row of the delete buffer: a DELETE when the
// row was stored (NotModified or DataModified), nothing for a row that never
// was. False, with error set, when the row cannot be found by key.
[[nodiscard]] bool plan_deleted_row(const Definition& def, const Row& row, std::vector<WriteStatement>& out,
                      std::string& error);

// Appends the statements for a row of the primary or filter buffer, by its
// status: NewModified inserts, DataModified updates, New and NotModified
// write nothing. False, with error set, when the row cannot be found by key.
[[nodiscard]] bool plan_kept_row(const Definition& def, const Row& row, std::vector<WriteStatement>& out,
                   std::string& error);

// The database column a column writes to: its dbname (or name) without the
// table qualifier, since the update table is named once.
std::string_view write_target(const ColumnDef& col);

}  // namespace platform::dw
