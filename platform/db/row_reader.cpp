/*
 * Reads the result columns of an executed ODBC statement into Values. describe must run first,
 * after execution: it records each column's name, its SQL type and the Want to read it as, which
 * is the caller's when given and not Auto, else one derived from the type. read then fills a row
 * column by column in order through read_column. Numeric columns are fetched as doubles, and
 * PostgreSQL dates and times as ODBC structs. Everything else is read as text, in growing chunks
 * through buffers kept across calls, and parsed by the shared parsers.
 */
#include "platform/db/row_reader.h"

#include <algorithm>
#include <cstring>

namespace platform::db {
namespace {

// A long value is fetched in chunks that start at 4096 units and grow to at most 1 MiB per call.
constexpr size_t kFirstChunk = 4096;
constexpr size_t kMaxChunk = size_t{1} << 20;

bool numeric_type(SQLSMALLINT t) {
    switch (t) {
        case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER: case SQL_SMALLINT: case SQL_FLOAT:
        case SQL_REAL: case SQL_DOUBLE: case SQL_BIGINT: case SQL_TINYINT: case SQL_BIT:
            return true;
        default:
            return false;
    }
}

bool date_type(SQLSMALLINT t) {
    return t == SQL_TYPE_DATE || t == SQL_DATE || t == SQL_TYPE_TIMESTAMP || t == SQL_TIMESTAMP;
}

bool time_type(SQLSMALLINT t) { return t == SQL_TYPE_TIME || t == SQL_TIME; }

// Used when no Want was given for a column. For example, SQL_BIGINT gives Number and
// SQL_TYPE_TIMESTAMP gives DateTime; any type not listed gives String.
Want auto_want(SQLSMALLINT t) {
    if (numeric_type(t)) return Want::Number;
    if (t == SQL_TYPE_DATE || t == SQL_DATE) return Want::Date;
    if (t == SQL_TYPE_TIMESTAMP || t == SQL_TIMESTAMP) return Want::DateTime;
    if (time_type(t)) return Want::Time;
    return Want::String;
}

// Text read for a typed column: what the shared parsers accept, else null.
Value typed_from_text(Want w, const std::string& s) {
    // Text the parser rejects becomes null, not an error.
    switch (w) {
        case Want::Number:
            if (auto n = parse_number(s)) return Value(*n);
            return Value();
        case Want::Date:
            if (auto d = parse_date(s)) return Value(*d);
            return Value();
        case Want::DateTime:
            if (auto dt = parse_datetime(s)) return Value(*dt);
            return Value();
        case Want::Time:
            if (auto t = parse_time(s)) return Value(*t);
            return Value();
        default:
            return Value(s);
    }
}

// The next buffer size for a long value: what the driver says is left (ind,
// counted in units), else twice the current one, within bounds.
size_t next_chunk(SQLLEN ind, size_t current) {
    // With an unknown length the buffer doubles, for example 4096 to 8192, up to the cap. With a
    // known length it is set to that length plus two, never below the current size. For example,
    // ind 10000 with 4096 gives 10002.
    if (ind == SQL_NO_TOTAL || ind < 0) return std::min(current * 2, kMaxChunk);
    return std::clamp(static_cast<size_t>(ind) + 2, current, kMaxChunk);
}

}  // namespace

// A negative column count gives no columns. Columns past the end of wants are read as their type
// suggests.
SQLRETURN RowReader::describe(SQLHSTMT h, bool wide, Dialect d, std::span<const Want> wants) {
    wide_ = wide;
    dialect_ = d;
    SQLSMALLINT count = 0;
    SQLRETURN r = SQLNumResultCols(h, &count);
    if (!ok(r)) return r;
    columns_.assign(static_cast<size_t>(std::max<SQLSMALLINT>(count, 0)), Column{});
    names_.assign(columns_.size(), std::string());
    for (size_t k = 0; k < columns_.size(); ++k) {
        const auto n = static_cast<SQLUSMALLINT>(k + 1);
        SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (wide) {
            SQLWCHAR name[256] = {0};
            r = SQLDescribeColW(h, n, name, 256, &len, &type, &size, &digits, &nullable);
            // len is the full name length even when cut, so it is clamped to the buffer less its
            // terminator.
            names_[k] = wide_to_utf8(name, std::clamp<SQLSMALLINT>(len, 0, 255));
        } else {
            SQLCHAR name[512] = {0};
            r = SQLDescribeCol(h, n, name, 512, &len, &type, &size, &digits, &nullable);
            names_[k].assign(reinterpret_cast<const char*>(name), std::clamp<SQLSMALLINT>(len, 0, 511));
        }
        if (!ok(r)) return r;
        Column& c = columns_[k];
        c.sql_type = type;
        c.want = k < wants.size() && wants[k] != Want::Auto ? wants[k] : auto_want(type);
    }
    return SQL_SUCCESS;
}

SQLRETURN RowReader::read(SQLHSTMT h, std::vector<Value>& row) {
    // The row is resized to the column count and each slot is overwritten. On a failure, the
    // columns before the failing one are already filled.
    row.resize(columns_.size());
    for (size_t k = 0; k < columns_.size(); ++k) {
        SQLRETURN r = read_column(h, static_cast<SQLUSMALLINT>(k + 1), columns_[k], row[k]);
        if (!ok(r)) return r;
    }
    return SQL_SUCCESS;
}

SQLRETURN RowReader::read_column(SQLHSTMT h, SQLUSMALLINT n, const Column& c, Value& out) {
    // The double fetch is used only when the Want is Number and the type is numeric. A Number
    // wanted from a text column goes through read_text and parse_number.
    if (c.want == Want::Number && numeric_type(c.sql_type)) {
        double d = 0;
        SQLLEN ind = 0;
        SQLRETURN r = SQLGetData(h, n, SQL_C_DOUBLE, &d, sizeof d, &ind);
        if (!ok(r)) return r;
        out = ind == SQL_NULL_DATA ? Value() : Value(d);
        return SQL_SUCCESS;
    }
    // PostgreSQL hands dates over as typed values; SQLite stores text, read
    // here with the shared parsers, which accept more forms than the driver.
    if (dialect_ == Dialect::PostgreSQL && c.want != Want::String &&
        (date_type(c.sql_type) || time_type(c.sql_type)))
        return read_timestamp(h, n, c, out);
    // All other cases read text. A String Want keeps the text as it is; other Wants parse it.
    bool null = false;
    SQLRETURN r = read_text(h, n, text_, null);
    if (!ok(r)) return r;
    if (null) out = Value();
    else if (c.want == Want::String) out = Value(text_);
    else out = typed_from_text(c.want, text_);
    return SQL_SUCCESS;
}

// Time columns are fetched as a TIME struct, which has no fraction. Date and timestamp columns are
// fetched as a TIMESTAMP struct, whose fraction in nanoseconds is divided down to microseconds.
SQLRETURN RowReader::read_timestamp(SQLHSTMT h, SQLUSMALLINT n, const Column& c, Value& out) {
    SQLLEN ind = 0;
    DateTime dt;
    if (time_type(c.sql_type)) {
        SQL_TIME_STRUCT t{};
        SQLRETURN r = SQLGetData(h, n, SQL_C_TYPE_TIME, &t, sizeof t, &ind);
        if (!ok(r)) return r;
        dt.time = Time{t.hour, t.minute, t.second, 0};
    } else {
        SQL_TIMESTAMP_STRUCT ts{};
        SQLRETURN r = SQLGetData(h, n, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind);
        if (!ok(r)) return r;
        dt.date = Date{ts.year, ts.month, ts.day};
        dt.time = Time{ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000)};
    }
    if (ind == SQL_NULL_DATA) out = Value();
    else if (c.want == Want::Date) out = Value(dt.date);
    else if (c.want == Want::Time) out = Value(dt.time);
    else if (c.want == Want::Number) out = Value();
    else out = Value(dt);
    return SQL_SUCCESS;
}

