// Rendering of the neutral SQL of definitions and embedded statements for one
// database. The neutral dialect is the one the definitions are written in:
// ":name" and "?" markers, the time-zone shift "x - :arg/86400.0000000000000",
// CAST(x AS CHAR(n)), CAST(k AS NUMERIC(n)), "{oj ...}", "{fn ucase(x)}",
// qualified SET targets, CAST('yyyy/mm/dd' AS DATE|DATETIME) literals,
// "ORDER BY ... DESC" and "SELECT ... FOR UPDATE". docs/database.md lists
// what each becomes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

namespace platform::db {

struct Rendered {
    std::string sql;                 // with "?" markers only
    std::vector<std::string> names;  // per marker: the ":name" it came from (without
                                     // the colon), "" for "?"
    std::vector<size_t> offsets;     // per marker: its offset in sql
    std::string error;               // not empty when the text cannot be rendered
};

// Renders sql for dialect d. List parameters are expanded by the caller
// (bind_markers) before binding; marker order is left to right. Unknown
// renders the markers only.
Rendered render_sql(std::string_view sql, Dialect d);

// The statement ready to bind: every marker of r resolved to a value, a list
// parameter's marker widened to one marker per item ("NULL" for no items).
struct BoundSql {
    std::string sql;
    std::vector<const Value*> values;  // per marker, pointing into the params
    std::string error;                 // not empty when a marker has no value
};

// Resolves the markers of r: ":name" markers take the parameter of that name
// (case-insensitive), "?" markers take the unnamed parameters in order.
// Named parameters that no marker uses are ignored. On PostgreSQL the markers
// of fractions, dates and times state their type (CAST(? AS ...)).
BoundSql bind_markers(const Rendered& r, std::span<const Param> params, Dialect d = Dialect::Unknown);

}  // namespace platform::db
