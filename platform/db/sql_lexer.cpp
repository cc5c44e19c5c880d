/*
 * Splits SQL text into tokens by scanning left to right: at each position lex_sql looks at the
 * current and next character, takes the first matching case in a fixed order, and asks a helper
 * for where that token ends. Each token is a view into the input, so the tokens are valid only
 * while that text lives. Every case moves at least one character forward, so the loop ends and no
 * text falls between tokens.
 */
#include "platform/db/sql_lexer.h"
#include "platform/text.h"

namespace platform::db {
namespace {

bool is_word_start(unsigned char c) {
    // Every byte of 0x80 or above counts as a letter, so non-ASCII characters stay inside Word
    // tokens.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool is_word_char(unsigned char c) {
    // '$' and '#' may continue a word but never start one, so "a$b" is one Word.
    return is_word_start(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// End of a quoted run starting at i (the opening quote); a doubled closing
// quote stands for itself. Unterminated runs end with the text.
size_t quoted_end(std::string_view s, size_t i, char close) {
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == close) {
            // A doubled quote stays inside the run: in 'it''s' the pair at index 3 jumps j to 5,
            // and the quote at 6 returns 7. Brackets never double, so "[a]]" ends at the first
            // ']'.
            if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    // An unclosed run takes the rest of the text as one token.
    return s.size();
}

// A dollar quote "$tag$" at i: the length of the opening tag, or 0.
size_t dollar_tag(std::string_view s, size_t i) {
    size_t j = i + 1;
    while (j < s.size() && is_word_char(static_cast<unsigned char>(s[j])) && s[j] != '$') ++j;
    // The tag counts both dollars: "$$" gives 2 and "$ab$" gives 4, while "$1$" gives 0 because
    // the tag starts with a digit.
    if (j < s.size() && s[j] == '$' && (j == i + 1 || !is_digit(static_cast<unsigned char>(s[i + 1]))))
        return j + 1 - i;
    return 0;
}

size_t number_end(std::string_view s, size_t i) {
    size_t j = i;
    while (j < s.size() && is_digit(static_cast<unsigned char>(s[j]))) ++j;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && is_digit(static_cast<unsigned char>(s[j]))) ++j;
    }
    // An exponent counts only with a digit after it: "1e+5" ends at 4, but in "1e+" the end stays
    // at 1 and the "e" lexes as a Word.
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && is_digit(static_cast<unsigned char>(s[k]))) {
            while (k < s.size() && is_digit(static_cast<unsigned char>(s[k]))) ++k;
            j = k;
        }
    }
    return j;
}

bool two_char_symbol(char a, char b) {
    return (a == ':' && b == ':') || (a == '<' && (b == '=' || b == '>')) || (a == '>' && b == '=') ||
           (a == '!' && b == '=') || (a == '|' && b == '|');
}

}  // namespace

bool same_word(std::string_view a, std::string_view b) { return text::iequals(a, b); }

std::vector<Token> lex_sql(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    // Takes the text from i to end and moves i there, so each case only says where its token ends.
    auto push = [&](TokenKind k, size_t end) {
        out.push_back({k, s.substr(i, end - i)});
        i = end;
    };
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Past the end next is '\0', which no two-character case matches.
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (is_blank(c)) {
            size_t j = i;
            while (j < s.size() && is_blank(static_cast<unsigned char>(s[j]))) ++j;
            push(TokenKind::Blank, j);
        } else if (c == '-' && next == '-') {
            size_t j = s.find('\n', i);
            // The line comment stops before the newline, which then starts the following Blank
            // token.
            push(TokenKind::Comment, j == std::string_view::npos ? s.size() : j);
        } else if (c == '/' && next == '*') {
            size_t j = s.find("*/", i + 2);
            push(TokenKind::Comment, j == std::string_view::npos ? s.size() : j + 2);
        } else if (c == '\'') {
            push(TokenKind::String, quoted_end(s, i, '\''));
        } else if (c == '"' || c == '`') {
            push(TokenKind::QuotedName, quoted_end(s, i, static_cast<char>(c)));
        } else if (c == '[') {
            push(TokenKind::QuotedName, quoted_end(s, i, ']'));
        } else if (c == '$' && dollar_tag(s, i) > 0) {
            const size_t tag = dollar_tag(s, i);
            // The closing tag is the next copy of the same tag text: in "$x$a$x$" the tag is 3
            // long, the copy is found at 4 and the token ends at 7; with no copy it runs to the
            // end.
            size_t j = s.find(s.substr(i, tag), i + tag);
            push(TokenKind::DollarString, j == std::string_view::npos ? s.size() : j + tag);
        } else if (is_digit(c) || (c == '.' && is_digit(static_cast<unsigned char>(next)))) {
            push(TokenKind::Number, number_end(s, i));
        } else if (is_word_start(c)) {
            size_t j = i;
            while (j < s.size() && is_word_char(static_cast<unsigned char>(s[j]))) ++j;
            push(TokenKind::Word, j);
        } else if (c == ':' && is_word_start(static_cast<unsigned char>(next))) {
            size_t j = i + 1;
            while (j < s.size() && is_word_char(static_cast<unsigned char>(s[j])) && s[j] != '$') ++j;
            push(TokenKind::Param, j);
        } else if (c == '?') {
            push(TokenKind::Marker, i + 1);
        } else if (two_char_symbol(static_cast<char>(c), next)) {
            push(TokenKind::Symbol, i + 2);
        } else {
            // Any other byte, including a '$' that starts no tag, is a one-character Symbol.
            push(TokenKind::Symbol, i + 1);
        }
    }
    return out;
}

}  // namespace platform::db
