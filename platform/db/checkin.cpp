// Both forms of the check-in are kept side by side so that they stay the
// same: the PostgreSQL procedure below and the SQLite statements after it.
#include "platform/db/checkin.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

#include "platform/db/savepoint.h"
#include "platform/text.h"

namespace platform::db {
namespace {

// The procedure takes the clock reading and the cutoff from the caller: the
// stamps use the application's local clock, never the server's.
// p_stamped answers how many rows the id has (0 or 1) once it is checked in.
//
// Every page request checks in, so the procedure writes only when it must:
// the DELETE runs when a row has expired, and a stamp younger than the
// freshness window (a sixtieth of the timeout, at most 30 s) is left alone.
// A session can thus look idle that much longer than it was; the expiry rule
// itself is unchanged. The window is derived here from the cutoff so that
// the procedure keeps its signature; checkin_fresh_since() is the same rule.
constexpr const char* kPostgresProcedure = R"(CREATE OR REPLACE PROCEDURE sp_checkin(
    p_connection_id BIGINT, p_now TIMESTAMP, p_cutoff TIMESTAMP, INOUT p_stamped INTEGER,
    p_session VARCHAR DEFAULT NULL)
LANGUAGE plpgsql
AS $body$
DECLARE
    v_fresh TIMESTAMP := p_now - INTERVAL '30 seconds';
BEGIN
    IF p_cutoff IS NOT NULL THEN
        v_fresh := p_now - LEAST(INTERVAL '30 seconds',
                                 make_interval(secs => floor(EXTRACT(EPOCH FROM p_now - p_cutoff) / 60)));
        IF EXISTS (SELECT 1 FROM sys_connections WHERE web_connection = 1 AND last_checkin < p_cutoff) THEN
            DELETE FROM sys_connections
            WHERE web_connection = 1 AND last_checkin < p_cutoff;
        END IF;
    END IF;
    -- Without a session the statements never name SESSION_TOKEN, so that
    -- other programs' calls work on tables without that column.
    IF p_session IS NULL THEN
        UPDATE sys_connections SET last_checkin = p_now
        WHERE connection_id = p_connection_id
          AND (last_checkin IS NULL OR last_checkin < v_fresh OR last_checkin > p_now);
        GET DIAGNOSTICS p_stamped = ROW_COUNT;
        IF p_stamped = 0 THEN
            SELECT COUNT(*) INTO p_stamped FROM sys_connections WHERE connection_id = p_connection_id;
        END IF;
    ELSE
        UPDATE sys_connections SET last_checkin = p_now
        WHERE connection_id = p_connection_id AND COALESCE(session_token, '') = p_session
          AND (last_checkin IS NULL OR last_checkin < v_fresh OR last_checkin > p_now);
        GET DIAGNOSTICS p_stamped = ROW_COUNT;
        IF p_stamped = 0 THEN
            SELECT COUNT(*) INTO p_stamped FROM sys_connections
            WHERE connection_id = p_connection_id AND COALESCE(session_token, '') = p_session;
        END IF;
    END IF;
END
$body$)";

// The procedure of earlier installs, without the session argument: left in
// place it would make a call with four arguments ambiguous.
constexpr const char* kPostgresDropOld =
    "DROP PROCEDURE IF EXISTS sp_checkin(BIGINT, TIMESTAMP, TIMESTAMP, INTEGER)";

// Without a session the call has the four arguments of earlier installs'
// procedure, so that it works before and after the schema is brought up
// to date.
constexpr const char* kPostgresCall =
    "CALL sp_checkin(CAST(:id AS BIGINT), CAST(:now AS TIMESTAMP), CAST(:cutoff AS TIMESTAMP), NULL)";
constexpr const char* kPostgresSessionCall =
    "CALL sp_checkin(CAST(:id AS BIGINT), CAST(:now AS TIMESTAMP), CAST(:cutoff AS TIMESTAMP), NULL, "
    "CAST(:session AS VARCHAR))";

// The rows a check-in would stamp, counted without stamping them.
constexpr const char* kPostgresCount = "SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id";
constexpr const char* kPostgresSessionCount =
    "SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id AND COALESCE(SESSION_TOKEN, '') = :session";

// The same effect on SQLite. A read-only look decides first whether anything
// must be written: most check-ins need no write, and SQLite's write lock
// (one writer per database, with a WAL sync at commit) would otherwise
// serialise every page request of every worker.
constexpr const char* kSqliteLook =
    "SELECT (SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id), "
    "(SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id AND "
    "(LAST_CHECKIN IS NULL OR LAST_CHECKIN < :fresh OR LAST_CHECKIN > :now)), "
    "EXISTS (SELECT 1 FROM SYS_CONNECTIONS WHERE WEB_CONNECTION = 1 AND LAST_CHECKIN < :cutoff)";
constexpr const char* kSqliteExpire =
    "DELETE FROM SYS_CONNECTIONS WHERE WEB_CONNECTION = 1 AND LAST_CHECKIN < :cutoff";
