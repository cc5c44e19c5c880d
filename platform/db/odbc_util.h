// Small helpers over the ODBC C interface: owned handles, diagnostics, and
// the text calls in the two forms the drivers need. Private to the database
// layer.
//
// Text mode: the PostgreSQL Unicode driver converts SQL_C_CHAR data through
// the process locale, so on it every text crosses as UTF-16 (the W calls and
// SQL_C_WCHAR) and is converted here. The SQLite driver has no W calls (the
// driver manager would convert through the locale), so on it text crosses as
// the UTF-8 bytes the database holds.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <string_view>

#include "platform/db/transaction.h"

namespace platform::db {

using WString = std::basic_string<SQLWCHAR>;

// UTF-8 <-> UTF-16; malformed input becomes U+FFFD, never an error.
WString utf8_to_wide(std::string_view s);
std::string wide_to_utf8(const SQLWCHAR* s, size_t n);

// The first diagnostic records of a handle.
struct Diag {
    std::string state;   // SQLSTATE of the first record
    long native = 0;     // native code of the first record
    std::string text;    // every record's text, one per line
    bool cut = false;    // the statement time limit shut the connection's socket down
};
Diag read_diag(SQLSMALLINT handle_type, SQLHANDLE h, bool wide);

// The connection is gone: SQLSTATE class 08 (communication), 57P01..57P03
// (the server ended the session or is shutting down or starting), or the
// time limit cut it.
bool connection_lost(const Diag& d);
// The statement was ended by the time limit (57014 on PostgreSQL, HYT00 from
// a driver).
bool timed_out(const Diag& d);
// A wait for another's lock ran out: SQLite's busy timeout (SQLITE_BUSY,
// SQLITE_LOCKED), PostgreSQL's lock_timeout (55P03), a deadlock (40P01) or
// a serialization failure (40001). Nothing is wrong: the work may be tried
// again.
bool lock_wait_ran_out(Dialect dialect, const Diag& d);

// The database's own error number for a diagnostic (see docs/database.md).
long database_code(Dialect d, const Diag& diag);

// A statement handle freed on destruction.
class StmtHandle {
public:
    StmtHandle() = default;
    explicit StmtHandle(SQLHSTMT h) : h_(h) {}
    ~StmtHandle() { reset(); }
    StmtHandle(StmtHandle&& o) noexcept : h_(o.h_) { o.h_ = SQL_NULL_HSTMT; }
    StmtHandle& operator=(StmtHandle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.h_;
            o.h_ = SQL_NULL_HSTMT;
        }
        return *this;
    }
    StmtHandle(const StmtHandle&) = delete;
    StmtHandle& operator=(const StmtHandle&) = delete;

    SQLHSTMT get() const { return h_; }
    void reset();

private:
    SQLHSTMT h_ = SQL_NULL_HSTMT;
};

// Text calls in the connection's text mode.
SQLRETURN exec_direct(SQLHSTMT h, std::string_view sql, bool wide);
SQLRETURN prepare(SQLHSTMT h, std::string_view sql, bool wide);

// Closes an open cursor and forgets bound parameters; the handle stays
// prepared.
void close_statement(SQLHSTMT h);

inline bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

}  // namespace platform::db
