// The Modify text of the property language, split into items before any of
// them is applied. Kept apart from the DataStore so that it can be tested and
// fuzzed on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::dw {

struct ModifyItem {
    enum class Kind { Assign, Destroy };
    Kind kind = Kind::Assign;
    std::string name;   // the property path, or the object a DESTROY names
    std::string value;  // Assign: the value with quotes and "~" escapes resolved
    int line = 1;       // where the item starts (1-based, bytes within a line)
    int column = 1;
};

struct ModifyScript {
    std::vector<ModifyItem> items;  // every item before the first syntax error
    std::string error;              // "" when the whole text parsed
};

// Splits text into items: `name = value` (value single-quoted, double-quoted
// or bare) and `DESTROY [COLUMN] name`, separated by blanks, TABs or line
// breaks. Inside a value "~" escapes the next character ("~t", "~n", "~r"
// give TAB, LF, CR). Stops at the first syntax error and keeps the items
// before it, so that a caller applies those and then reports the error.
ModifyScript parse_modify(std::string_view text);

// text as it must stand between apostrophes in a Modify value: "~" and "'"
// get a "~" in front, so a value from outside cannot end the item early.
inline std::string modify_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '~' || c == '\'') out += '~';
        out += c;
    }
    return out;
}

// The error text of an item: "Line <l> Column <c>: <message>".
std::string modify_error(int line, int column, std::string_view message);

}  // namespace platform::dw
