// The knowledge-base search: keywords, the filter, the relevance, the order
// and the count of the list.
#include "calls/kb/nv_knowledgebase.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "calls/kb/kb_counts.h"
#include "calls/kb/kb_levels.h"
#include "calls/kb/kb_plan.h"
#include "calls/kb/kb_prefilter.h"
#include "calls/kb/kb_tests.h"
#include "config/nv_string.h"

namespace {

using kb_tests::Texts;
using platform::Value;
using platform::db::Param;

// The LIKE escape character of every condition: written twice in a pattern
// it stands for itself. "%" and "_" keep their meaning.
constexpr char kEscape = '!';
// The list's orders: newest first when every call found is as relevant
// (an order the list index gives, keyed paging), else most relevant first.
constexpr std::string_view kDateOrder = " ORDER BY logged_calls.date_logged DESC, logged_calls.call_no DESC";
constexpr std::string_view kRelevanceOrder =
    " ORDER BY Relevance DESC, logged_calls.date_logged DESC, logged_calls.call_no DESC";
// The list's FROM (d_list_webcalls_knowledge_base) as the count reads it:
// without the outer joins on keys, which cannot change how many rows there
// are, and with the customer a call names (the foreign key makes it one
// that exists) instead of the join, which would read the calls by customer.
constexpr std::string_view kCountFrom = "SELECT COUNT(*) FROM sysparams, logged_calls";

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

// A JSON array of texts; other bytes than quotes, backslashes and control
// characters pass as they are.
std::string json_texts(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (const std::string& t : texts) {
        out += out.size() > 1 ? ",\"" : "\"";
        for (unsigned char c : t) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    }
    return out + "]";
}

// Conditions joined by op in a balanced tree of brackets, so that thousands
// of keywords nest a few levels deep, never one level per keyword.
std::string join_balanced(const std::vector<std::string>& parts, size_t first, size_t last, const char* op) {
    if (last - first == 1) return parts[first];
    const size_t mid = first + (last - first) / 2;
    return "(" + join_balanced(parts, first, mid, op) + op + join_balanced(parts, mid, last, op) + ")";
}

struct Distinct {
    std::string keyword;
    int times = 0;
};

std::vector<Distinct> distinct(const std::vector<std::string>& keywords) {
    std::vector<Distinct> out;
    for (const std::string& kw : keywords) {
        auto it = std::find_if(out.begin(), out.end(), [&](const Distinct& d) { return d.keyword == kw; });
        if (it == out.end()) out.push_back({kw, 1});
        else ++it->times;
    }
    return out;
}

}  // namespace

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

std::string nv_knowledgebase::of_countedkey(const std::optional<std::string>& as_searchstr,
                                            std::optional<int32_t> al_prodno, int32_t ai_searchoptions,
                                            int32_t ai_keywordoptions, int16_t ai_user_type) const {
    const int32_t option = ai_searchoptions == 2 || ai_searchoptions == 3 ? ai_searchoptions : 1;
    const int32_t product = al_prodno && *al_prodno > 0 ? *al_prodno : 0;
    return "kb\n" + std::to_string(option) + "\n" + std::to_string(ai_keywordoptions == 1) + "\n" +
           std::to_string(product) + "\n" + std::to_string(ai_user_type == 2) + "\n" +
           std::to_string(max_bound_keywords_) + "\n" + std::to_string(text_index_) + "\n" + as_searchstr.value_or("");
}

