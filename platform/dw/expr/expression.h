// platform/dw/expr/: the expression language. expression.h (this file) is
// the interface; expression_parser.cpp reads text into a tree,
// expression.cpp evaluates it, expression_functions.cpp and
// expression_text.cpp hold the built-in functions, expression_cache.h shares
// parsed trees across the process. Uses format/ for string(x, format).
//
// The DataWindow expression language: the one evaluator behind computed
// fields, property expressions, validation rules, link arguments, sort,
// filter and find. Names and functions are matched without regard to case.
// Truth values are the numbers 1 and 0; null propagates through arithmetic
// and comparison, and if() with a null condition takes the else branch;
// "false and null" is false and "true or null" is true. Texts compare with
// case; a text compared with a number or date is converted first (an error
// when it does not convert). isnull/isdate/isnumber/istime answer 0 or 1 even
// for null; the other built-ins give null for a null argument. today() is a
// date, now() a time. len/left/right/mid/pos count UTF-8 characters;
// upper/lower change ASCII letters only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace platform::db { class Transaction; }

namespace platform::dw {

// What an expression can see while it is evaluated for one row.
class EvalContext {
public:
    virtual ~EvalContext() = default;
    // A column, computed field or retrieval argument of the current row;
    // nullopt when no such name exists. name is lower case.
    virtual std::optional<Value> lookup(std::string_view name) = 0;
    // Functions that depend on the DataStore (isrownew, rowcount, page,
    // pagecount, getrow, currentrow, describe, gettext); name is lower case.
    // nullopt when the context does not provide that function.
    virtual std::optional<Value> call(std::string_view name, std::span<const Value> args) {
        (void)name; (void)args;
        return std::nullopt;
    }
    // The transaction of the DataStore, for host functions that read the
    // database; may be null.
    virtual db::Transaction* transaction() { return nullptr; }
};

struct ExprNode;

class Expression {
public:
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Parses text; nullopt with a readable error (position included) on bad
    // input. Never throws, never hangs; nesting (200 levels), tree height and
    // length (100,000 bytes) are bounded. Function names are resolved here;
    // names that are not built-ins are looked up at evaluation.
    [[nodiscard]] static std::optional<Expression> parse(std::string_view text, std::string& error);

    // Evaluates against ctx. Returns false, with error set, when a name or
    // function is unknown or arguments do not fit; the value is then null.
    [[nodiscard]] bool eval(EvalContext& ctx, Value& out, std::string* error = nullptr) const;

    const std::string& text() const { return text_; }

private:
    Expression() = default;
    std::string text_;
    std::unique_ptr<ExprNode> root_;
};

// Global functions supplied by the host (f_getdateformat, of_profilestring).
// Registered per library at start-up; names are case-insensitive. Asked
// after EvalContext::call; an exception thrown by fn becomes an evaluation
// error. Safe to call while other threads evaluate.
using HostFunction = std::function<Value(EvalContext&, std::span<const Value>)>;
void register_host_function(std::string_view name, HostFunction fn);

// Truth of a value as if() reads it: non-zero numbers, and texts that read
// "true" or "yes" (any case) or a non-zero number, are true; null is false.
bool truthy(const Value& v);

}  // namespace platform::dw
