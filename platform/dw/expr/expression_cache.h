// Parsed expressions shared by every DataStore of the process. Parsing is a
// pure function of the text and a parsed expression is never changed, so
// the pages' DataStores, which are made anew for each request, reuse the
// trees instead of parsing the same property expressions again.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/dw/expr/expression.h"

namespace platform::dw {

// The parsed form of text, or nullptr with error set when it does not parse.
// Thread-safe; a handed-out expression stays valid while it is held, also
// after the cache starts over.
[[nodiscard]] std::shared_ptr<const Expression> shared_expression(std::string_view text, std::string& error);

}  // namespace platform::dw
