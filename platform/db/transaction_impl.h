// The state behind a Transaction and the helpers its parts share. Private to
// the database layer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/list_cache.h"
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
    // A statement failed inside the open transaction and no savepoint took
    // it back: PostgreSQL refuses everything but a rollback from then on, and
    // the layer holds SQLite to the same rule.
    bool spoiled = false;
    std::vector<std::string> savepoints;  // open in the transaction, oldest first
    int open_queries = 0;  // queries whose rows are being handed over
    StatementCache cache;
    RenderCache rendered;
    RowReader reader;
    std::vector<Value> row;
    std::vector<std::string> columns;

    std::string cs;             // the connection string of the open (or lost) connection
    bool dead = false;          // the driver reported the connection lost; closed at the next safe point
    bool lost = false;          // closed after a loss: the next call that needs it opens it again
    bool lost_txn = false;      // a transaction was open when it was lost: its work is gone
    bool silent = false;        // lost because the server answered nothing: not opened again by the next call
    int sock = -1;              // the server connection's socket (PostgreSQL over TCP); -1 unknown
    long backend_pid = 0;       // PostgreSQL: the server process of the connection; 0 unknown
    bool wrote = false;         // a statement that may write ran in the open transaction
    long applied_timeout = -1;  // statement_timeout_seconds as set on the session
    std::string wal_db;         // SQLite in WAL mode: the database file whose log is kept short, else ""
    long long wal_bound = 0;    // the log's bound in bytes (the connection string's WalLimit)
    unsigned long long unreachable = 0;
    unsigned long long busy = 0;       // calls failed because a lock wait ran out
    unsigned long long committed = 0;  // writes committed (busy_count's companion)
    unsigned long long sent = 0;    // statements sent (statements_sent())
    unsigned long long served = 0;  // reads answered by kept answers
    std::shared_ptr<const TableVersions> versions;  // the request's, or none
    // tables_read() of each text seen, so a statement is scanned once;
    // nullopt too for one that reads an unversioned column.
    std::unordered_map<std::string, std::optional<std::vector<std::string>>> read_tables;

    bool connected() const { return dbc != SQL_NULL_HDBC; }

    // Frees every handle; the object can connect again.
    void close();
};

// Tests only: asked after every COMMIT of a write transaction on
// PostgreSQL. lose_answer makes the layer take the COMMIT's answer as lost
// with the connection (it was committed), lose_link loses the connection
// before the COMMIT is sent (nothing was).
enum class CommitFault { none, lose_answer, lose_link };
inline thread_local CommitFault (*commit_fault_for_test)() = nullptr;

inline constexpr const char* kNotConnected = "Transaction not connected.";
inline constexpr const char* kSpoiled =
    "An earlier statement of this transaction failed; nothing more runs in it until it is rolled back.";

// Status fields: cleared before each call, set on failure (returns -1).
void clear_status(Transaction& t);
long fail(Transaction& t, std::string text, long dbcode = 0);
// A driver failure. A lost connection is marked dead (closed by
// settle_lost() once no handle is lent out); a lost connection and the time
// limit count as unreachable, a lock wait that ran out as busy.
long fail(Transaction& t, Transaction::Impl& m, const Diag& d);

// The connection is gone: the failure says so, or the driver's own
// "connection dead" state does.
bool lost_link(const Transaction::Impl& m, const Diag& d);

// A statement without parameters on a handle of its own, results discarded;
// watched by the statement time limit.
SQLRETURN exec_plain(Transaction::Impl& m, std::string_view sql, Diag& diag, SQLLEN& rows);

// Closes a dead connection when no statement of it is in use; true when the
// connection is usable (or was never lost).
bool settle_lost(Transaction::Impl& m);
// SQLite: after a committed write the background keeper copies the log
// back and starts it over when it has grown; the caller never waits.
void keep_wal_bounded(Transaction::Impl& m);
// The WalLimit item of a connection string (whole MiB, at least 1) in
// bytes; the default bound without a valid one.
long long wal_bound_bytes(std::string_view cs);
// The text columns of the first row of a parameterless query ("" for
// NULL), on a handle of its own; false when it failed.
bool read_texts(Transaction::Impl& m, std::string_view sql, std::vector<std::string>& out);

// Makes sure there is a connection before a call: a lost one is opened again
// once (a failed attempt is not repeated until connect()). False, with the
// status set and counted as unreachable, when there is none.
bool ensure_connected(Transaction& t, Transaction::Impl& m);
// The watch limit of a call: the statement limit plus a second (0: none).
std::chrono::milliseconds watch_limit(const Transaction::Impl& m);
// Opens the connection with cs and sets up its session; false with the
// reason in d (every handle freed).
bool open_and_set_up(Transaction& t, Transaction::Impl& m, std::string cs, Diag& d);

// Opens or ends the implicit transaction as the autocommit field says; false
// (status set) when that failed.
bool apply_autocommit(Transaction& t, Transaction::Impl& m);

// Renders, binds and runs one statement through the prepared-statement cache;
// hands its rows to on_row when given. Returns t.sqlcode.
using RowFn = std::function<bool(const std::vector<Value>&)>;
long run_statement(Transaction& t, Transaction::Impl& m, std::string_view sql, std::span<const Param> params,
                   std::span<const Want> wants, const RowFn* on_row);

// run_statement for a read (on_row given), answered from the kept answers
// when the request's versions allow it, and kept for the next request when
// it read only versioned tables (list_cache_read.cpp). first_only: the
// caller wants the first row alone (select_into).
long run_read(Transaction& t, Transaction::Impl& m, std::string_view sql, std::span<const Param> params,
              std::span<const Want> wants, const RowFn& on_row, bool first_only);

// SAVEPOINT name, RELEASE [SAVEPOINT] name, ROLLBACK [WORK] TO [SAVEPOINT]
// name given to execute_immediate (savepoint.cpp).
struct SavepointCommand {
    enum Kind { Make, Release, RollbackTo } kind = Make;
    std::string name;  // upper case
    std::string error;  // a savepoint command the layer cannot take
};
std::optional<SavepointCommand> parse_savepoint_command(std::string_view sql);
long run_savepoint_command(Transaction& t, Transaction::Impl& m, const SavepointCommand& c);

// The ODBC connection string for t's fields (see connect_string.cpp).
std::string odbc_connect_string(const Transaction& t);

}  // namespace platform::db
