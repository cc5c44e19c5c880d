// Reading result rows into values. Private to the database layer.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/db/odbc_util.h"

namespace platform::db {

class RowReader {
public:
    // Describes the result columns of h; a column without a Want (or with
    // Auto) takes the type the driver describes. Returns the failing call's
    // result, SQL_SUCCESS otherwise.
    SQLRETURN describe(SQLHSTMT h, bool wide, Dialect d, std::span<const Want> wants);
    const std::vector<std::string>& names() const { return names_; }

    // Reads the fetched row into row (sized to the column count).
    SQLRETURN read(SQLHSTMT h, std::vector<Value>& row);

private:
    struct Column {
        SQLSMALLINT sql_type = SQL_VARCHAR;
        Want want = Want::String;
    };
    SQLRETURN read_column(SQLHSTMT h, SQLUSMALLINT n, const Column& c, Value& out);
    SQLRETURN read_text(SQLHSTMT h, SQLUSMALLINT n, std::string& out, bool& null);
    SQLRETURN read_narrow(SQLHSTMT h, SQLUSMALLINT n, std::string& out, bool& null);
    SQLRETURN read_wide(SQLHSTMT h, SQLUSMALLINT n, std::string& out, bool& null);
    SQLRETURN read_timestamp(SQLHSTMT h, SQLUSMALLINT n, const Column& c, Value& out);

    bool wide_ = false;
    Dialect dialect_ = Dialect::Unknown;
    std::vector<Column> columns_;
    std::vector<std::string> names_;
    std::vector<char> buf_;
    std::vector<SQLWCHAR> wbuf_;
    WString wacc_;
    std::string text_;
};

}  // namespace platform::db
