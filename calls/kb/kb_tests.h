// The knowledge-base search's text tests as each database writes them
// (docs/knowledge-base.md, "The search").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kb_tests {

// The LIKE escape clause of every test: "!" written twice in a pattern
// stands for itself; "%" and "_" keep their meaning.
constexpr std::string_view kEscapeClause = " ESCAPE '!'";

// How the tests compare a text on the connection's database. PostgreSQL's
// LIKE tells case apart: both sides are upper-cased there, and a test the
// trigram index is not to serve reads "UPPER(text || '')", an expression
// no index or statistics match. SQLite's LIKE ignores the case of ASCII
// letters, the only ones its UPPER changes: the texts are compared as they
// stand, without an upper-case copy of each for every test.
struct Texts {
    bool pg = false;

    std::string text(std::string_view column, bool indexed = true) const {
        const std::string c = "logged_calls." + std::string(column);
        if (!pg) return c;
        return indexed ? "{fn ucase(" + c + ")}" : "{fn ucase(" + c + " || '')}";
    }
    std::string pattern(const std::string& p) const { return pg ? "{fn ucase(" + p + ")}" : p; }
    std::string like(std::string_view column, const std::string& p, bool indexed = true) const {
        return text(column, indexed) + " like " + pattern(p) + std::string(kEscapeClause);
    }

    // A text's two word-prefix tests: a word within it, or its very start.
    // Both imply the keyword anywhere in the text, tested first: that one
    // test per text is what PostgreSQL's trigram index serves.
    std::string word_test(std::string_view column, const std::string& n, bool indexed) const {
        return like(column, ":kb_any" + n, indexed) + " AND (" + like(column, ":kb_word" + n, false) + " OR " +
               like(column, ":kb_start" + n, false) + ")";
    }

    std::string keyword_condition(int32_t option, const std::string& n, bool indexed) const {
        switch (option) {
            case 1:
                return "((" + word_test("problem", n, indexed) + ") OR (" + word_test("solution", n, indexed) + "))";
            case 2: return "(" + word_test("solution", n, indexed) + ")";
            default: return "(" + word_test("problem", n, indexed) + ")";
        }
    }

    // The keyword anywhere in the searched text: what the relevance counts.
    std::string anywhere(int32_t option, const std::string& p, bool indexed = true) const {
        switch (option) {
            case 1: return "(" + like("problem", p, indexed) + " OR " + like("solution", p, indexed) + ")";
            case 2: return "(" + like("solution", p, indexed) + ")";
            default: return "(" + like("problem", p, indexed) + ")";
        }
    }

    // column among the rows of a sub-select. PostgreSQL reads IN as a join
    // placed above the list's joins (more than its planner reorders), after
    // every call is joined; an array taken once is a test on the calls' key.
    std::string among(const std::string& column, const std::string& select) const {
        return pg ? column + " = ANY (ARRAY(" + select + "))" : column + " IN (" + select + ")";
    }

    // Texts of many keywords: the keywords are one bound JSON list, read as
    // rows of kb_words.value (each keyword escaped, as typed, repeats
    // included).
    std::string keyword_rows() const {
        return pg ? "json_array_elements_text(CAST(:kb_list AS json)) kb_words(value)" : "json_each(:kb_list) kb_words";
    }

    std::string row_condition(int32_t option) const {
        auto test = [&](const char* column) {
            return like(column, "'% ' || kb_words.value || '%'") + " OR " + like(column, "kb_words.value || '%'");
        };
        switch (option) {
            case 1: return "(" + test("problem") + " OR " + test("solution") + ")";
            case 2: return "(" + test("solution") + ")";
            default: return "(" + test("problem") + ")";
        }
    }

    // Any keyword: some row matches; all keywords: no row fails to (a test
    // on a null text fails, as it does in the bound form).
    std::string rows_filter(int32_t option, bool any) const {
        const std::string rows = "FROM " + keyword_rows() + " WHERE ";
        return any ? "(EXISTS (SELECT 1 " + rows + row_condition(option) + "))"
                   : "(NOT EXISTS (SELECT 1 " + rows + "CASE WHEN " + row_condition(option) +
                         " THEN 1 ELSE 0 END = 0))";
    }
};

}  // namespace kb_tests
