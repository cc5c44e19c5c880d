// The session check-in procedure SP_CHECKIN: ends web sessions whose last
// check-in is too old and stamps the calling session. PostgreSQL runs it as a
// stored procedure; SQLite, which has none, runs the same statements from
// here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/transaction.h"

namespace platform::db {

// "EXECUTE SP_CHECKIN(n)" in any case, blanks allowed, an optional ";".
// nullopt when sql is not a check-in call; error is set when it is one whose
// argument is not a whole number.
struct CheckinCall {
    long long id = 0;
    std::string error;
};
[[nodiscard]] std::optional<CheckinCall> parse_checkin_call(std::string_view sql);

// The DDL of the procedure for d; empty where the procedure runs from code.
std::string checkin_procedure_ddl(Dialect d);

// Installs the procedure on t's database (a no-op on SQLite). Needs the
// SYS_CONNECTIONS table only when called. Returns t.sqlcode.
[[nodiscard]] long install_checkin_procedure(Transaction& t);

// Checks in session id at the application time now and commits at once,
// together with any pending work of the connection (inside an explicit
// transaction it commits that too). Returns t.sqlcode; sqlnrows is 1 when the
// session's row exists (its stamp is then at most the freshness window old).
// With a session token only the row of that id holding that token
// (SYS_CONNECTIONS.SESSION_TOKEN, NULL read as "") is stamped and counted;
// without one ("EXECUTE SP_CHECKIN(n)") any row of the id.
[[nodiscard]] long run_checkin(Transaction& t, long long id, const DateTime& now,
                               const std::optional<std::string>& session = std::nullopt);

// The parameters of a check-in of session id at now, with t's timeout: id,
// now, cutoff (NULL without a timeout), fresh (checkin_fresh_since) and
// session (NULL without one). A look that decides whether a check-in must
// write binds the same values.
std::vector<Param> checkin_params(const Transaction& t, long long id, const DateTime& now,
                                  const std::optional<std::string>& session);

// SQLite: the writes a look found due (expiring old web sessions, stamping
// session's row), in one write transaction, committed. Returns t.sqlcode.
[[nodiscard]] long write_sqlite_checkin(Transaction& t, const std::vector<Param>& params, bool expire, bool stamp);

// The oldest stamp that a check-in at now leaves as it is: a sixtieth of the
// timeout before now, at most 30 seconds (30 seconds without a timeout).
DateTime checkin_fresh_since(const DateTime& now, long timeout_minutes);

}  // namespace platform::db
