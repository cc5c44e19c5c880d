// Built-in functions of the expression language: normal, null and odd
// inputs for each.
#include "platform/dw/expr/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression_test_util.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Time;
using platform::Value;
using platform::dw::EvalContext;
using platform::dw::Expression;

// Test context that answers five fixed names and returns std::nullopt for any other, so "n" is a
// known name holding a null Value, which is not the same as an unknown name.
class NullRow : public EvalContext {
public:
    std::optional<Value> lookup(std::string_view name) override {
        if (name == "n") return Value();
        if (name == "dt") return Value(DateTime{{2006, 8, 23}, {14, 5, 9, 0}});
        if (name == "d") return Value(Date{2006, 8, 23});
        if (name == "t") return Value(Time{14, 5, 9, 0});
        // Eleven characters, two of them non-ASCII, so the text tests below can tell character
        // counts from byte counts.
        if (name == "s") return Value("héllo wörld");
        return std::nullopt;
    }
};

// Fixes NullRow as the context type for the shared case-table helper, so every case in this file
// sees only the five names above.
void check_table(const std::vector<hdtest::ExprCase>& cases) { hdtest::check_table<NullRow>(cases); }

// A null argument, including a null format, gives null. Formats use 0, # and comma placeholders:
// '###,###' on 1234567 gives "1,234,567". int floors (-7.1 gives -8) while integer cuts toward
// zero (-7.9 gives -7). int(9000 / 3600) is int(2.5) = 2, so integer division yields a real.
TEST(ExpressionFunctions, Conversions) {
    check_table({
        {"string(12)", Value("12")},
        {"string(0.5)", Value("0.5")},
        {"string('x')", Value("x")},
        {"string(d)", Value("2006-08-23")},
        {"string(dt)", Value("2006-08-23 14:05:09")},
        {"string(n)", Value()},
        {"string(5, '00')", Value("05")},
        {"string(1234567, '###,###')", Value("1,234,567")},
        {"string(dt, 'dd/mm/yyyy' + ' hh:mm')", Value("23/08/2006 14:05")},
        {"string(5, n)", Value()},
        {"number('12.5')", Value(12.5)},
        {"number('abc')", Value()},
        {"number(n)", Value()},
        {"integer('17')", Value(17)},
        {"integer(7.9)", Value(7)},
        {"integer(-7.9)", Value(-7)},
        {"integer('abc')", Value()},
        {"integer('')", Value()},
        {"integer(n)", Value()},
        {"int(7.9)", Value(7)},
        {"int(-7.1)", Value(-8)},
        {"int(9000 / 3600)", Value(2)},
        {"long('123')", Value(123)},
        {"real('1.5')", Value(1.5)},
        {"dec('2.25')", Value(2.25)},
    });
}

TEST(ExpressionFunctions, Numbers) {
    check_table({
        {"abs(-3)", Value(3)},
        {"abs(n)", Value()},
        {"round(2.675, 2)", Value(2.68)},
        {"round(2.5, 0)", Value(3)},
        {"round(-2.5, 0)", Value(-3)},
        {"round(1234.5, -2)", Value(1200)},
        {"round(1.005, 2)", Value(1.01)},
        {"round(7.5)", Value(8)},
        {"round(n, 2)", Value()},
        {"truncate(2.679, 2)", Value(2.67)},
        {"truncate(-2.679, 1)", Value(-2.6)},
        {"mod(7, 3)", Value(1)},
        {"mod(-7, 3)", Value(-1)},
        {"mod(7.5, 2)", Value(1.5)},
        {"mod(n, 3)", Value()},
        {"min(3, 1, 2)", Value(1)},
        {"max(3, 1, 2)", Value(3)},
        {"max('a', 'b')", Value("b")},
        {"min(3, n)", Value()},
        {"rgb(255, 255, 255)", Value(16777215)},
        {"rgb(1, 2, 3)", Value(1 + 2 * 256 + 3 * 65536)},
        {"rgb(n, 0, 0)", Value()},
    });
}

