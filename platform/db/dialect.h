// Rendering of the neutral SQL of definitions and embedded statements for one
// database. The neutral dialect is the one the definitions are written in:
// ":name" and "?" markers, the time-zone shift "x - :arg/86400.0000000000000",
// CAST(x AS CHAR(n)), CAST(k AS NUMERIC(n)), "{oj ...}", "{fn ucase(x)}",
// qualified SET targets, CAST('yyyy/mm/dd' AS DATE|DATETIME) literals and
// "ORDER BY ... DESC".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

namespace platform::db {

struct Rendered {
    std::string sql;                 // with "?" markers only
    std::vector<std::string> names;  // per marker: the ":name" it came from, "" for "?"
};

// Renders sql for dialect d. List parameters are expanded by the caller
// (expand_lists) before binding; marker order is left to right.
Rendered render_sql(std::string_view sql, Dialect d);

}  // namespace platform::db
