// The state behind a Transaction and the helpers its parts share. Private to
// the database layer.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/odbc_util.h"
#include "platform/db/render_cache.h"
#include "platform/db/row_reader.h"
#include "platform/db/statement_cache.h"
#include "platform/db/transaction.h"

namespace platform::db {

struct Transaction::Impl {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    Dialect dialect = Dialect::Unknown;
    std::string dbms_name;
    bool wide = false;
    bool in_txn = false;
    bool explicit_txn = false;
    int open_queries = 0;  // queries whose rows are being handed over
    StatementCache cache;
    RenderCache rendered;
    RowReader reader;
    std::vector<Value> row;
    std::vector<std::string> columns;

    bool connected() const { return dbc != SQL_NULL_HDBC; }

    // Frees every handle; the object can connect again.
    void close();
};

inline constexpr const char* kNotConnected = "Transaction not connected.";

// Status fields: cleared before each call, set on failure (returns -1).
void clear_status(Transaction& t);
long fail(Transaction& t, std::string text, long dbcode = 0);
long fail(Transaction& t, const Transaction::Impl& m, const Diag& d);

// A statement without parameters on a handle of its own, results discarded.
SQLRETURN exec_plain(Transaction::Impl& m, std::string_view sql, Diag& diag, SQLLEN& rows);

// Opens or ends the implicit transaction as the autocommit field says; false
// (status set) when that failed.
bool apply_autocommit(Transaction& t, Transaction::Impl& m);

// Renders, binds and runs one statement through the prepared-statement cache;
// hands its rows to on_row when given. Returns t.sqlcode.
using RowFn = std::function<bool(const std::vector<Value>&)>;
long run_statement(Transaction& t, Transaction::Impl& m, std::string_view sql, std::span<const Param> params,
                   std::span<const Want> wants, const RowFn* on_row);

// The ODBC connection string for t's fields (see connect_string.cpp).
std::string odbc_connect_string(const Transaction& t);

}  // namespace platform::db