// Positions are 1-based characters: in s, 'é' is 2, 'o' is 5, 'w' is 7, 'ö' is 8 and the last 'l'
// is 10. pos gives 0 when the text is not found, when the search text is empty or when the start
// is past the end. upper leaves 'é' alone. replace starting past the end appends. char and asc map
// code 233 to and from 'é'. fill repeats its text cut to length, so 'ab' at 5 gives "ababa".
TEST(ExpressionFunctions, TextCountsCharactersNotBytes) {
    check_table({
        {"len('abc')", Value(3)},
        {"len(s)", Value(11)},
        {"len('')", Value(0)},
        {"len(n)", Value()},
        {"left(s, 2)", Value("hé")},
        {"left('abc', 0)", Value("")},
        {"left('abc', 10)", Value("abc")},
        {"left('abc', -1)", Value("")},
        {"right(s, 5)", Value("wörld")},
        {"right('abc', 10)", Value("abc")},
        {"mid(s, 2, 4)", Value("éllo")},
        {"mid(s, 7)", Value("wörld")},
        {"mid('abc', 4)", Value("")},
        {"mid('abc', 0)", Value("")},
        {"mid('abc', 2, 0)", Value("")},
        {"mid(n, 1)", Value()},
        {"pos(s, 'wö')", Value(7)},
        {"pos(s, 'l', 5)", Value(10)},
        {"pos(s, 'o', 6)", Value(0)},  // 'ö' is not 'o'
        {"pos('abc', 'x')", Value(0)},
        {"pos('abc', '')", Value(0)},
        {"pos('abc', 'a', 99)", Value(0)},
        {"pos(n, 'a')", Value()},
        {"trim('  a b  ')", Value("a b")},
        {"lefttrim('  a ')", Value("a ")},
        {"righttrim('  a ')", Value("  a")},
        {"trim(n)", Value()},
        {"upper('abc1é')", Value("ABC1é")},
        {"lower('STANDARD')", Value("standard")},
        {"fill('ab', 5)", Value("ababa")},
        {"fill('é', 2)", Value("éé")},
        {"fill('', 3)", Value("")},
        {"space(3)", Value("   ")},
        {"space(0)", Value("")},
        {"replace('abcdef', 2, 3, 'XY')", Value("aXYef")},
        {"replace(s, 2, 1, 'e')", Value("hello wörld")},
        {"replace('abc', 9, 1, 'Z')", Value("abcZ")},
        {"char(65)", Value("A")},
        {"char(233)", Value("é")},
        {"asc('A')", Value(65)},
        {"asc('é')", Value(233)},
        {"asc('')", Value(0)},
        {"bitmap('status.gif')", Value("status.gif")},
        {"lower(n)", Value()},
    });
}

// The blank at or after 25 is at exactly 25, just after "two". left(..., 24) keeps "The printer on
// floor two", and ' ...' is then appended.
TEST(ExpressionFunctions, CommentCutIdiom) {
    // The cut of long comments: 30 characters, a blank at or after 25, " ...".
    check_table({
        {"if(len('short') > 30, 'x', 'short')", Value("short")},
        {"left('The printer on floor two is out of paper again', "
         "pos('The printer on floor two is out of paper again', ' ', 25) - 1) + ' ...'",
         Value("The printer on floor two ...")},
    });
}

// A pattern without ^ or $ may match anywhere. '.' takes a whole character, so it matches 'ö'. The
// C++ "\\d" reaches the expression as \d.
TEST(ExpressionFunctions, Match) {
    check_table({
        {"match('abc123', '^[a-z]+[0-9]+$')", Value(1)},
        {"match('abc', '^[0-9]')", Value(0)},
        {"match('x-1', '-')", Value(1)},
        {"match('abc', 'b')", Value(1)},
        {"match('abc', '^b')", Value(0)},
        {"match('abc', 'c$')", Value(1)},
        {"match('ab', '^a.?b$')", Value(1)},
        {"match('aXb', '^a.?b$')", Value(1)},
        {"match('aXXb', '^a.?b$')", Value(0)},
        {"match('a1', '\\d')", Value(1)},
        {"match('abc', '[^abc]')", Value(0)},
        {"match('', '^$')", Value(1)},
        {"match('aaa', '^a+$')", Value(1)},
        {"match('', '^a+$')", Value(0)},
        {"match('wörld', '^w.rld$')", Value(1)},
        {"match(n, 'a')", Value()},
    });
    // A pattern that backtracking engines take exponential time on.
    std::string hostile = "match('" + std::string(5000, 'a') + "', '^(a*)*a*a*a*a*a*a*a*a*b$')";
    // The input has no 'b', so the answer must be 0. The case passes only if match returns on this
    // nested-star pattern over 5000 characters.
    check_table({{hostile.c_str(), Value(0)}});
}

