// Retrieval arguments: positional values matched to a definition's declared
// arguments, converted to the declared types and named for binding.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/definition/definition.h"
#include "platform/value.h"

namespace platform::dw {

struct BoundArguments {
    std::vector<db::Param> params;                     // one per declared argument, then extras
    std::vector<std::pair<std::string, Value>> named;  // declared name -> value (lists: null)
};

// Names each positional value after its declared argument and converts it to
// the declared type (text is parsed; empty text is null). Missing values are
// null; a single value for a list argument becomes a list of one. Values
// beyond the declared ones are ignored unless named: those bind their own
// ":name" markers. False, with error naming the argument, when a value does
// not fit.
[[nodiscard]] bool bind_arguments(std::span<const ArgumentDef> declared, std::span<const db::Param> args,
                    BoundArguments& out, std::string& error);

}  // namespace platform::dw
