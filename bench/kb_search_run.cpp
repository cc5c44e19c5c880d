// One knowledge-base search as the results page makes it.
#include "bench/kb_search_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "calls/kb/nv_knowledgebase.h"

namespace kb_bench {

using platform::Value;
using platform::db::Param;
using platform::db::Transaction;

// Builds the search statement through nv_knowledgebase, counts the list unless a carried total is
// given, then reads one page of 20 with LIMIT/OFFSET; count stays -1 when either statement fails.
Found search(Transaction& t, const std::string& select, const Case& c, bool index, long page_no, Carried* carried) {
    const std::string& words = c.words;
    const int32_t option = c.option;
    const int16_t user = c.user;
    constexpr int32_t kConnection = 1;
    Found found;
    std::vector<Param> params;
    std::string count;
    const int32_t product = c.product;
    nv_knowledgebase kb(&t, 16, index);
    // A carried total of 0 or more means the count was already read, so its counted state goes to
    // kb and no count statement runs.
    const bool given = carried && carried->total >= 0;
    if (given) kb.set_counted(carried->counted);
    kb_sets::WindowRows window;
    const std::string sql =
        kb.of_getsqlstatement(select, words, product, 1, option, kConnection, user, params, &count, &window);
    // The first search of a carried pair stores kb's counted state for the next page.
    if (carried && !given) carried->counted = kb.counted();
    // The page, as paged retrieval reads it: rows picked by the sets of
    // calls are the window itself.
    if (window) {
        // The window picks the page's rows itself, e.g. page_no 2 asks for rows 21 to 40; their
        // params go first.
        std::vector<Param> picked = window((page_no - 1) * 20 + 1, page_no * 20);
        params.insert(params.begin(), picked.begin(), picked.end());
    }
    params.emplace_back("ai_timezoneoffset", Value(0));
    params.emplace_back("hd_window_rows", Value(20));
    // With a window the rows are already the page, so skip is 0; otherwise page 3 skips 40 rows.
    params.emplace_back("hd_window_skip", Value(window ? 0L : (page_no - 1) * 20));
    if (const char* show = std::getenv("HD_BENCH_KB_SHOW"); show && std::string(show) == "1") {
        std::printf("-- count\n%s\n-- page\n%s LIMIT :hd_window_rows OFFSET :hd_window_skip\n-- values\n",
                    t.render(count).c_str(), t.render(sql).c_str());
        for (const Param& p : params) std::printf("%s = %s\n", p.name.c_str(), p.value.to_text().c_str());
    }
    std::vector<Value> row{Value()};
    if (given) {
        found.count = carried->total;
    } else {
        if (t.select_into(count, params, row, std::vector<platform::db::Want>{platform::db::Want::Number}) < 0)
            return found;
        // A count that is not a number is taken as 0, which later skips the page query.
        found.count = row[0].kind() == platform::Kind::Number ? static_cast<long>(row[0].num()) : 0;
        if (carried) carried->total = found.count;
    }
    const long total = found.count;
    // Reset so a failing page query still reports -1.
    found.count = -1;
    // Paged retrieval reads no row of an empty list.
    const std::string page = sql + " LIMIT :hd_window_rows OFFSET :hd_window_skip";
    const long rc = total == 0 ? 0 : t.query(page, params, {}, [&](const std::vector<Value>& r) {
        found.page.push_back(r[0].num());
        return true;
    });
    if (rc < 0) return found;
    found.count = total;
    return found;
}

double percentile(const std::vector<double>& v, double p) {
    std::vector<double> s(v);
    std::sort(s.begin(), s.end());
    // Index is p*(n-1) truncated: 5 values at p 0.5 give s[2], at p 1 the largest.
    return s.empty() ? 0 : s[static_cast<size_t>(p * static_cast<double>(s.size() - 1))];
}

}  // namespace kb_bench
