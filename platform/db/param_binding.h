// Binding values to the markers of a prepared statement (bind_markers of
// dialect.h lives here too). Private to the database layer.
#pragma once

#include <string>
#include <vector>

#include "platform/db/odbc_util.h"

namespace platform::db {

// The buffers of one execution's parameters; they must outlive SQLExecute.
class ParamBuffers {
public:
    // Binds values to h, one per marker in order. Returns the first failing
    // SQLBindParameter result, SQL_SUCCESS otherwise.
    SQLRETURN bind(SQLHSTMT h, const std::vector<const Value*>& values, Dialect d);

private:
    struct Slot {
        SQLLEN ind = 0;
        SQLBIGINT i = 0;
        double d = 0;
        SQL_DATE_STRUCT date{};
        SQL_TIMESTAMP_STRUCT ts{};
        SQL_TIME_STRUCT time{};
        std::string text;
        WString wtext;
    };
    SQLRETURN bind_text(SQLHSTMT h, SQLUSMALLINT n, Slot& s, std::string text, bool wide);

    std::vector<Slot> slots_;
};

}  // namespace platform::db
