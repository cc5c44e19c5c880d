/*
 * Drives the expression parser and evaluator against FakeRow, which serves named values through
 * lookup and context functions through call, recording every name that call receives.
 * Expression::parse returns an optional Expression and fills an error string. eval writes into an
 * output Value and returns false on failure, leaving that output null and describing the fault.
 * The tests cover literal syntax, precedence, three-valued null logic, parse and evaluation error
 * texts, size and nesting limits, host functions registered by name, short-circuiting, and reuse
 * of one parsed Expression over changing rows.
 */
#include "platform/dw/expr/expression.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "expression_test_util.h"

namespace {

using platform::Date;
using platform::DateTime;
using platform::Value;
using platform::dw::EvalContext;
using platform::dw::Expression;

// A row with columns and retrieval arguments, plus two context functions.
class FakeRow : public EvalContext {
public:
    // Keys are lower case and lookup does an exact find. "CALL_NO" still yields 42, so the
    // evaluator lowers names before lookup. "nothing" (null) and "empty_text" ("") keep null and
    // empty apart.
    std::map<std::string, Value> names{
        {"call_no", Value(42)},
        {"cust_name", Value("Acme Ltd")},
        {"empty_text", Value("")},
        {"nothing", Value()},
        {"price", Value(12.5)},
        {"date_logged", Value(DateTime{{2006, 8, 23}, {14, 5, 9, 0}})},
        {"due", Value(Date{2006, 9, 1})},
        {"alcallno", Value(7)},
        {"system_durationformat", Value("standard")},
        {"comments", Value("héllo wörld")},
    };
    // Read by isrownew at each call, so flipping it between evals changes the result without
    // reparsing.
    bool row_new = false;
    // Logs each name passed to call, answered or not, so tests can check the case the evaluator
    // uses.
    std::vector<std::string> calls;

