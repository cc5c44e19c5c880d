// Row writing shared by the seed and the demo data (private to config/).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/value.h"

namespace config::rows {

using Row = std::vector<platform::Value>;

// Inserts each row unless one with the same key (or any unique value)
// exists: INSERT ... ON CONFLICT DO NOTHING, values bound. False with
// error set on the first failure.
bool insert(platform::db::Transaction& t, std::string_view table, const std::vector<std::string>& columns,
            const std::vector<Row>& rows, std::string* error);

// Runs statement with params; false with error set when it fails.
bool run(platform::db::Transaction& t, std::string_view sql, const std::vector<platform::db::Param>& params,
         std::string* error);

// Runs each statement as it stands (DDL, no values); false with error set,
// naming the statement's first line, at the first that fails.
bool run_all(platform::db::Transaction& t, const std::vector<std::string>& statements, std::string* error);

// SQLite: each CREATE TRIGGER statement of creates (written without IF NOT
// EXISTS, as SQLite keeps its text) made where the trigger is missing or
// kept with another text, in the caller's transaction; the others are left
// alone, so a second run changes nothing (nor the schema's version). False
// with error set.
bool make_sqlite_triggers(platform::db::Transaction& t, const std::vector<std::string>& creates, std::string* error);

// Runs body inside one transaction: committed when it answers true,
// rolled back otherwise (or when the commit fails). A connection without
// a database is refused.
bool in_transaction(platform::db::Transaction& t, std::string* error,
                    const std::function<bool(std::string*)>& body);

// Sets *error (when error is not null) and answers false.
bool fail(std::string* error, std::string text);

}  // namespace config::rows