constexpr const char* kSqliteStamp = "UPDATE SYS_CONNECTIONS SET LAST_CHECKIN = :now WHERE CONNECTION_ID = :id";

// The same for one session: only the row of the id that holds its token.
constexpr const char* kSqliteSessionLook =
    "SELECT (SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id AND "
    "COALESCE(SESSION_TOKEN, '') = :session), "
    "(SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id AND COALESCE(SESSION_TOKEN, '') = :session "
    "AND (LAST_CHECKIN IS NULL OR LAST_CHECKIN < :fresh OR LAST_CHECKIN > :now)), "
    "EXISTS (SELECT 1 FROM SYS_CONNECTIONS WHERE WEB_CONNECTION = 1 AND LAST_CHECKIN < :cutoff)";
constexpr const char* kSqliteSessionStamp =
    "UPDATE SYS_CONNECTIONS SET LAST_CHECKIN = :now WHERE CONNECTION_ID = :id AND "
    "COALESCE(SESSION_TOKEN, '') = :session";

constexpr long long kFreshSeconds = 30;
constexpr long kCenturyMinutes = 100L * 366 * 24 * 60;  // no timeout needs more than a century

DateTime minus_seconds(const DateTime& dt, long long seconds) {
    long long secs = days_from_civil(dt.date) * 86400LL +
                     dt.time.hour * 3600LL + dt.time.minute * 60LL + dt.time.second - seconds;
    long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    long long rest = secs - days * 86400;
    DateTime out;
    out.date = civil_from_days(days);
    out.time = Time{static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60), 0};
    return out;
}

struct Cursor {
    std::string_view s;
    size_t i = 0;
    void blanks() {
        while (i < s.size() && text::is_space(s[i])) ++i;
    }
    bool word(std::string_view w) {
        blanks();
        if (!text::iequals(s.substr(i, w.size()), w)) return false;
        i += w.size();
        return true;
    }
    bool eat(char c) {
        blanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
};

}  // namespace

std::optional<CheckinCall> parse_checkin_call(std::string_view sql) {
    Cursor c{sql};
    if (!c.word("EXECUTE") || c.i >= sql.size() || !text::is_space(sql[c.i]))
        return std::nullopt;
    if (!c.word("SP_CHECKIN")) return std::nullopt;
    if (c.i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[c.i])) || sql[c.i] == '_'))
        return std::nullopt;  // a longer name
    CheckinCall call;
    const size_t open = c.i;
    if (!c.eat('(')) {
        call.error = "SP_CHECKIN needs its argument in brackets: EXECUTE SP_CHECKIN(n).";
        return call;
    }
    c.blanks();
    const size_t start = c.i;
    if (c.i < sql.size() && (sql[c.i] == '-' || sql[c.i] == '+')) ++c.i;
    while (c.i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[c.i]))) ++c.i;
    std::string_view num = sql.substr(start, c.i - start);
    if (!num.empty() && num.front() == '+') num.remove_prefix(1);
    const auto r = std::from_chars(num.data(), num.data() + num.size(), call.id);
    const bool closed = c.eat(')');
    c.eat(';');
    c.blanks();
    if (r.ec != std::errc{} || r.ptr != num.data() + num.size() || !closed || c.i != sql.size()) {
        call.error = "SP_CHECKIN takes one whole number: " + std::string(sql.substr(open));
        call.id = 0;
    }
    return call;
}

std::string checkin_procedure_ddl(Dialect d) {
    return d == Dialect::PostgreSQL ? kPostgresProcedure : "";
}

long install_checkin_procedure(Transaction& t) {
    if (t.dialect() != Dialect::PostgreSQL) {
        t.sqlcode = t.dbhandle() != 0 ? kSqlOk : kSqlError;
        t.sqlerrtext = t.dbhandle() != 0 ? "" : "Transaction not connected.";
        return t.sqlcode;
    }
    if (t.execute_immediate(kPostgresDropOld) < 0) return t.sqlcode;
    return t.execute_immediate(kPostgresProcedure);
}

