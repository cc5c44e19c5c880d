// The statement capture's records read back as written: the page benchmark
// replays them, so a value that comes back changed replays another page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/statement_capture.h"

namespace db = platform::db;
using platform::Value;

// Each parameter kind is written once, alongside text holding tab, newline, carriage return, bar,
// backslash and equals, so any of them that reads back changed fails.
TEST(StatementCapture, RecordsReadBackAsWritten) {
    const std::vector<db::Param> params = {
        db::Param("text", Value("tab\there, line\nend\r, bar | back\\slash =x")),
        db::Param("empty", Value("")),
        db::Param("none", Value()),
        db::Param("number", Value(-12.25)),
        db::Param("key", Value(2000000001)),
        db::Param("day", Value(platform::Date{2026, 2, 28})),
        db::Param("stamp", Value(platform::DateTime{{2026, 12, 14}, {23, 59, 58}})),
        db::Param("time", Value(platform::Time{7, 5, 0})),
        db::Param::of_list("codes", {Value("a|b"), Value(), Value(3), Value("")}),
        db::Param::of_list("nothing", {}),
        db::Param(Value("unnamed")),
    };
    // The statement text itself carries a newline, a tab, a backslash and a bar, so it must come
    // back intact just as the values do.
    const std::string sql = "SELECT A FROM T WHERE B = :text\n\tAND C IN (:codes) -- \\ |";
    std::string file = db::capture_line(db::CaptureKind::read, sql, params);
    // A line that is not a record sits between records; read_captured skips it, which is why
    // exactly three records come back.
    file += "garbage line\n";
    file += db::capture_line(db::CaptureKind::immediate, "COMMIT", {});
    file += db::capture_line(db::CaptureKind::execute, "DELETE FROM T", {});

    const auto got = db::read_captured(file);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, db::CaptureKind::read);
    EXPECT_EQ(got[0].sql, sql);
    ASSERT_EQ(got[0].params.size(), params.size());
    // Name, list flag, scalar and list are compared one by one, so an empty string read back as
    // null, or an empty list lost, fails here.
    for (size_t i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(params[i].name);
        EXPECT_EQ(got[0].params[i].name, params[i].name);
        EXPECT_EQ(got[0].params[i].is_list, params[i].is_list);
        EXPECT_EQ(got[0].params[i].value, params[i].value);
        EXPECT_EQ(got[0].params[i].list, params[i].list);
    }
    EXPECT_EQ(got[1].kind, db::CaptureKind::immediate);
    EXPECT_EQ(got[1].sql, "COMMIT");
    EXPECT_EQ(got[2].kind, db::CaptureKind::execute);
    // A record written with no parameters reads back with none.
    EXPECT_TRUE(got[2].params.empty());
}
