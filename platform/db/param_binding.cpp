#include "platform/db/param_binding.h"

#include <cmath>

#include "platform/db/dialect.h"
#include "platform/db/sql_lexer.h"

namespace platform::db {
namespace {

// Whole numbers bind as 64-bit integers: SQLite stores them as integers, and
// PostgreSQL reads them as whatever the context wants, an integer key through
// its index included.
bool integral(double v) { return std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18; }

// psqlODBC sends every value untyped and the server takes the type from the
// context. That fails for a fraction next to an integer ("2 < 2.5" reads
// "2.5" as an integer) and leaves a date alone in a select list as text, so
// those markers say their type.
std::string_view marker(const Value& v, Dialect d) {
    if (d != Dialect::PostgreSQL) return "?";
    switch (v.kind()) {
        case Kind::Number: return integral(v.num()) ? "?" : "CAST(? AS DOUBLE PRECISION)";
        case Kind::Date: return "CAST(? AS DATE)";
        case Kind::DateTime: return "CAST(? AS TIMESTAMP)";
        case Kind::Time: return "CAST(? AS TIME)";
        default: return "?";
    }
}

// SQLite keeps dates as text and compares them as text, so every date and
// time goes in one form: a date is its midnight.
std::string sqlite_text(const Value& v) {
    switch (v.kind()) {
        case Kind::Date: return format_date_iso(v.date()) + " 00:00:00";
        case Kind::DateTime: return format_datetime_iso(v.datetime());
        case Kind::Time: return format_time_iso(v.time());
        default: return v.to_text();
    }
}

bool same_name(std::string_view a, std::string_view b) {
    if (!a.empty() && a.front() == ':') a.remove_prefix(1);
    if (!b.empty() && b.front() == ':') b.remove_prefix(1);
    return same_word(a, b);
}

}  // namespace

BoundSql bind_markers(const Rendered& r, std::span<const Param> params, Dialect d) {
    BoundSql b;
    std::vector<const Param*> unnamed;
    for (const Param& p : params)
        if (p.name.empty()) unnamed.push_back(&p);
    size_t next_unnamed = 0;
    size_t copied = 0;
    b.sql.reserve(r.sql.size() + 8);
    for (size_t k = 0; k < r.offsets.size(); ++k) {
        const Param* p = nullptr;
        if (r.names[k].empty()) {
            if (next_unnamed < unnamed.size()) p = unnamed[next_unnamed++];
            if (!p) {
                b.error = "Not enough values for the ? markers of the statement.";
                return b;
            }
        } else {
            for (const Param& q : params)
                if (!q.name.empty() && same_name(q.name, r.names[k])) {
                    p = &q;
                    break;
                }
            if (!p) {
                b.error = "No value for the parameter :" + r.names[k] + ".";
                return b;
            }
        }
        b.sql.append(r.sql, copied, r.offsets[k] - copied);
        copied = r.offsets[k] + 1;
        if (!p->is_list) {
            b.sql += marker(p->value, d);
            b.values.push_back(&p->value);
        } else if (p->list.empty()) {
            b.sql += "NULL";  // "x IN (NULL)" matches nothing, as an empty list should
        } else {
            for (size_t n = 0; n < p->list.size(); ++n) {
                if (n > 0) b.sql += ", ";
                b.sql += marker(p->list[n], d);
                b.values.push_back(&p->list[n]);
            }
        }
    }
    b.sql.append(r.sql, copied, std::string::npos);
    if (next_unnamed < unnamed.size()) b.error = "More values than ? markers in the statement.";
    return b;
}

SQLRETURN ParamBuffers::bind_text(SQLHSTMT h, SQLUSMALLINT n, Slot& s, std::string text, bool wide) {
    if (wide) {
        s.wtext = utf8_to_wide(text);
        s.ind = static_cast<SQLLEN>(s.wtext.size() * sizeof(SQLWCHAR));
        const SQLULEN size = s.wtext.empty() ? 1 : s.wtext.size();
        return SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0, s.wtext.data(), s.ind,
                                &s.ind);
    }
    s.text = std::move(text);
    s.ind = static_cast<SQLLEN>(s.text.size());
    const SQLULEN size = s.text.empty() ? 1 : s.text.size();
    return SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, size, 0, s.text.data(), s.ind, &s.ind);
}

SQLRETURN ParamBuffers::bind(SQLHSTMT h, const std::vector<const Value*>& values, Dialect d) {
    const bool pg = d == Dialect::PostgreSQL;
    slots_.clear();
    slots_.resize(values.size());  // never grows after this: the driver keeps pointers
    // Last marker first: both drivers grow their array of bound parameters
    // to the number bound, so binding in order would copy it once per
    // marker, quadratic in a many-row INSERT's thousand markers.
    for (size_t k = values.size(); k-- > 0;) {
        const Value& v = *values[k];
        Slot& s = slots_[k];
        const auto n = static_cast<SQLUSMALLINT>(k + 1);
        SQLRETURN r = SQL_SUCCESS;
        switch (v.kind()) {
            case Kind::Null:
                // A NULL of no stated type: PostgreSQL infers it from the context.
                s.ind = SQL_NULL_DATA;
                r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, s.text.data(), 0, &s.ind);
                break;
            case Kind::String:
                r = bind_text(h, n, s, v.str(), pg);
                break;
            case Kind::Number:
                if (integral(v.num())) {
                    s.i = static_cast<SQLBIGINT>(v.num());
                    r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &s.i, 0, nullptr);
                } else {
                    s.d = v.num();
                    r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &s.d, 0, nullptr);
                }
                break;
            case Kind::Date:
                if (!pg) {
                    r = bind_text(h, n, s, sqlite_text(v), false);
                    break;
                }
                s.date = {static_cast<SQLSMALLINT>(v.date().year), static_cast<SQLUSMALLINT>(v.date().month),
                          static_cast<SQLUSMALLINT>(v.date().day)};
                r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &s.date, 0, nullptr);
                break;
            case Kind::DateTime: {
                if (!pg) {
                    r = bind_text(h, n, s, sqlite_text(v), false);
                    break;
                }
                const DateTime& dt = v.datetime();
                s.ts.year = static_cast<SQLSMALLINT>(dt.date.year);
                s.ts.month = static_cast<SQLUSMALLINT>(dt.date.month);
                s.ts.day = static_cast<SQLUSMALLINT>(dt.date.day);
                s.ts.hour = static_cast<SQLUSMALLINT>(dt.time.hour);
                s.ts.minute = static_cast<SQLUSMALLINT>(dt.time.minute);
                s.ts.second = static_cast<SQLUSMALLINT>(dt.time.second);
                s.ts.fraction = static_cast<SQLUINTEGER>(dt.time.microsecond) * 1000u;
                r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6, &s.ts, 0,
                                     nullptr);
                break;
            }
            case Kind::Time:
                if (!pg) {
                    r = bind_text(h, n, s, sqlite_text(v), false);
                    break;
                }
                s.time = {static_cast<SQLUSMALLINT>(v.time().hour), static_cast<SQLUSMALLINT>(v.time().minute),
                          static_cast<SQLUSMALLINT>(v.time().second)};
                r = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, &s.time, 0, nullptr);
                break;
        }
        if (!ok(r)) return r;
    }
    return SQL_SUCCESS;
}

}  // namespace platform::db
