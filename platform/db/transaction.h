// The transaction object: one database connection over ODBC with the status
// fields that embedded SQL reads after every statement (SQLCode, SQLDBCode,
// SQLErrText). One object belongs to one runtime instance and is never used
// by two threads at once.
//
// SQL text is written once in the neutral dialect of the definitions and
// rendered for the connected database (see dialect.h). Values never reach the
// SQL text: ":name" markers and "?" markers are bound as parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace platform::db {

enum class Dialect { Unknown, SQLite, PostgreSQL };

// One bound parameter. A named parameter fills every ":name" marker of that
// name (case-insensitive); unnamed parameters fill "?" markers in order.
// A list fills one marker with as many comma-separated markers as it has items.
struct Param {
    std::string name;
    Value value;
    std::vector<Value> list;
    bool is_list = false;

    Param(Value v) : value(std::move(v)) {}
    Param(std::string n, Value v) : name(std::move(n)), value(std::move(v)) {}
    static Param of_list(std::string n, std::vector<Value> items) {
        Param p(std::move(n), Value());
        p.list = std::move(items);
        p.is_list = true;
        return p;
    }
};

// The type a caller wants a result column read as. Auto takes the driver's
// description of the column.
enum class Want { Auto, String, Number, Date, DateTime, Time };

// Status codes of SQLCode.
inline constexpr long kSqlOk = 0;
inline constexpr long kSqlNoRow = 100;
inline constexpr long kSqlError = -1;

// Engine code for "row changed between retrieve and update".
inline constexpr long kRowChangedCode = -3;

class Statement;
struct TableVersions;

