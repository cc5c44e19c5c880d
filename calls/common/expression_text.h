// Texts put into the pages' DataWindow expressions.
#pragma once

#include <string>
#include <string_view>

namespace calls {

// A text as it stands between double quotes in a DataWindow expression.
inline std::string expression_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '~' || c == '"') out += '~';
        out += c;
    }
    return out;
}

}  // namespace calls