namespace {

// Rolls back the check-in's own transaction after a failed statement and
// reports that statement's error, not the rollback's.
long fail_keeping_error(Transaction& t, bool own) {
    const long code = t.sqldbcode;
    const std::string text = t.sqlerrtext;
    // The failed statement's error is the one reported; a failed rollback
    // still ends the transaction.
    if (own) (void)t.rollback();
    t.sqlcode = kSqlError;
    t.sqldbcode = code;
    t.sqlerrtext = text;
    return t.sqlcode;
}

// SQLite: the writes a look found due, in one write transaction taken up
// front (never by upgrading the look's read).
long write_checkin(Transaction& t, const std::vector<Param>& params, bool session, bool own, bool expire,
                   bool stamp) {
    if (own && t.in_transaction() && t.commit() < 0) return t.sqlcode;
    const unsigned long long busy = t.busy_count();
    long rc = kSqlOk;
    if (own && t.begin() < 0) {
        rc = t.sqlcode;
    } else if ((expire && t.execute(kSqliteExpire, params) < 0) ||
               (stamp && t.execute(session ? kSqliteSessionStamp : kSqliteStamp, params) < 0)) {
        rc = fail_keeping_error(t, own);
    } else {
        rc = t.commit();
    }
    // The stamp and the expiry are bookkeeping: when the writer's lock could
    // not be had in time they wait for a later request, and this one goes
    // on as the look found the session. Only a transaction of its own is
    // given up so; a caller's is the caller's.
    if (rc < 0 && own && t.busy_count() != busy) {
        if (t.in_transaction()) (void)t.rollback();
        t.sqlcode = kSqlOk;
        t.sqldbcode = 0;
        t.sqlerrtext.clear();
        rc = kSqlOk;
    }
    return rc;
}

// SQLite: stamps and expires only where the look found something to do, in
// one write transaction; otherwise commits just what was pending.
long run_sqlite_checkin(Transaction& t, const std::vector<Param>& params, bool session, bool own, long& stamped) {
    std::vector<Value> look;
    const Want wants[] = {Want::Number, Want::Number, Want::Number};
    if (t.select_into(session ? kSqliteSessionLook : kSqliteLook, params, look, wants) < 0) return t.sqlcode;
    const auto count = [&](size_t k) { return look.size() > k && !look[k].is_null() ? look[k].num() : 0.0; };
    stamped = static_cast<long>(count(0));
    const bool expire = count(2) > 0, stamp = count(1) > 0;
    if (!expire && !stamp) return t.in_transaction() ? t.commit() : t.sqlcode;
    return write_checkin(t, params, session, own, expire, stamp);
}

long run_postgres_checkin(Transaction& t, const std::vector<Param>& params, bool session, bool own, long& stamped) {
    const unsigned long long busy = t.busy_count();
    if (own && t.begin() < 0) return t.sqlcode;
    std::vector<Value> out;
    const Want want[] = {Want::Number};
    if (t.select_into(session ? kPostgresSessionCall : kPostgresCall, params, out, want) < 0) {
        const long rc = fail_keeping_error(t, own);
        // As on SQLite (write_checkin): a row held by another writer too
        // long is left unstamped and only counted.
        if (!own || t.busy_count() == busy) return rc;
        out.clear();
        if (t.select_into(session ? kPostgresSessionCount : kPostgresCount, params, out, want) < 0) return t.sqlcode;
        if (!out.empty() && !out[0].is_null()) stamped = static_cast<long>(out[0].num());
        return t.sqlcode;
    }
    if (!out.empty() && !out[0].is_null()) stamped = static_cast<long>(out[0].num());
    return t.commit();
}

}  // namespace

DateTime checkin_fresh_since(const DateTime& now, long timeout_minutes) {
    long long window = kFreshSeconds;
    if (timeout_minutes > 0) window = std::min<long long>(window, std::min(timeout_minutes, kCenturyMinutes));
    return minus_seconds(now, window);
}

std::vector<Param> checkin_params(const Transaction& t, long long id, const DateTime& now,
                                  const std::optional<std::string>& session) {
    const long timeout = t.checkin_timeout_minutes;
    const Value cutoff = timeout > 0 ? Value(minus_seconds(now, std::min(timeout, kCenturyMinutes) * 60LL)) : Value();
    return {Param("id", Value(static_cast<double>(id))), Param("now", Value(now)), Param("cutoff", cutoff),
            Param("fresh", Value(checkin_fresh_since(now, timeout))),
            Param("session", session ? Value(*session) : Value())};
}

long write_sqlite_checkin(Transaction& t, const std::vector<Param>& params, bool expire, bool stamp) {
    const bool session = params.size() > 4 && !params[4].value.is_null();
    const bool own = !t.in_transaction();
    std::optional<Savepoint> keep;  // as in run_checkin
    if (!own) keep.emplace(t);
    return write_checkin(t, params, session, own, expire, stamp);
}

long run_checkin(Transaction& t, long long id, const DateTime& now, const std::optional<std::string>& session) {
    const std::vector<Param> params = checkin_params(t, id, now, session);
    const bool own = !t.in_transaction();
    // In the caller's transaction a failed check-in leaves the caller's work
    // able to go on; a check-in that succeeds commits, which ends the
    // savepoint with the transaction.
    std::optional<Savepoint> keep;
    if (!own) keep.emplace(t);
    long stamped = 0;
    const long rc = t.dialect() == Dialect::SQLite ? run_sqlite_checkin(t, params, session.has_value(), own, stamped)
                                                   : run_postgres_checkin(t, params, session.has_value(), own, stamped);
    if (rc < 0) return rc;
    t.sqlnrows = stamped;
    return t.sqlcode;
}

}  // namespace platform::db