// Unlike most functions, these give 0 rather than null for null input. isnull('') is 0, so empty
// text is not null. isdate reads day-first text and checks the calendar, so 31/02 fails.
TEST(ExpressionFunctions, Predicates) {
    check_table({
        {"isnull(n)", Value(1)},
        {"isnull('')", Value(0)},
        {"isdate('23/08/2006')", Value(1)},
        {"isdate('31/02/2006')", Value(0)},
        {"isdate(d)", Value(1)},
        {"isdate(5)", Value(0)},
        {"isdate(n)", Value(0)},
        {"isnumber('1.5')", Value(1)},
        {"isnumber('1.5x')", Value(0)},
        {"isnumber(3)", Value(1)},
        {"isnumber(n)", Value(0)},
        {"istime('14:05')", Value(1)},
        {"istime('25:00')", Value(0)},
        {"istime(t)", Value(1)},
        {"istime(n)", Value(0)},
    });
}

// 2006 has no February 29 but 2004 does. daysafter is the second date minus the first: 8 days left
// in August plus 1 gives 9. Across the 2004 leap day it gives 2. Text without seconds gets second
// 0. relativedate takes a datetime but returns a date, and gives null past 9999-12-31.
TEST(ExpressionFunctions, DatesAndTimes) {
    check_table({
        {"date('2006-08-23')", Value(Date{2006, 8, 23})},
        {"date('August 23, 2006')", Value(Date{2006, 8, 23})},
        {"date(dt)", Value(Date{2006, 8, 23})},
        {"date(2006, 2, 29)", Value()},
        {"date(2004, 2, 29)", Value(Date{2004, 2, 29})},
        {"date('nonsense')", Value()},
        {"date(n)", Value()},
        {"datetime(d)", Value(DateTime{{2006, 8, 23}, {}})},
        {"datetime(d, t)", Value(DateTime{{2006, 8, 23}, {14, 5, 9, 0}})},
        {"datetime('23/08/2006 14:05')", Value(DateTime{{2006, 8, 23}, {14, 5, 0, 0}})},
        {"datetime(d, n)", Value()},
        {"time('14:05:09')", Value(Time{14, 5, 9, 0})},
        {"time(dt)", Value(Time{14, 5, 9, 0})},
        {"time(23, 59, 0)", Value(Time{23, 59, 0, 0})},
        {"time(24, 0, 0)", Value()},
        {"year(dt)", Value(2006)},
        {"month(d)", Value(8)},
        {"day('2006-08-23')", Value(23)},
        {"hour(dt)", Value(14)},
        {"minute(t)", Value(5)},
        {"second('10:11:12')", Value(12)},
        {"year(n)", Value()},
        {"year('garbage')", Value()},
        {"daysafter(date('2006-08-23'), date('2006-09-01'))", Value(9)},
        {"daysafter(date('2006-09-01'), date('2006-08-23'))", Value(-9)},
        {"daysafter(date('2004-02-28'), date('2004-03-01'))", Value(2)},
        {"relativedate(date('2006-12-31'), 1)", Value(Date{2007, 1, 1})},
        {"relativedate(date('2004-03-01'), -1)", Value(Date{2004, 2, 29})},
        {"relativedate(dt, 2)", Value(Date{2006, 8, 25})},
        {"relativedate(date('9999-12-31'), 1)", Value()},
        {"relativedate(n, 1)", Value()},
        {"daysafter(n, d)", Value()},
    });
}

// Uses the real clock. now() yields a Time, not a DateTime. today_local() is read after the eval,
// so today <= it still holds across midnight; that is why only an upper bound is checked.
TEST(ExpressionFunctions, ClockFunctionsAgreeWithTheServerClock) {
    std::string error;
    NullRow row;
    Value today, now;
    ASSERT_TRUE(Expression::parse("today()", error)->eval(row, today));
    ASSERT_TRUE(Expression::parse("now()", error)->eval(row, now));
    ASSERT_EQ(today.kind(), platform::Kind::Date);
    ASSERT_EQ(now.kind(), platform::Kind::Time);
    EXPECT_LE(today.date(), platform::today_local());
    EXPECT_TRUE(platform::valid_time(now.time()));
}

}  // namespace
