// The knowledge-base search's reading plan.
#include "calls/kb/kb_plan.h"

namespace kb_plan {

namespace {

// Whether a keyword is known to be found in no call.
bool nowhere(const Keyword& k) { return k.calls && *k.calls == 0; }

// A keyword's calls from the text index cost about as many rows as they
// are; a walk in list order passes about 20 * all / found rows for a page
// of 20. The index serves the keyword when it is the cheaper (unknown
// counts: always).
bool index_cheaper(const Keyword& k, const std::optional<long>& all) {
    if (!k.calls || !k.staff_calls || !all) return true;
    return static_cast<double>(*k.staff_calls) * static_cast<double>(*k.calls) < 20.0 * static_cast<double>(*all);
}

bool rarer(const Keyword& a, const Keyword& b) {
    if (!a.staff_calls) return false;
    return !b.staff_calls || *a.staff_calls < *b.staff_calls;
}

}  // namespace

Plan choose(const Search& s) {
    Plan p;
    const size_t n = s.keywords.size();
    p.indexed.assign(n, false);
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
        if (driver < n && index_cheaper(s.keywords[driver], s.staff_text_calls)) p.indexed[driver] = true;
        return p;
    }
    // Any keyword: every keyword's calls are candidates, so every keyword
    // needs the index, and when they are most calls reading all is no dearer.
    long sum = 0;
    bool known = s.staff_text_calls.has_value();
    for (const Keyword& k : s.keywords) {
        if (!k.indexable) return p;
        if (k.staff_calls) sum += *k.staff_calls;
        else known = false;
    }
    if (known && sum >= *s.staff_text_calls / 4) return p;
    p.indexed.assign(n, true);
    return p;
}

}  // namespace kb_plan