// text_ is reused from column to column, so its capacity carries over between rows.
SQLRETURN RowReader::read_text(SQLHSTMT h, SQLUSMALLINT n, std::string& out, bool& null) {
    out.clear();
    null = false;
    return wide_ ? read_wide(h, n, out, null) : read_narrow(h, n, out, null);
}

// Long texts arrive in chunks; each call returns the next part, the last one
// with SQL_SUCCESS.
SQLRETURN RowReader::read_narrow(SQLHSTMT h, SQLUSMALLINT n, std::string& out, bool& null) {
    // buf_ keeps its largest size across columns and rows, so one long value only pays for growth
    // once.
    if (buf_.empty()) buf_.resize(kFirstChunk);
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN r = SQLGetData(h, n, SQL_C_CHAR, buf_.data(), static_cast<SQLLEN>(buf_.size()), &ind);
        // SQL_NO_DATA after earlier chunks means the value has already been read in full.
        if (r == SQL_NO_DATA) return SQL_SUCCESS;
        if (!ok(r)) return r;
        if (ind == SQL_NULL_DATA) {
            null = true;
            return SQL_SUCCESS;
        }
        const size_t room = buf_.size() - 1;
        // The remainder fits, so exactly ind bytes are appended, zero bytes included.
        if (ind != SQL_NO_TOTAL && ind >= 0 && static_cast<size_t>(ind) <= room) {
            out.append(buf_.data(), static_cast<size_t>(ind));
            return SQL_SUCCESS;
        }
        // The buffer was filled apart from its terminator; strnlen finds how much it holds.
        out.append(buf_.data(), strnlen(buf_.data(), room));
        // SQL_SUCCESS here means the last chunk came without a known length.
        if (r == SQL_SUCCESS) return SQL_SUCCESS;
        buf_.resize(next_chunk(ind, buf_.size()));
    }
}

