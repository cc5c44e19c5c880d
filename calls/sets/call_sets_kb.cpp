// The knowledge-base search from the sets of calls.
#include "calls/sets/call_sets_kb.h"

#include <algorithm>
#include <map>

#include "calls/sets/call_set_order.h"

namespace call_sets {

namespace {

// Option 2 searches the solution only, 3 the problem only, and any other value both texts.
std::vector<Text> searched(int option) {
    if (option == 2) return {Text::solution};
    if (option == 3) return {Text::problem};
    return {Text::problem, Text::solution};
}

}  // namespace

KbFound kb_find(const Index& index, const KbQuery& q) {
    const std::vector<Text> texts = searched(q.option);
    // Only levels of any of two keywords or more need where each is held.
    const bool ranked = q.any && q.keywords.size() > 1;
    Set found;
    std::vector<Set> anywhere;
    for (size_t i = 0; i < q.keywords.size(); ++i) {
        Set word, held;
        for (Text t : texts) {
            // A keyword's calls are the union over the searched texts. held stays empty unless
            // ranked, but it is still pushed so that anywhere[i] lines up with keyword i.
            word |= index.word_start(t, q.keywords[i]);
            if (ranked) held |= index.anywhere(t, q.keywords[i]);
        }
        // With no keywords found stays empty, so total is 0 and no level is returned.
        if (i == 0) found = std::move(word);
        else if (q.any) found |= word;
        else found &= word;
        anywhere.push_back(std::move(held));
    }
    found &= index.listed();
    if (q.product) found &= index.criterion(Criterion::product, *q.product);
    if (q.published) {
        found &= index.published();
        found &= index.closed();
    }
    KbFound out;
    out.total = found.cardinality();
    if (out.total == 0) return out;
    int all = 0;
    for (int t : q.times) all += t;
    // Unranked calls form one level whose relevance is the sum of all times.
    if (!ranked) {
        out.levels.push_back({all, std::move(found)});
        return out;
    }
    // Split by each keyword held anywhere; calls of one relevance so far
    // stay one cell, so the cells never pass the sum of the times.
    std::map<int, Set> cells{{0, std::move(found)}};
    // Example: keyword A typed twice and B once. The cells start as {0: found}, become {2: calls
    // holding A anywhere, 0: the rest}, then {3, 2, 1, 0}. Equal sums share one cell.
    for (size_t i = 0; i < q.keywords.size(); ++i) {
        std::map<int, Set> next;
        for (auto& [r, calls] : cells) {
            Set in = calls & anywhere[i];
            calls -= anywhere[i];
            if (!in.isEmpty()) next[r + q.times[i]] |= in;
            if (!calls.isEmpty()) next[r] |= calls;
        }
        cells = std::move(next);
    }
    // Walking the map backwards puts the highest relevance first.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) out.levels.push_back({it->first, std::move(it->second)});
    return out;
}

// Positions become from = first-1 and to = max(last,0), and each level takes its overlap as
// offsets within itself. Example: levels of 3 and 5 calls, first 2, last 6: the first level gives
// offsets 1 to 3, the second 0 to 3, so five calls.
std::vector<int64_t> kb_window(const Index& index, const KbFound& found, long first, long last) {
    std::vector<int64_t> out;
    if (first < 1) first = 1;
    uint64_t before = 0;
    for (const KbLevel& level : found.levels) {
        const uint64_t size = level.calls.cardinality();
        const auto from = static_cast<uint64_t>(first - 1), to = static_cast<uint64_t>(std::max(last, 0L));
        if (to > before && from < before + size) {
            const std::vector<int64_t> part = in_list_order(index, level.calls, from > before ? from - before : 0,
                                                             std::min(to - before, size));
            out.insert(out.end(), part.begin(), part.end());
        }
        before += size;
    }
    return out;
}

}  // namespace call_sets
