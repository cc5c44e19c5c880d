// Shared helpers of the expression tests: evaluation that fails the test
// on a parse or evaluation error, and tables of expected results.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dw/expr/expression.h"
#include "value_print.h"

namespace hdtest {

// Parses and evaluates `text` against `row`; fails the test when either
// step fails (the result is then null).
inline platform::Value eval_ok(const std::string& text, platform::dw::EvalContext& row) {
    std::string error;
    auto e = platform::dw::Expression::parse(text, error);
    EXPECT_TRUE(e.has_value()) << text << ": " << error;
    if (!e) return platform::Value();
    platform::Value out;
    EXPECT_TRUE(e->eval(row, out, &error)) << text << ": " << error;
    return out;
}

// An expression and the value it should give.
struct ExprCase {
    const char* expr;
    platform::Value want;
};

// Evaluates each case against a fresh `Row` and compares the result.
template <class Row>
void check_table(const std::vector<ExprCase>& cases) {
    for (const auto& c : cases) {
        Row row;
        platform::Value got = eval_ok(c.expr, row);
        EXPECT_EQ(got, c.want) << c.expr << " gave '" << got.to_text() << "'";
    }
}

}  // namespace hdtest
