// The parsed form of an expression, shared by the parser, the evaluator and
// the built-in functions. Not part of the public interface.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/expr/expression.h"

namespace platform::dw {

enum class Op : std::uint8_t {
    Literal, Name, Neg, Not, Add, Sub, Mul, Div, Pow,
    Eq, Ne, Lt, Gt, Le, Ge, And, Or, Between, NotBetween, Call,
};

// Built-in functions, resolved when the expression is parsed. External means
// "ask the context, then the host registry" at evaluation time.
enum class Fn : std::uint8_t {
    External, If, IsNull, Not, String, Number, Integer, Int, Long, Real, Dec, Abs,
    Round, Truncate, Mod, Min, Max, Len, Left, Right, Mid, Pos, Trim, LeftTrim,
    RightTrim, Upper, Lower, Fill, Space, Replace, IsDate, IsNumber, IsTime, Date,
    DateTime, Time, Today, Now, Year, Month, Day, Hour, Minute, Second, DaysAfter,
    RelativeDate, Rgb, Bitmap, Char, Asc, Match,
};

struct ExprNode {
    Op op = Op::Literal;
    Fn fn = Fn::External;
    Value literal;     // Literal
    std::string name;  // Name and Call, lower case
    int height = 1;    // longest path to a leaf, bounded by kMaxTreeHeight
    std::vector<std::unique_ptr<ExprNode>> kids;
};

// Limits that keep hostile input from exhausting the stack or memory.
inline constexpr std::size_t kMaxExpressionLength = 100000;
inline constexpr int kMaxNesting = 200;
inline constexpr int kMaxTreeHeight = 400;
// Longest text an expression may build, by "+" or by fill(), space() and
// replace(); far above any column (char(32000)).
inline constexpr std::size_t kMaxTextBytes = 16u << 20;

// Parses text into a tree; nullptr with error set on bad input.
[[nodiscard]] std::unique_ptr<ExprNode> parse_expression(std::string_view text, std::string& error);

// Looks up a built-in by lower-case name; also reports its argument range.
[[nodiscard]] bool find_builtin(std::string_view lower_name, Fn& fn, int& min_args, int& max_args);

// Applies a built-in (not If) to evaluated arguments. False with error set
// when the arguments do not fit; out is then null.
[[nodiscard]] bool call_builtin(Fn fn, std::span<const Value> args, Value& out, std::string& error);

// Calls a host function registered under lower_name; false when none is.
[[nodiscard]] bool call_host_function(std::string_view lower_name, EvalContext& ctx,
                        std::span<const Value> args, Value& out, std::string& error);

// Applies a text built-in (len, left, mid, pos, trim, fill, match ...);
// false with error set when the arguments do not fit.
[[nodiscard]] bool call_text_builtin(Fn fn, std::span<const Value> args, Value& out, std::string& error);

// Orders two non-null values (-1, 0, 1); false when they cannot be
// compared. A text compared with a number or date is converted first.
[[nodiscard]] bool compare_values(const Value& a, const Value& b, int& cmp);

}  // namespace platform::dw