SQLRETURN RowReader::read_wide(SQLHSTMT h, SQLUSMALLINT n, std::string& out, bool& null) {
    if (wbuf_.empty()) wbuf_.resize(kFirstChunk);
    // Units collect here and are converted once at the end, so a surrogate pair split between two
    // chunks still joins.
    wacc_.clear();
    for (;;) {
        SQLLEN ind = 0;
        const auto bytes = static_cast<SQLLEN>(wbuf_.size() * sizeof(SQLWCHAR));
        SQLRETURN r = SQLGetData(h, n, SQL_C_WCHAR, wbuf_.data(), bytes, &ind);
        if (r == SQL_NO_DATA) break;
        if (!ok(r)) return r;
        if (ind == SQL_NULL_DATA) {
            null = true;
            return SQL_SUCCESS;
        }
        const size_t room = wbuf_.size() - 1;
        // For SQL_C_WCHAR, ind counts bytes; it is divided into units before being compared with
        // the room.
        if (ind != SQL_NO_TOTAL && ind >= 0 && static_cast<size_t>(ind) / sizeof(SQLWCHAR) <= room) {
            wacc_.append(wbuf_.data(), static_cast<size_t>(ind) / sizeof(SQLWCHAR));
            break;
        }
        size_t got = 0;
        while (got < room && wbuf_[got] != 0) ++got;
        wacc_.append(wbuf_.data(), got);
        if (r == SQL_SUCCESS) break;
        // next_chunk counts in units, so the byte count is divided, while SQL_NO_TOTAL passes
        // through unchanged.
        const SQLLEN units = ind == SQL_NO_TOTAL ? SQL_NO_TOTAL : ind / static_cast<SQLLEN>(sizeof(SQLWCHAR));
        wbuf_.resize(next_chunk(units, wbuf_.size()));
    }
    out = wide_to_utf8(wacc_.data(), wacc_.size());
    return SQL_SUCCESS;
}

}  // namespace platform::db
