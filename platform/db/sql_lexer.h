// Splitting SQL text into tokens that keep their exact text, so that the
// dialect layer can rewrite a few constructs and copy everything else as is.
// Private to the database layer.
#pragma once

#include <string_view>
#include <vector>

namespace platform::db {

enum class TokenKind {
    Blank,        // white space
    Comment,      // -- to end of line, or /* ... */
    Word,         // identifier or keyword
    QuotedName,   // "name" or [name] or `name`
    String,       // '...' (also an unterminated one, to the end)
    DollarString, // $tag$ ... $tag$
    Number,       // 12, 1.5, .5, 1e3
    Param,        // :name (text includes the colon)
    Marker,       // ?
    Symbol,       // one character, or "::", "<=", ">=", "<>", "!=", "||"
};

struct Token {
    TokenKind kind;
    std::string_view text;
};

// Tokens of sql in order; their texts concatenate to sql exactly.
std::vector<Token> lex_sql(std::string_view sql);

// Case-insensitive comparison of ASCII words.
bool same_word(std::string_view a, std::string_view b);

}  // namespace platform::db
