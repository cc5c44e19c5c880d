// Both forms of the check-in are kept side by side so that they stay the
// same: the PostgreSQL procedure below and the SQLite statements after it.
#include "platform/db/checkin.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace platform::db {
namespace {

// The procedure takes the clock reading and the cutoff from the caller: the
// stamps use the application's local clock, never the server's.
// p_stamped answers how many rows were stamped (0 or 1).
constexpr const char* kPostgresProcedure = R"(CREATE OR REPLACE PROCEDURE sp_checkin(
    p_connection_id BIGINT, p_now TIMESTAMP, p_cutoff TIMESTAMP, INOUT p_stamped INTEGER)
LANGUAGE plpgsql
AS $body$
BEGIN
    IF p_cutoff IS NOT NULL THEN
        DELETE FROM sys_connections
        WHERE web_connection = 1 AND last_checkin < p_cutoff;
    END IF;
    UPDATE sys_connections SET last_checkin = p_now
    WHERE connection_id = p_connection_id;
    GET DIAGNOSTICS p_stamped = ROW_COUNT;
END
$body$)";

constexpr const char* kPostgresCall =
    "CALL sp_checkin(CAST(:id AS BIGINT), CAST(:now AS TIMESTAMP), CAST(:cutoff AS TIMESTAMP), NULL)";

// The same effect on SQLite, statement by statement.
constexpr const char* kSqliteExpire =
    "DELETE FROM SYS_CONNECTIONS WHERE WEB_CONNECTION = 1 AND LAST_CHECKIN < :cutoff";
constexpr const char* kSqliteStamp = "UPDATE SYS_CONNECTIONS SET LAST_CHECKIN = :now WHERE CONNECTION_ID = :id";

DateTime minus_minutes(const DateTime& dt, long minutes) {
    minutes = std::clamp(minutes, 0L, 100L * 366 * 24 * 60);  // no timeout needs more than a century
    long long secs = days_from_civil(dt.date) * 86400LL +
                     dt.time.hour * 3600LL + dt.time.minute * 60LL + dt.time.second - minutes * 60LL;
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
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    bool word(std::string_view w) {
        blanks();
        if (s.size() - i < w.size()) return false;
        for (size_t k = 0; k < w.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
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
    if (!c.word("EXECUTE") || c.i >= sql.size() || !std::isspace(static_cast<unsigned char>(sql[c.i])))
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
    return t.execute_immediate(kPostgresProcedure);
}

long run_checkin(Transaction& t, long long id, const DateTime& now) {
    const Value cutoff = t.checkin_timeout_minutes > 0 ? Value(minus_minutes(now, t.checkin_timeout_minutes)) : Value();
    const std::vector<Param> params = {Param("id", Value(static_cast<double>(id))), Param("now", Value(now)),
                                       Param("cutoff", cutoff)};
    const bool own = !t.in_transaction();
    if (own && t.begin() < 0) return t.sqlcode;

    long stamped = 0;
    bool failed = false;
    if (t.dialect() == Dialect::SQLite) {
        failed = !cutoff.is_null() && t.execute(kSqliteExpire, params) < 0;
        if (!failed) {
            failed = t.execute(kSqliteStamp, params) < 0;
            stamped = t.sqlnrows;
        }
    } else {
        std::vector<Value> out;
        const Want want[] = {Want::Number};
        failed = t.select_into(kPostgresCall, params, out, want) < 0;
        if (!failed && !out.empty() && !out[0].is_null()) stamped = static_cast<long>(out[0].num());
    }
    if (failed) {
        const long code = t.sqldbcode;
        const std::string text = t.sqlerrtext;
        if (own) t.rollback();
        t.sqlcode = kSqlError;
        t.sqldbcode = code;
        t.sqlerrtext = text;
        return t.sqlcode;
    }
    if (t.commit() < 0) return t.sqlcode;
    t.sqlnrows = stamped;
    return t.sqlcode;
}

}  // namespace platform::db