std::string nv_knowledgebase::of_getsqlstatement(const std::string& as_sql,
                                                 const std::optional<std::string>& as_searchstr,
                                                 std::optional<int32_t> al_prodno, int32_t ai_searchoptions,
                                                 int32_t ai_keywordoptions, int32_t /*al_connection*/,
                                                 int16_t ai_user_type, std::vector<Param>& a_params,
                                                 std::string* a_count, kb_sets::WindowRows* a_window) {
    a_params.clear();
    // The form offers 1, 2 and 3; anything else searches both texts, as the
    // form shows it.
    const int32_t option = ai_searchoptions == 2 || ai_searchoptions == 3 ? ai_searchoptions : 1;
    const bool any = ai_keywordoptions == 1;
    const bool product = al_prodno && *al_prodno > 0;
    const bool customer = ai_user_type == 2;
    const Texts tests{sqlca_ && sqlca_->dialect() == platform::db::Dialect::PostgreSQL};
    const std::vector<std::string> keywords = of_keywords(as_searchstr.value_or(""));
    // A keyword typed twice counts twice in the relevance but is one test:
    // the same test twice changes neither OR nor AND.
    const std::vector<Distinct> words = distinct(keywords);
    const bool by_rows = words.size() > max_bound_keywords_;
    // The sets of calls answer where they can: the total and the window's calls.
    std::optional<kb_sets::Answer> sets;
    if (text_index_ && sqlca_ && !words.empty()) {
        kb_sets::Search s{{}, {}, option, any, product ? al_prodno : std::nullopt, customer};
        for (const Distinct& w : words) {
            s.keywords.push_back(w.keyword);
            s.times.push_back(w.times);
        }
        sets = kb_sets::answer(*sqlca_, tests, s);
    }

    kb_plan::Search search;
    search.any = any;
    search.product = product;
    search.parallel_scan = tests.pg;
    const bool fts = text_index_ && !sets && !words.empty() && !by_rows && sqlca_ && kb_prefilter::available(*sqlca_);
    const bool trigram = text_index_ && tests.pg;
    std::vector<std::string> texts;
    for (const Distinct& w : words) texts.push_back(w.keyword);
    counted_ = {};
    std::optional<kb_counts::Counts> counts;
    if (text_index_ && sqlca_ && !by_rows && !sets) {
        const bool given = given_.kept && (!*given_.kept || (*given_.kept)->keywords.size() == texts.size());
        counts = given ? *given_.kept : kb_counts::read(*sqlca_, texts, option, customer);
        counted_.kept = counts;
    }
    if (counts) {
        search.text_calls = counts->text.audience;
        search.staff_text_calls = counts->text.staff;
    }
    for (size_t i = 0; i < words.size() && !by_rows; ++i) {
        kb_plan::Keyword k;
        k.indexable = (fts || trigram) && !kb_prefilter::keyword_query(words[i].keyword, option).empty();
        if (counts && counts->keywords[i]) {
            k.calls = counts->keywords[i]->audience;
            k.staff_calls = counts->keywords[i]->staff;
        }
        search.keywords.push_back(k);
    }
    kb_plan::Plan plan = kb_plan::choose(search);
    // Many keywords are tested against their list, every call read; the
    // plain form also ranks every call found as the keyword rows did.
    if (by_rows) plan.constant = !any;
    if (!text_index_) plan.constant = words.empty();

    // The keyword tests, with the keywords marked reading the text index;
    // text_marker names the FTS query's value when SQLite's index gives the
    // candidates.
    auto keyword_filter = [&](const std::vector<bool>& indexed, const std::string& text_marker) {
        std::vector<std::string> conditions, fts_words;
        for (size_t i = 0; i < words.size(); ++i) {
            conditions.push_back(tests.keyword_condition(option, std::to_string(i + 1), indexed[i] && trigram));
            if (indexed[i]) fts_words.push_back(words[i].keyword);
        }
        std::string filter = "(" + join_balanced(conditions, 0, conditions.size(), any ? " OR " : " AND ") + ")";
        // Read in list order: PostgreSQL's planner would take the tests on
        // unindexed expressions for rare and sort every call they pass; a
        // condition it cannot estimate counts as half the rows.
        if (fts_words.empty()) filter = "(CASE WHEN " + filter + " THEN TRUE ELSE FALSE END)";
        // The index narrows the calls; the tests above still decide on each.
        const std::string query = fts && !fts_words.empty() ? kb_prefilter::search_query(fts_words, option, true) : "";
        if (!query.empty()) {
            filter += " AND logged_calls.call_no IN (SELECT rowid FROM LOGGED_CALLS_FTS WHERE LOGGED_CALLS_FTS "
                      "MATCH :" + text_marker + ")";
            a_params.emplace_back(text_marker, Value(query));
        }
        return filter;
    };

    // Any of two or more keywords, by level of relevance: the levels from
    // the kept counts and the calls holding both (two keywords, no product)
    // or from one read of the calls found; the total, and the page read
    // level by level (else the filter as is).
    auto by_level = [&](const std::string& all) {
        kb_levels::Search levels{tests, option, customer, fts, trigram, {}, {}, {}};
        if (product) levels.product = *al_prodno;
        for (const Distinct& w : words) {
            levels.keywords.push_back(w.keyword);
            levels.times.push_back(w.times);
        }
        std::optional<std::vector<kb_levels::Level>> list;
        if (plan.count_levels) {
            list = given_.levels ? kb_levels::ranked(levels, *given_.levels, search)
                                 : kb_levels::read_levels(*sqlca_, levels, search, a_params);
            counted_.levels = list;
        } else {
            const size_t rarer = *search.keywords[1].staff_calls < *search.keywords[0].staff_calls ? 1 : 0;
            counted_.pair = given_.pair ? given_.pair
                                        : kb_levels::read_pair(*sqlca_, levels, rarer, plan.pair_index,
                                                               *search.keywords[0].calls, *search.keywords[1].calls,
                                                               a_params);
            if (counted_.pair) list = kb_levels::levels(levels, *counted_.pair, search);
        }
        if (!list) return all;
        plan.total = kb_levels::total(*list);
        const std::string page = kb_levels::page_condition(levels, *list, search, a_params);
        return page.empty() ? all : page;
    };

    std::string filter, count_filter, relevance;
    if (by_rows) {
        std::vector<std::string> listed;
        for (const std::string& kw : keywords) listed.push_back(escaped_like(kw));
        a_params.emplace_back("kb_list", Value(json_texts(listed)));
        filter = count_filter = sets ? "" : tests.rows_filter(option, any);
        relevance = "(SELECT COUNT(*) FROM " + tests.keyword_rows() + " WHERE " +
                    tests.anywhere(option, "'%' || kb_words.value || '%'") + ")";
    } else if (!words.empty()) {
        std::vector<std::string> shares;
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            const std::string plain = escaped_like(words[i].keyword);
            shares.push_back("CASE WHEN " + tests.anywhere(option, ":kb_any" + n) + " THEN " +
                             std::to_string(words[i].times) + " ELSE 0 END");
            a_params.emplace_back("kb_word" + n, Value("% " + plain + "%"));
            a_params.emplace_back("kb_start" + n, Value(plain + "%"));
            a_params.emplace_back("kb_any" + n, Value("%" + plain + "%"));
        }
        relevance = "(" + join_balanced(shares, 0, shares.size(), " + ") + ")";
        if (!sets) {
            filter = keyword_filter(plan.page_index, "kb_text");
            if (plan.by_level) filter = by_level(filter);
            count_filter = plan.total ? "" : keyword_filter(plan.count_index, "kb_count_text");
        }
    }
    if (sets) {
        filter = sets->filter;
        plan.total = sets->total;
        if (a_window) {
            *a_window = sets->window;
            a_params.emplace_back("kb_window", Value("[]"));
        } else {
            a_params.push_back(sets->window(1, sets->total).front());
        }
    }
    if (product) {
        a_params.emplace_back("kb_product", Value(*al_prodno));
        for (std::string* f : {&filter, &count_filter})
            *f = f->empty() ? "logged_calls.Product_no = :kb_product" : *f + " AND (logged_calls.Product_no = :kb_product)";
    }
    // No keyword: every call with a text at 100%, or the product's calls
    // at 0% (no keyword occurs in them).
    if (filter.empty())
        filter = count_filter =
            "((logged_calls.problem <> '' AND logged_calls.problem is not NULL) OR "
            "(logged_calls.solution <> '' AND logged_calls.solution is not NULL))";
    if (plan.constant) relevance = std::to_string(keywords.empty() ? (product ? 0 : 1) : keywords.size());
    const std::string select =
        nv_string::of_globalreplace(as_sql, "1 AS Relevance", "(" + relevance + ") as Relevance");

    const std::string published =
        customer ? " AND ((logged_calls.publish_to_web = 1) AND (logged_calls.call_closed = 1)) " : "";
    if (a_count) {
        if (plan.total) {
            *a_count = "SELECT CAST(:kb_total AS INTEGER) FROM sysparams";
            a_params.emplace_back("kb_total", Value(*plan.total));
        } else {
            *a_count = std::string(kCountFrom) + " WHERE logged_calls.cust_no IS NOT NULL AND " + count_filter + published;
        }
    }
    return select + " WHERE " + filter + published + std::string(plan.constant ? kDateOrder : kRelevanceOrder);
}