    std::optional<Value> lookup(std::string_view name) override {
        auto it = names.find(std::string(name));
        if (it == names.end()) return std::nullopt;
        return it->second;
    }
    // std::nullopt means this context does not know the function. describe is answered only with
    // exactly one argument.
    std::optional<Value> call(std::string_view name, std::span<const Value> args) override {
        calls.emplace_back(name);
        if (name == "isrownew") return Value(row_new ? 1 : 0);
        if (name == "rowcount") return Value(3);
        if (name == "gettext") return Value("17");
        if (name == "describe" && args.size() == 1) return Value("desc:" + args[0].to_text());
        return std::nullopt;
    }
};

using hdtest::eval_ok;

void check_table(const std::vector<hdtest::ExprCase>& cases) { hdtest::check_table<FakeRow>(cases); }

// Inside text, a doubled quote of the enclosing kind gives one quote. A tilde escapes the next
// character: ~" and ~' give quotes, ~~ gives a tilde, and ~t, ~n, ~r give tab, newline and return.
TEST(ExpressionSyntax, LiteralsAndEscapes) {
    check_table({
        {"12", Value(12)},
        {"-3.5", Value(-3.5)},
        {".5", Value(0.5)},
        {"1e3", Value(1000)},
        {"'abc'", Value("abc")},
        {"\"abc\"", Value("abc")},
        {"'it''s'", Value("it's")},
        {"\"say \"\"hi\"\"\"", Value("say \"hi\"")},
        {"\"~\"\"", Value("\"")},
        {"'~''", Value("'")},
        {"'~~'", Value("~")},
        {"'a~tb~nc~rd'", Value("a\tb\nc\rd")},
        {"''", Value("")},
    });
}

// -2 ^ 2 = 4 shows unary minus binds tighter than ^, and ^ binds tighter than *. Subtraction and
// division group from the left: 10-4-3 = 3. and binds tighter than or, so 1=1 or (1=1 and 1=2) is
// 1. between takes its own 'and' before logical and, and arithmetic is done before between.
TEST(ExpressionSyntax, PrecedenceAndAssociativity) {
    check_table({
        {"1 + 2 * 3", Value(7)},
        {"(1 + 2) * 3", Value(9)},
        {"10 - 4 - 3", Value(3)},
        {"12 / 4 / 3", Value(1)},
        {"2 ^ 3 * 2", Value(16)},
        {"2 * 3 ^ 2", Value(18)},
        {"-2 ^ 2", Value(4)},
        {"2 ^ -1", Value(0.5)},
        {"- -3", Value(3)},
        {"1 + 2 = 3", Value(1)},
        {"1 = 1 and 2 = 3", Value(0)},
        {"1 = 2 or 2 = 2", Value(1)},
        {"not 1 = 2", Value(1)},
        {"not 1 = 1 or 1 = 1", Value(1)},
        {"1 = 1 or 1 = 1 and 1 = 2", Value(1)},
        {"(1 = 1 or 1 = 1) and 1 = 2", Value(0)},
        {"5 between 1 and 10", Value(1)},
        {"5 between 6 and 10 or 1 = 1", Value(1)},
        {"11 not between 1 and 10", Value(1)},
        {"5 between 1 and 10 and 2 = 2", Value(1)},
        {"1 + 1 between 2 and 2", Value(1)},
    });
}

// Text that is numeric compares as a number with a number. Texts compare case-sensitively. A date
// compares with a datetime and with date text.
TEST(ExpressionSyntax, OperatorsAndComparisons) {
    check_table({
        {"'ab' + 'cd'", Value("abcd")},
        {"3 <> 4", Value(1)},
        {"3 != 3", Value(0)},
        {"3 < 4", Value(1)},
        {"4 <= 4", Value(1)},
        {"5 > 4", Value(1)},
        {"4 >= 5", Value(0)},
        {"'abc' = 'abc'", Value(1)},
        {"'Standard' = 'standard'", Value(0)},  // texts compare with case
        {"'a' < 'b'", Value(1)},
        {"'10' = 10", Value(1)},                 // numeric text meets a number
        {"due > date_logged", Value(1)},
        {"due = '2006-09-01'", Value(1)},
        {"7 / 2", Value(3.5)},
    });
}

// Column names, keywords and built-in function names all ignore case.
TEST(ExpressionSyntax, NamesAreCaseInsensitive) {
    check_table({
        {"CALL_NO", Value(42)},
        {"Call_No + 1", Value(43)},
        {"alCallno", Value(7)},
        {"IF(1=1, 'y', 'n')", Value("y")},
        {"IsNull(nothing)", Value(1)},
        {"isnull(call_no)", Value(0)},
        {"ISNULL(nothing)", Value(1)},
        {"NOT(1 = 2)", Value(1)},
        {"1 = 1 AND 2 = 2", Value(1)},
        {"5 BETWEEN 1 AND 9", Value(1)},
        {"system_durationformat = \"standard\"", Value(1)},
    });
}

// Null spreads through arithmetic, comparison and not. if treats a null condition as false. and/or
// use three-valued logic: false and null is 0, true or null is 1, and every other mix with null is
// null.
TEST(ExpressionNulls, PropagateExceptWhereDecided) {
    check_table({
        {"nothing + 1", Value()},
        {"nothing * 2", Value()},
        {"-nothing", Value()},
        {"nothing = nothing", Value()},
        {"nothing <> 1", Value()},
        {"nothing + 'a'", Value()},
        {"nothing between 1 and 2", Value()},
        {"not nothing", Value()},
        {"if(nothing, 'then', 'else')", Value("else")},
        {"if(nothing = 1, 'then', 'else')", Value("else")},
        {"1 = 2 and nothing = 1", Value(0)},
        {"nothing = 1 and 1 = 2", Value(0)},
        {"1 = 1 and nothing = 1", Value()},
        {"1 = 1 or nothing = 1", Value(1)},
        {"nothing = 1 or 1 = 1", Value(1)},
        {"1 = 2 or nothing = 1", Value()},
    });
}

// Each text must fail to parse with the fragment in the message. Positions count characters from
// 1: the second '=' in "1 = = 2" is the fifth. "12abc" is one bad number, not a number followed by
// a name. Built-in argument counts are checked while parsing.
TEST(ExpressionErrors, ParseErrorsAreReadable) {
    struct Bad {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"", "empty"},
        {"   ", "empty"},
        {"1 +", "unexpected end"},
        {"(1 + 2", "expected ')'"},
        {"1 2", "unexpected number"},
        {"'abc", "unterminated text"},
        {"\"abc'", "unterminated text"},
        {"f(1,", "unexpected end"},
        {"f(1 2)", "expected ',' or ')'"},
        {"1 ? 2", "unexpected character '?'"},
        {"a between 1", "expected 'and'"},
        {"a not 3", "expected 'between'"},
        {"and", "unexpected 'and'"},
        {"12abc", "bad number"},
        {"left('a')", "wrong number of arguments for left()"},
        {"if(1, 2)", "wrong number of arguments for if()"},
        {"today(1)", "wrong number of arguments"},
        {"1 = = 2", "position 5"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Expression::parse(c.text, error).has_value()) << c.text;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << " -> " << error;
    }
}

