// The knowledge-base search: keywords, the filter, the relevance sub-select.
#include "calls/kb/nv_knowledgebase.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "calls/kb/kb_prefilter.h"
#include "config/nv_string.h"

namespace {

using platform::Value;
using platform::db::Param;

// The LIKE escape character of every condition: written twice in a pattern
// it stands for itself. "%" and "_" keep their meaning.
constexpr char kEscape = '!';
constexpr std::string_view kEscapeClause = " ESCAPE '!'";
// The list's order, most relevant first: the list is read a page at a time.
constexpr std::string_view kOrderBy =
    " ORDER BY Relevance DESC, logged_calls.date_logged DESC, logged_calls.call_no DESC";

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Characters, not bytes: a UTF-8 continuation byte starts none.
size_t char_count(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string escaped_like(std::string_view keyword) {
    std::string out;
    for (char c : keyword) {
        if (c == kEscape) out += kEscape;
        out += c;
    }
    return out;
}

// A text's two word-prefix tests: a word within it, or its very start.
// Both imply the keyword anywhere in the text, tested first: that one test
// per text is what PostgreSQL's trigram index serves (one index scan per
// text instead of two, without the word-start trigrams every word shares).
// The other tests, and every test of a keyword that is not indexed, read
// the text as "text || ''", an expression no index or statistics of
// UPPER(text) match: they are checked on the candidates only, and the
// planner spends no time estimating them.
std::string word_test(std::string_view column, const std::string& n, bool indexed) {
    const std::string plain = "{fn ucase(logged_calls." + std::string(column) + " || '')}";
    const std::string any = indexed ? "{fn ucase(logged_calls." + std::string(column) + ")}" : plain;
    return any + " like {fn ucase(:kb_any" + n + ")}" + std::string(kEscapeClause) + " AND (" + plain +
           " like {fn ucase(:kb_word" + n + ")}" + std::string(kEscapeClause) + " OR " + plain +
           " like {fn ucase(:kb_start" + n + ")}" + std::string(kEscapeClause) + ")";
}

// The same tests against every keyword row of the search, for texts of many
// keywords: the statement then binds no value per keyword. The stored
// pattern is "%" KW "%"; from its second character on it is KW "%".
std::string row_test(std::string_view column) {
    const std::string text = "{fn ucase(logged_calls." + std::string(column) + ")}";
    const std::string start = "substr(kb_words.CALL_KEYWORD, 2)";
    return text + " like {fn ucase('% ' || " + start + ")}" + std::string(kEscapeClause) + " OR " + text +
           " like {fn ucase(" + start + ")}" + std::string(kEscapeClause);
}

std::string row_condition(int32_t option) {
    switch (option) {
        case 1: return "(" + row_test("problem") + " OR " + row_test("solution") + ")";
        case 2: return "(" + row_test("solution") + ")";
        default: return "(" + row_test("problem") + ")";
    }
}

// Any keyword: some row matches; all keywords: no row fails to (a test on a
// null text fails, as it does in the bound form).
std::string rows_filter(int32_t option, bool any) {
    const std::string rows = "FROM KB_SEARCH kb_words WHERE kb_words.CONNECTION_ID = :kb_connection AND ";
    return any ? "(EXISTS (SELECT 1 " + rows + row_condition(option) + "))"
               : "(NOT EXISTS (SELECT 1 " + rows + "CASE WHEN " + row_condition(option) + " THEN 1 ELSE 0 END = 0))";
}

std::string keyword_condition(int32_t option, const std::string& n, bool indexed) {
    switch (option) {
        case 1:
            return "((" + word_test("problem", n, indexed) + ") OR (" + word_test("solution", n, indexed) + "))";
        case 2: return "(" + word_test("solution", n, indexed) + ")";
        default: return "(" + word_test("problem", n, indexed) + ")";
    }
}

// PostgreSQL, all keywords: the keyword (0-based, in the order of
// patterns) found in the fewest of the newest calls, so that only its
// trigram index scans run and the others are tested on its few candidates;
// a common keyword's index scan alone reads most of the index. A sample of
// recent calls tells rare from common cheaply; ties go to the longer
// pattern. Any failure answers the first keyword (the calls found are the
// same whichever keyword drives).
size_t rarest_keyword(platform::db::Transaction& t, int32_t option, const std::vector<std::string>& patterns) {
    // NULLS FIRST said outright: the order the key index reads backwards
    // (the dialect would add NULLS LAST, and PostgreSQL then sorts every call).
    constexpr std::string_view kSample =
        " FROM (SELECT logged_calls.problem, logged_calls.solution FROM logged_calls ORDER BY logged_calls.call_no "
        "DESC NULLS FIRST LIMIT 500) logged_calls";
    std::string sql = "SELECT ";
    std::vector<Param> params;
    for (size_t i = 0; i < patterns.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        auto test = [&](const char* column) {
            return std::string("{fn ucase(logged_calls.") + column + ")} like {fn ucase(:kb_any" + n + ")}" +
                   std::string(kEscapeClause);
        };
        const std::string found = option == 1   ? test("problem") + " OR " + test("solution")
                                  : option == 2 ? test("solution")
                                                : test("problem");
        sql += (i ? ", " : "") + std::string("SUM(CASE WHEN ") + found + " THEN 1 ELSE 0 END)";
        params.emplace_back("kb_any" + n, Value(patterns[i]));
    }
    sql += kSample;
    std::vector<Value> row;
    const std::vector<platform::db::Want> wants(patterns.size(), platform::db::Want::Number);
    if (t.select_into(sql, params, row, wants) != 0 || row.size() != patterns.size()) return 0;
    size_t best = 0;
    for (size_t i = 1; i < row.size(); ++i) {
        const double found = row[i].is_null() ? 0 : row[i].num(), least = row[best].is_null() ? 0 : row[best].num();
        if (found < least || (found == least && patterns[i].size() > patterns[best].size())) best = i;
    }
    return best;
}

std::string relevance_condition(int32_t option) {
    auto test = [](const char* column) {
        return std::string("({fn ucase(LOGGED_CALLS.") + column +
               ")} like {fn ucase(KB_SEARCH.CALL_KEYWORD)}" + std::string(kEscapeClause) + ")";
    };
    switch (option) {
        case 1: return "(" + test("problem") + " OR " + test("solution") + ")";
        case 2: return test("solution");
        default: return test("problem");
    }
}

// Conditions joined by op in a balanced tree of brackets, so that thousands
// of keywords nest a few levels deep, never one level per keyword.
std::string join_balanced(const std::vector<std::string>& parts, size_t first, size_t last, const char* op) {
    if (last - first == 1) return parts[first];
    const size_t mid = first + (last - first) / 2;
    return "(" + join_balanced(parts, first, mid, op) + op + join_balanced(parts, mid, last, op) + ")";
}

}  // namespace

// One row per keyword, in statements of many rows: a text of thousands of
// keywords costs a few round trips and commits, not one each.
void nv_knowledgebase::insert_keyword_rows(const std::vector<std::string>& as_keywords, int32_t al_connection) {
    constexpr size_t kRowsPerStatement = 200;
    if (!sqlca_) return;
    for (size_t first = 0; first < as_keywords.size(); first += kRowsPerStatement) {
        const size_t last = std::min(as_keywords.size(), first + kRowsPerStatement);
        std::string sql = "INSERT INTO KB_SEARCH (CONNECTION_ID,CALL_KEYWORD ) VALUES ";
        std::vector<Param> values = {Param("c", Value(al_connection))};
        for (size_t i = first; i < last; ++i) {
            const std::string name = "k" + std::to_string(i - first);
            sql += (i == first ? "(:c, :" : ", (:c, :") + name + ")";
            values.emplace_back(name, Value(of_pattern(as_keywords[i])));
        }
        // The caller reads the failure from sqlca; later rows would fail alike.
        if (sqlca_->execute(sql, values) < 0) return;
    }
}

std::vector<std::string> nv_knowledgebase::of_keywords(std::string_view as_searchstr) {
    std::string text(as_searchstr);
    for (char& c : text)
        if (c == ' ') c = ',';
    std::vector<std::string> pieces;
    const int n = nv_string::of_parsetoarray(text, ",", pieces);
    std::vector<std::string> keywords;
    for (int i = 0; i < n; ++i) {
        std::string kw = upper_ascii(pieces[static_cast<size_t>(i)]);
        size_t length = char_count(kw);
        for (char c : kw) length += c == '"' || c == '\'';
        if (length < 2) continue;
        keywords.push_back(std::move(kw));
    }
    return keywords;
}

std::string nv_knowledgebase::of_pattern(std::string_view as_keyword) {
    return "%" + escaped_like(as_keyword) + "%";
}

std::string nv_knowledgebase::of_getsqlstatement(const std::string& as_sql,
                                                 const std::optional<std::string>& as_searchstr,
                                                 std::optional<int32_t> al_prodno, int32_t ai_searchoptions,
                                                 int32_t ai_keywordoptions, int32_t al_connection,
                                                 int16_t ai_user_type, std::vector<Param>& a_params) {
    a_params.clear();
    // The form offers 1, 2 and 3; anything else searches both texts, as the
    // form shows it.
    if (ai_searchoptions != 2 && ai_searchoptions != 3) ai_searchoptions = 1;
    const char* op = ai_keywordoptions == 1 ? " OR " : " AND ";
    const std::vector<std::string> keywords = of_keywords(as_searchstr.value_or(""));

    // A keyword typed twice is two rows (it counts twice) but one condition:
    // the same test twice changes neither OR nor AND.
    insert_keyword_rows(keywords, al_connection);
    std::vector<std::string> patterns;
    std::set<std::string> seen;
    for (const std::string& kw : keywords)
        if (seen.insert(kw).second) patterns.push_back(of_pattern(kw));
    const bool by_rows = patterns.size() > max_bound_keywords_;
    if (by_rows) patterns.clear();
    // Any keyword needs every keyword's index; all keywords need one.
    const bool one_index = text_index_ && ai_keywordoptions != 1 && patterns.size() > 1 && sqlca_ &&
                           sqlca_->dialect() == platform::db::Dialect::PostgreSQL;
    const size_t driving = one_index ? rarest_keyword(*sqlca_, ai_searchoptions, patterns) : 0;
    std::vector<std::string> conditions;
    for (size_t i = 0; i < patterns.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string plain = patterns[i].substr(1, patterns[i].size() - 2);
        conditions.push_back(keyword_condition(ai_searchoptions, n, !one_index || i == driving));
        a_params.emplace_back("kb_word" + n, Value("% " + plain + "%"));
        a_params.emplace_back("kb_start" + n, Value(plain + "%"));
        a_params.emplace_back("kb_any" + n, Value(patterns[i]));
    }
    std::string filter = conditions.empty() ? "" : "(" + join_balanced(conditions, 0, conditions.size(), op) + ")";
    if (by_rows) filter = rows_filter(ai_searchoptions, ai_keywordoptions == 1);
    // The index narrows the calls; the tests above still decide on each.
    if (!by_rows && !keywords.empty() && text_index_ && sqlca_ && kb_prefilter::available(*sqlca_)) {
        const std::string query = kb_prefilter::search_query(keywords, ai_searchoptions, ai_keywordoptions == 1);
        if (!query.empty()) {
            filter += " AND logged_calls.call_no IN (SELECT rowid FROM LOGGED_CALLS_FTS WHERE LOGGED_CALLS_FTS "
                      "MATCH :kb_text)";
            a_params.emplace_back("kb_text", Value(query));
        }
    }

    const bool product = al_prodno && *al_prodno > 0;
    if (product) {
        a_params.emplace_back("kb_product", Value(*al_prodno));
        filter = filter.empty() ? "logged_calls.Product_no = :kb_product"
                                : filter + " AND (logged_calls.Product_no = :kb_product)";
    }
    std::string select = as_sql;
    if (filter.empty()) {
        filter =
            "((logged_calls.problem <> '' AND logged_calls.problem is not NULL) OR "
            "(logged_calls.solution <> '' AND logged_calls.solution is not NULL))";
    } else {
        const std::string relevance = relevance_condition(ai_searchoptions);
        const std::string sub =
            "(Select count(1) from  KB_SEARCH where KB_SEARCH.CONNECTION_ID = :kb_connection AND " + relevance + ")";
        select = nv_string::of_globalreplace(select, "1 AS Relevance", sub + " as Relevance");
    }
    if (product || !keywords.empty()) a_params.emplace_back("kb_connection", Value(al_connection));
    std::string where = " WHERE " + filter;
    if (ai_user_type == 2) where += " AND ((logged_calls.publish_to_web = 1) AND (logged_calls.call_closed = 1)) ";
    return select + where + std::string(kOrderBy);
}