class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Fields set before connect(). DBParm carries ConnectString='...' whose
    // value is the ODBC connection string (DSN=... or DRIVER=...).
    std::string dbms = "ODBC";
    std::string dbparm;
    std::string lock, logid, logpass, database, servername;

    // When false, statements run in an implicit transaction that stays open
    // until commit() or rollback(). Connections start in autocommit mode;
    // see docs/database.md for why.
    bool autocommit = true;

    // Web sessions whose last check-in is older than this are ended by the
    // check-in procedure ("EXECUTE SP_CHECKIN(n)"); 0 or less ends none.
    long checkin_timeout_minutes = 30;

    // The statement time limit in seconds; 0 or less: none. PostgreSQL ends
    // a statement that runs longer (statement_timeout); a call still waiting
    // on the server a second after the limit has its connection cut, which
    // then counts as lost. On SQLite the bound is the busy timeout (10 s).
    // Takes effect before the next statement.
    long statement_timeout_seconds = 30;

    // Status of the last statement.
    long sqlcode = 0;
    long sqldbcode = 0;
    std::string sqlerrtext;
    long sqlnrows = 0;

    // Connects with the ODBC connection string taken from dbparm (or dbparm
    // itself when it holds no ConnectString item). Sets the status fields;
    // returns sqlcode. A second connect while connected is an error.
    //
    // A connection the driver reports lost (SQLSTATE class 08, 57P01..57P03,
    // or the driver's own "connection dead" state) is closed at once and
    // opened again, with the same connection string, by the next call that
    // needs it; a call that failed on it outside a transaction is run once
    // more on the new connection. When that reconnect fails the transaction
    // stays closed until the next connect() (dbhandle() is 0).
    [[nodiscard]] long connect();
    // Commits pending work, then closes. Returns sqlcode.
    [[nodiscard]] long disconnect();
    // 0 while not connected (also once the connection is known lost), a
    // non-zero handle number otherwise.
    std::intptr_t dbhandle() const;

    // How many calls have failed because the database could not be reached:
    // a failed connect, a connection lost (and not got back for the call), a
    // statement ended by the time limit, a call while not connected. Never
    // goes down: a caller compares it with the value it saw at the start of
    // its request.
    unsigned long long unreachable_count() const;
    // How many calls have failed because a wait for another's lock ran out
    // (SQLite's busy timeout, PostgreSQL's lock timeout, a deadlock): the
    // database is busy, not gone. Compared like unreachable_count().
    unsigned long long busy_count() const;
    // How many writes this object has committed (a transaction's COMMIT, a
    // write run on its own in autocommit mode). A caller that met a busy
    // failure tells with it whether work of its request was stored after all.
    unsigned long long commit_count() const;
    Dialect dialect() const;
    // SQL_DBMS_NAME as the driver reports it ("" when not connected).
    const std::string& dbms_name() const;

    // End the open transaction, explicit or implicit; with none open they
    // answer 0 and do nothing. A failed commit still ends the transaction
    // (its work is lost). Run transaction control through these and begin(),
    // never as SQL text through execute().
    [[nodiscard]] long commit();
    [[nodiscard]] long rollback();
    // Starts an explicit transaction that commit()/rollback() ends, whatever
    // the autocommit setting. Used by the engine to write one save at once.
    // An implicit transaction already open becomes the explicit one; a
    // second begin() is an error.
    [[nodiscard]] long begin();
    // True while a transaction, explicit or implicit, is open.
    bool in_transaction() const;

    // EXECUTE IMMEDIATE: a statement without parameters. "EXECUTE
    // SP_CHECKIN(n)" runs the check-in procedure and commits; "COMMIT",
    // "ROLLBACK" and "BEGIN" act as commit(), rollback() and begin().
    [[nodiscard]] long execute_immediate(std::string_view sql);

    // A statement with parameters (INSERT/UPDATE/DELETE or any other that
    // returns no rows). sqlnrows holds the affected row count; a statement
    // that affects no row answers sqlcode 100.
    [[nodiscard]] long execute(std::string_view sql, std::span<const Param> params = {});

    // SELECT ... INTO: reads the first row into out (one Want per column, or
    // Auto for all when wants is empty). Leaves out untouched when no row is
    // found (sqlcode 100).
    [[nodiscard]] long select_into(std::string_view sql, std::span<const Param> params,
                      std::vector<Value>& out, std::span<const Want> wants = {});

    // Runs a query and hands each row to on_row (return false to stop early).
    // Rows are read into a reused vector; copy what must outlive the call.
    // sqlcode is 0 also when there was no row; sqlnrows counts the rows
    // handed over.
    [[nodiscard]] long query(std::string_view sql, std::span<const Param> params,
               std::span<const Want> wants,
               const std::function<bool(const std::vector<Value>&)>& on_row);

    // The versions of the cached tables that the current request read at its
    // start (platform/db/list_cache.h). While set, outside a transaction and
    // until anything in the process writes, a SELECT that reads only
    // versioned tables is answered from the process's kept answers when its
    // stamps match. nullptr (the default) reads everything from the database;
    // whoever starts a request must set or clear it.
    void set_table_versions(std::shared_ptr<const TableVersions> versions);
    bool has_table_versions() const;
    // The versions set, for a page run inside the request to carry on with.
    std::shared_ptr<const TableVersions> table_versions() const;

    // Statements this object has sent to the database (round trips, a
    // connection's set-up included), and reads the kept answers served.
    unsigned long long statements_sent() const;
    unsigned long long kept_answers_served() const;

    // Column names of the last successful query, as the driver reports them.
    const std::vector<std::string>& last_columns() const;

    // Renders neutral SQL for this connection's dialect (for sqlpreview and
    // logs); values are shown as "?" markers.
    std::string render(std::string_view sql) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// What a failure means to the person whose work it stopped, told from the
// status fields a caller keeps (sqldbcode, sqlerrtext) and the database kind:
// another's lock held too long, a full disk, a database that may not be
// written. other for everything else.
enum class FailureKind { other, busy, full, readonly };
FailureKind failure_kind(Dialect dialect, long sqldbcode, std::string_view sqlerrtext);

// Pulls the ODBC connection string out of a DBParm text: the value of its
// ConnectString item with the enclosing quotes removed, or the whole text when
// it has no such item.
std::string connect_string_from_dbparm(std::string_view dbparm);

}  // namespace platform::db
