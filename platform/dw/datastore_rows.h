// Reading rows and error codes, shared by the retrieval files of the
// DataStore (datastore_sql.cpp, datastore_paged.cpp). Not a public interface.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"

namespace platform::dw {

// Runs sql and appends one row per result row; result columns bind to the
// definition's columns by position (extra ones ignored, missing ones null).
// With keys, the first key_count result columns are the row's keys, read
// as text into it (one entry per row), and the definition's follow. False on a database error.
bool read_rows(db::Transaction& t, const Definition& def, std::string_view sql, std::span<const db::Param> params,
               std::vector<Row>& out, std::vector<std::vector<Value>>* keys = nullptr, size_t key_count = 0);

// The database's own code when it gave one, else the layer's status code, so
// that a failure never reaches the listeners as code 0.
long error_code(const db::Transaction& t);

}  // namespace platform::dw
