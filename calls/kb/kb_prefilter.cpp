// FTS5 queries for the knowledge-base search's candidates.
#include "calls/kb/kb_prefilter.h"

#include <set>
#include <string>
#include <vector>

#include "config/schema/schema_kb_text.h"

namespace kb_prefilter {

namespace {

// Characters, not bytes: the trigram tokenizer counts characters.
size_t char_count(std::string_view s) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a character of
    // several bytes counts once: "é" is two bytes in UTF-8 but counts 1.
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Quotes the piece as one FTS5 string and doubles each quote inside it, so the piece's punctuation
// and words are not read as query syntax: ab"c becomes "ab""c".
std::string fts_string(std::string_view piece) {
    std::string out = "\"";
    for (char c : piece) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string keyword_query(std::string_view keyword, int32_t option) {
    std::string phrases;
    size_t start = 0;
    // The loop runs up to i == size so the text after the last wildcard is cut as a piece too. For
    // example, "ab%cdef_ghi" gives "ab" (dropped as too short), "cdef" and "ghi", which yields
    // ("cdef" AND "ghi").
    for (size_t i = 0; i <= keyword.size(); ++i) {
        if (i < keyword.size() && keyword[i] != '%' && keyword[i] != '_') continue;
        const std::string_view piece = keyword.substr(start, i - start);
        // A trigram query of fewer than three characters matches nothing.
        if (char_count(piece) >= 3) phrases += (phrases.empty() ? "" : " AND ") + fts_string(piece);
        start = i + 1;
    }
    if (phrases.empty()) return "";
    switch (option) {
        case 2: return "(SOLUTION : (" + phrases + "))";
        case 3: return "(PROBLEM : (" + phrases + "))";
        default: return "(" + phrases + ")";
    }
}

std::string search_query(const std::vector<std::string>& keywords, int32_t option, bool any) {
    std::string out;
    std::set<std::string> seen;  // a keyword typed twice is queried once
    for (const std::string& kw : keywords) {
        const std::string q = keyword_query(kw, option);
        if (q.empty()) {
            // With any, a keyword the index cannot narrow may find calls outside every other
            // query, so no prefilter is possible. With all, the other keywords still narrow the
            // calls.
            if (any) return "";
            continue;
        }
        // Repeats are judged by query, so keywords that differ only in wildcards, such as "abc%"
        // and "abc_", are joined once.
        if (!seen.insert(q).second) continue;
        out += (out.empty() ? "" : any ? " OR " : " AND ") + q;
    }
    return out;
}

bool available(platform::db::Transaction& t) {
    if (t.dialect() != platform::db::Dialect::SQLite) return false;
    const platform::db::Param name("name", platform::Value(std::string(config::kCallTextIndex)));
    std::vector<platform::Value> row;
    const platform::db::Want want[] = {platform::db::Want::Number};
    if (t.select_into("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = :name", {&name, 1}, row,
                      want) < 0)
        return false;
    return !row.empty() && row[0].kind() == platform::Kind::Number && row[0].num() > 0;
}

}  // namespace kb_prefilter
