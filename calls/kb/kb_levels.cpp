// Any of two or more keywords, read by level of relevance.
#include "calls/kb/kb_levels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "calls/kb/kb_prefilter.h"

namespace kb_levels {

namespace {

using platform::Value;
using platform::db::Param;

constexpr std::string_view kNewestFirst = " ORDER BY logged_calls.date_logged DESC, logged_calls.call_no DESC";
constexpr std::string_view kOldestFirst = " ORDER BY logged_calls.date_logged ASC, logged_calls.call_no ASC";
constexpr std::string_view kPublished = " AND ((logged_calls.publish_to_web = 1) AND (logged_calls.call_closed = 1))";

std::string published(const Search& s) { return s.published ? std::string(kPublished) : ""; }
std::string product(const Search& s) { return s.product ? " AND logged_calls.Product_no = :kb_product" : ""; }

long number(const Value& v) { return v.kind() == platform::Kind::Number ? static_cast<long>(v.num()) : 0; }

std::string marker(size_t i) { return ":kb_any" + std::to_string(i + 1); }

// The calls the keywords' indexes give (any of them), or "" when one of
// them has no index.
std::string index_condition(const Search& s, const std::vector<size_t>& keywords, const std::string& name,
                            std::vector<Param>& params) {
    std::vector<std::string> words;
    for (size_t i : keywords) {
        if (kb_prefilter::keyword_query(s.keywords[i], s.option).empty()) return "";
        words.push_back(s.keywords[i]);
    }
    if (s.fts) {
        params.emplace_back(name, Value(kb_prefilter::search_query(words, s.option, true)));
        return "logged_calls.call_no IN (SELECT rowid FROM LOGGED_CALLS_FTS WHERE LOGGED_CALLS_FTS MATCH :" + name +
               ")";
    }
    if (!s.trigram) return "";
    std::string out;
    for (size_t i : keywords) out += (out.empty() ? "(" : " OR ") + s.tests.anywhere(s.option, marker(i));
    return out + ")";
}

// How many rows a page read from one end needs of a level that has before
// rows of the list ahead of it from that end.
std::string reach(const std::string& before) {
    const std::string n = "CAST(:hd_window_skip AS INTEGER) + CAST(:hd_window_rows AS INTEGER)";
    const std::string b = "CAST(" + before + " AS INTEGER)";
    return "CAST(CASE WHEN " + n + " > " + b + " THEN " + n + " - " + b + " ELSE 0 END AS INTEGER)";
}

// A call found: a word of it begins with one of the keywords.
std::string found(const Search& s) {
    std::string out;
    for (size_t i = 0; i < s.keywords.size(); ++i)
        out += (i ? " OR " : "(") + s.tests.keyword_condition(s.option, std::to_string(i + 1), false);
    return out + ")";
}

// The relevance as the list computes it: the times of each keyword found
// anywhere in the searched text.
std::string relevance(const Search& s) {
    std::string out;
    for (size_t i = 0; i < s.keywords.size(); ++i)
        out += (i ? " + CASE WHEN " : "(CASE WHEN ") + s.tests.anywhere(s.option, marker(i), false) + " THEN " +
               std::to_string(s.times[i]) + " ELSE 0 END";
    return out + ")";
}

// The keywords every call of relevance r holds: those without which the
// others' times cannot reach r; of them, the one in fewest calls. None:
// every keyword (a call of the level holds one of them).
std::vector<size_t> held(const Search& s, int r, const kb_plan::Search& counts) {
    int all = 0;
    for (int t : s.times) all += t;
    std::vector<size_t> out;
    auto staff = [&](size_t i) { return counts.keywords[i].staff_calls.value_or(0); };
    for (size_t i = 0; i < s.times.size(); ++i)
        if (all - s.times[i] < r && (out.empty() || staff(i) < staff(out[0]))) out.assign(1, i);
    if (out.empty())
        for (size_t i = 0; i < s.times.size(); ++i) out.push_back(i);
    return out;
}

}  // namespace

std::optional<Pair> read_pair(platform::db::Transaction& t, const Search& s, size_t rarer, std::optional<size_t> via,
                              long a, long b, const std::vector<Param>& params) {
    std::vector<Param> values = params;
    const std::string wa = s.tests.keyword_condition(s.option, "1", false);
    const std::string wb = s.tests.keyword_condition(s.option, "2", false);
    // The rarer keyword's test first: most calls fail it, and the other
    // is then not read.
    const size_t first = rarer;
    std::string where = "logged_calls.cust_no IS NOT NULL AND " + s.tests.anywhere(s.option, marker(first), false) +
                        " AND " + s.tests.anywhere(s.option, marker(1 - first), false);
    if (via) {
        const std::string index = index_condition(s, {*via}, "kb_pair_text", values);
        if (!index.empty()) where += " AND " + index;
    }
    const std::string sql = "SELECT SUM(CASE WHEN " + wa + " THEN 1 ELSE 0 END), SUM(CASE WHEN " + wb +
                            " THEN 1 ELSE 0 END), SUM(CASE WHEN " + wa + " AND " + wb +
                            " THEN 1 ELSE 0 END) FROM logged_calls WHERE " + where + published(s);
    std::vector<Value> row;
    const std::vector<platform::db::Want> wants(3, platform::db::Want::Number);
    if (t.select_into(sql, values, row, wants) != 0 || row.size() != 3) return std::nullopt;
    return Pair{a, b, number(row[0]), number(row[1]), number(row[2])};
}

long total(const Pair& p) { return std::max(0L, p.a + p.b - p.words_both); }

long total(const std::vector<Level>& levels) {
    long out = 0;
    for (const Level& l : levels) out += l.calls;
    return out;
}

std::vector<Level> levels(const Search& s, const Pair& p, const kb_plan::Search& counts) {
    const int ta = s.times[0], tb = s.times[1];
    auto staff = [&](size_t i) { return counts.keywords[i].staff_calls.value_or(0); };
    std::vector<Level> out;
    out.push_back({ta + tb, p.a_in_both + p.b_in_both - p.words_both, {staff(1) < staff(0) ? size_t{1} : size_t{0}}});
    Level a{ta, p.a - p.a_in_both, {0}}, b{tb, p.b - p.b_in_both, {1}};
    if (ta == tb) {
        out.push_back({ta, a.calls + b.calls, {0, 1}});
    } else {
        out.push_back(ta > tb ? a : b);
        out.push_back(ta > tb ? b : a);
    }
    std::erase_if(out, [](const Level& l) { return l.calls <= 0; });
    return out;
}

std::optional<std::vector<Level>> read_levels(platform::db::Transaction& t, const Search& s,
                                              const kb_plan::Search& counts, const std::vector<Param>& params) {
    std::vector<Param> values = params;
    if (s.product) values.emplace_back("kb_product", Value(*s.product));
    // Read in the product's index order where there is a product: the
    // tests, on expressions no index serves, pick no other way.
    const std::string sql = "SELECT kb_found.kb_relevance, COUNT(*) FROM (SELECT " + relevance(s) +
                            " AS kb_relevance FROM logged_calls WHERE logged_calls.cust_no IS NOT NULL AND " +
                            found(s) + product(s) + published(s) + ") kb_found GROUP BY kb_found.kb_relevance";
    const platform::db::Want wants[] = {platform::db::Want::Number, platform::db::Want::Number};
    std::vector<Level> out;
    bool whole = true;
    const long rc = t.query(sql, values, wants, [&](const std::vector<Value>& row) {
        if (row.size() != 2) return whole = false;
        out.push_back({static_cast<int>(number(row[0])), number(row[1]), {}});
        return true;
    });
    if (rc != 0 || !whole) return std::nullopt;
    return ranked(s, std::move(out), counts);
}

std::vector<Level> ranked(const Search& s, std::vector<Level> sized, const kb_plan::Search& counts) {
    std::erase_if(sized, [](const Level& l) { return l.calls <= 0; });
    for (Level& l : sized) l.holds = held(s, l.relevance, counts);
    std::sort(sized.begin(), sized.end(), [](const Level& x, const Level& y) { return x.relevance > y.relevance; });
    return sized;
}

std::string page_condition(const Search& s, const std::vector<Level>& list, const kb_plan::Search& counts,
                           std::vector<Param>& params) {
    const long all = total(list);
    const std::string found = kb_levels::found(s);
    const std::string relevance = kb_levels::relevance(s);
    // What a walk in list order passes: the product's calls (about those
    // found, the keywords being common), else every call with a text.
    const std::optional<long> walked = s.product ? std::optional<long>(all) : counts.staff_text_calls;
    std::vector<std::string> parts;
    long before = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        const Level& l = list[k];
        const std::string n = std::to_string(k + 1);
        long index_calls = 0;
        for (size_t i : l.holds) index_calls += counts.keywords[i].staff_calls.value_or(0);
        std::string where = "logged_calls.cust_no IS NOT NULL AND ";
        // A level of few calls among many comes from the index sorted; a
        // common one from a walk in list order, which a condition the
        // planner cannot estimate keeps it to.
        if (kb_plan::index_reads_level_sooner(l.calls, index_calls, walked)) {
            const std::string index = index_condition(s, l.holds, "kb_level_text" + n, params);
            if (!index.empty()) where += index + " AND ";
        }
        where += "(CASE WHEN " + found + " AND " + relevance + " = :kb_level" + n + " THEN TRUE ELSE FALSE END)" +
                 product(s) + published(s);
        params.emplace_back("kb_level" + n, Value(l.relevance));
        params.emplace_back("kb_before" + n, Value(before));
        params.emplace_back("kb_after" + n, Value(all - before - l.calls));
        const std::string body = "SELECT logged_calls.call_no FROM logged_calls WHERE " + where;
        // The rows a page read newest first needs, and those read from the
        // far end: a page of either direction finds all its rows.
        parts.push_back("SELECT kb_first" + n + ".call_no FROM (" + body + std::string(kNewestFirst) + " LIMIT " +
                        reach(":kb_before" + n) + ") kb_first" + n);
        parts.push_back("SELECT kb_last" + n + ".call_no FROM (" + body + std::string(kOldestFirst) + " LIMIT " +
                        reach(":kb_after" + n) + ") kb_last" + n);
        before += l.calls;
    }
    if (parts.empty()) return "";
    std::string rows;
    for (size_t i = 0; i < parts.size(); ++i) rows += (i ? " UNION ALL " : "") + parts[i];
    return s.tests.among("logged_calls.call_no", rows);
}

}  // namespace kb_levels
