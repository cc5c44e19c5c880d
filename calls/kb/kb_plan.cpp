// The knowledge-base search's reading plan.
#include "calls/kb/kb_plan.h"

namespace kb_plan {

namespace {

// Whether a keyword is known to be found in no call.
bool nowhere(const Keyword& k) { return k.calls && *k.calls == 0; }

// A keyword's calls from the text index cost about as many rows as they
// are; a walk in list order passes about 20 * all / found rows for a page
// of 20. The index serves the page when it is the cheaper (counts unknown:
// always).
bool index_finds_page_sooner(const Keyword& k, const std::optional<long>& all) {
    if (!k.calls || !k.staff_calls || !all) return true;
    return static_cast<double>(*k.staff_calls) * static_cast<double>(*k.calls) < 20.0 * static_cast<double>(*all);
}

// Counting through the index beats reading every call while the candidates
// are a small share of the calls.
bool index_counts_sooner(long candidates, const std::optional<long>& all) { return !all || candidates < *all / 4; }

bool rarer(const Keyword& a, const Keyword& b) {
    if (!a.staff_calls) return false;
    return !b.staff_calls || *a.staff_calls < *b.staff_calls;
}

}  // namespace

Plan choose(const Search& s) {
    Plan p;
    const size_t n = s.keywords.size();
    p.page_index.assign(n, false);
    p.count_index.assign(n, false);
    p.constant = !s.any || n < 2;
    if (n == 0) {
        if (!s.product && s.text_calls) p.total = *s.text_calls;
        return p;
    }
    bool found_nowhere = s.any;
    for (const Keyword& k : s.keywords) found_nowhere = s.any ? found_nowhere && nowhere(k) : found_nowhere || nowhere(k);
    if (found_nowhere) {
        p.total = 0;
        return p;
    }
    if (n == 1 && !s.product && s.keywords[0].calls) p.total = *s.keywords[0].calls;
    if (p.constant) {
        // One keyword's index gives the candidates: the rarest that it serves.
        size_t driver = n;
        for (size_t i = 0; i < n; ++i)
            if (s.keywords[i].indexable && (driver == n || rarer(s.keywords[i], s.keywords[driver]))) driver = i;
        if (driver == n) return p;
        const Keyword& d = s.keywords[driver];
        p.page_index[driver] = index_finds_page_sooner(d, s.staff_text_calls);
        p.count_index[driver] = !p.total && (!d.staff_calls || index_counts_sooner(*d.staff_calls, s.staff_text_calls));
        return p;
    }
    // Any keyword: the list is ranked, so the page needs every call found, as
    // the count does; every keyword's calls are candidates, so every keyword
    // needs the index.
    long sum = 0;
    bool known = true, indexable = true;
    for (const Keyword& k : s.keywords) {
        indexable = indexable && k.indexable;
        if (k.staff_calls && k.calls) sum += *k.staff_calls;
        else known = false;
    }
    const bool by_index = indexable && (!known || index_counts_sooner(sum, s.staff_text_calls));
    if (!by_index && known && s.text_calls && s.staff_text_calls) {
        p.by_level = true;
        // More keywords, or a product the kept counts do not split: the
        // levels are counted over the calls found (the product's alone).
        if (n > 2 || s.product) {
            p.count_levels = true;
            return p;
        }
        const size_t r = rarer(s.keywords[1], s.keywords[0]) ? 1 : 0;
        // The calls holding both come from the rarer keyword's index only
        // when it is rare: its candidates are read one by one and tested,
        // every call a parallel scan tests in blocks.
        if (s.keywords[r].indexable && *s.keywords[r].staff_calls < *s.staff_text_calls / (s.parallel_scan ? 32 : 16))
            p.pair_index = r;
        return p;
    }
    if (!by_index) return p;
    p.page_index.assign(n, true);
    p.count_index.assign(n, true);
    return p;
}

bool index_reads_level_sooner(long level_calls, long index_calls, std::optional<long> staff_text_calls) {
    if (!staff_text_calls) return true;
    if (level_calls <= 0) return false;
    return static_cast<double>(index_calls) * static_cast<double>(level_calls) <
           20.0 * static_cast<double>(*staff_text_calls);
}

}  // namespace kb_plan