// Each text must parse, so unknown names, unknown functions and type faults surface only in eval.
// The message gives the function name in lower case.
TEST(ExpressionErrors, EvaluationErrorsGiveNullAndName) {
    struct Bad {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"product_description", "unknown name 'product_description'"},
        {"if(enable = 1, 1, 0)", "unknown name 'enable'"},
        {"NoSuchFunction(1)", "unknown function 'nosuchfunction'"},
        {"'a' + 1", "cannot apply arithmetic"},
        {"cust_name * 2", "cannot apply arithmetic"},
        {"1 / 0", "division by zero"},
        {"-'a'", "cannot negate"},
        {"'abc' > 1", "cannot compare"},
        {"due = 5", "cannot compare"},
        {"10 ^ 400", "overflow"},
        {"mod(5, 0)", "division by zero"},
        {"char(-1)", "not a character code"},
        {"left('abc', 'x')", "expected a number"},
        {"year(5)", "expected a date"},
        {"match('a', '[a')", "unterminated"},
        {"fill('a', 99999999)", "too long"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto e = Expression::parse(c.text, error);
        ASSERT_TRUE(e.has_value()) << c.text << ": " << error;
        FakeRow row;
        // Starts non-null, so the null check proves a failed eval overwrites the output.
        Value out("stale");
        EXPECT_FALSE(e->eval(row, out, &error)) << c.text;
        EXPECT_TRUE(out.is_null()) << c.text;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << " -> " << error;
    }
}

// Deep parentheses, a 3000-term left-grouped sum and a 200000-character input must be refused with
// the named messages. Long chains of unary minus or not only need to fail. The 150-level case
// shows the depth limit lies above ordinary use.
TEST(ExpressionErrors, HostileInputIsBounded) {
    std::string error;
    EXPECT_FALSE(Expression::parse(std::string(5000, '('), error).has_value());
    EXPECT_NE(error.find("nested too deeply"), std::string::npos);
    EXPECT_FALSE(Expression::parse(std::string(5000, '-') + "1", error).has_value());
    std::string nots;
    for (int i = 0; i < 3000; ++i) nots += "not ";
    EXPECT_FALSE(Expression::parse(nots + "1", error).has_value());
    std::string sum = "1";
    for (int i = 0; i < 3000; ++i) sum += "+1";
    EXPECT_FALSE(Expression::parse(sum, error).has_value());
    EXPECT_NE(error.find("nested too deeply"), std::string::npos);
    EXPECT_FALSE(Expression::parse(std::string(200000, '1'), error).has_value());
    EXPECT_NE(error.find("too long"), std::string::npos);

    // Realistic sizes still parse: twenty fields added up, 150 levels of parentheses.
    std::string fields = "choose_field_1";
    for (int i = 2; i <= 20; ++i) fields += " + choose_field_" + std::to_string(i);
    EXPECT_TRUE(Expression::parse(fields, error).has_value()) << error;
    EXPECT_TRUE(Expression::parse(std::string(150, '(') + "1" + std::string(150, ')'), error).has_value())
        << error;
}

// Host functions are found by name regardless of case: F_GetDateFormat answers f_getdateformat().
// They receive the context, so of_profilestring reads call_no (42) through lookup.
TEST(ExpressionContext, ContextAndHostFunctions) {
    platform::dw::register_host_function("F_GetDateFormat", [](EvalContext&, std::span<const Value>) {
        return Value("dd/mm/yyyy");
    });
    platform::dw::register_host_function("of_profilestring", [](EvalContext& ctx, std::span<const Value> args) {
        auto row = ctx.lookup("call_no");
        return Value(args[0].to_text() + "/" + args[1].to_text() + "/" + args[2].to_text() + "/" +
                     (row ? row->to_text() : "?"));
    });
    FakeRow row;
    EXPECT_EQ(eval_ok("if(IsRowNew(),0,1)", row), Value(1));
    row.row_new = true;
    EXPECT_EQ(eval_ok("if(isRowNew(),0,1)", row), Value(0));
    // Context functions are called with the lowered name, as the calls log shows.
    EXPECT_EQ(row.calls.back(), "isrownew");  // context functions see lower case
    EXPECT_EQ(eval_ok("if(rowcount()>0,1,0)", row), Value(1));
    EXPECT_EQ(eval_ok("integer(gettext()) between 0 and 99", row), Value(1));
    EXPECT_EQ(eval_ok("describe('DataWindow.HTMLGen.Browser')", row), Value("desc:DataWindow.HTMLGen.Browser"));
    EXPECT_EQ(eval_ok("f_getdateformat()", row), Value("dd/mm/yyyy"));
    // A host function's result works as an argument: due, 2006-09-01, formatted dd/mm/yyyy gives
    // "01/09/2006".
    EXPECT_EQ(eval_ok("string(due, f_getdateformat())", row), Value("01/09/2006"));
    EXPECT_EQ(eval_ok("of_ProfileString('labels', 'x', 'def')", row), Value("labels/x/def/42"));

    // A host function that throws makes eval return false with the exception text in the error.
    platform::dw::register_host_function("f_throws", [](EvalContext&, std::span<const Value>) -> Value {
        throw std::runtime_error("boom");
    });
    std::string error;
    auto e = Expression::parse("f_throws()", error);
    ASSERT_TRUE(e);
    Value out;
    EXPECT_FALSE(e->eval(row, out, &error));
    EXPECT_NE(error.find("boom"), std::string::npos) << error;
}

// The branch not taken is never evaluated, so its unknown name raises no error.
TEST(ExpressionContext, ShortCircuitSkipsTheOtherSide) {
    FakeRow row;
    // The unknown name on the untaken side is never looked up.
    EXPECT_EQ(eval_ok("if(1 = 1, call_no, no_such_column)", row), Value(42));
    EXPECT_EQ(eval_ok("1 = 2 and no_such_column = 1", row), Value(0));
    EXPECT_EQ(eval_ok("1 = 1 or no_such_column = 1", row), Value(1));
}

// A parsed Expression can be moved and keeps its source text. Evaluating it again reads call_no
// afresh each time, giving 0, 2, 4.
TEST(ExpressionContext, ReusableAcrossRowsAndMovable) {
    std::string error;
    auto e = Expression::parse("call_no * 2", error);
    ASSERT_TRUE(e);
    Expression moved = std::move(*e);
    EXPECT_EQ(moved.text(), "call_no * 2");
    FakeRow row;
    for (int i = 0; i < 3; ++i) {
        row.names["call_no"] = Value(i);
        Value out;
        ASSERT_TRUE(moved.eval(row, out));
        EXPECT_EQ(out, Value(i * 2));
    }
}

// Nonzero numbers are true, and null and zero are false. Text is true for TRUE or Yes, or for a
// nonzero number even with blanks around it. Other text and dates are false.
TEST(ExpressionTruthy, Values) {
    using platform::dw::truthy;
    EXPECT_TRUE(truthy(Value(1)));
    EXPECT_TRUE(truthy(Value(-0.5)));
    EXPECT_FALSE(truthy(Value(0)));
    EXPECT_FALSE(truthy(Value()));
    EXPECT_TRUE(truthy(Value("TRUE")));
    EXPECT_TRUE(truthy(Value("Yes")));
    EXPECT_TRUE(truthy(Value("1")));
    EXPECT_TRUE(truthy(Value(" 2 ")));
    EXPECT_FALSE(truthy(Value("0")));
    EXPECT_FALSE(truthy(Value("false")));
    EXPECT_FALSE(truthy(Value("")));
    EXPECT_FALSE(truthy(Value("abc")));
    EXPECT_FALSE(truthy(Value(Date{2006, 1, 1})));
}

}  // namespace
