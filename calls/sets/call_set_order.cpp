// Calls of a set in the lists' order.
#include "calls/sets/call_set_order.h"

#include <algorithm>
#include <utility>

namespace call_sets {

namespace {

using Keyed = std::pair<int64_t, int64_t>;  // order key, call number

// The first n of calls by better (a strict order), in that order: a heap of
// n while n is small beside the set, else the whole set partly sorted.
template <class Better>
std::vector<Keyed> first_n(const Index& index, const Set& calls, uint64_t n, Better better) {
    std::vector<Keyed> kept;
    if (n == 0) return kept;
    const uint64_t size = calls.cardinality();
    if (n * 8 >= size) {
        kept.reserve(size);
        for (uint32_t id : calls) kept.emplace_back(index.order(id), index.number(id));
        const auto end = kept.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(n, kept.size()));
        std::partial_sort(kept.begin(), end, kept.end(), better);
        kept.erase(end, kept.end());
        return kept;
    }
    // A heap whose top is the worst call kept.
    kept.reserve(n + 1);
    for (uint32_t id : calls) {
        const Keyed k{index.order(id), index.number(id)};
        if (kept.size() < n) {
            kept.push_back(k);
            std::push_heap(kept.begin(), kept.end(), better);
        } else if (better(k, kept.front())) {
            std::pop_heap(kept.begin(), kept.end(), better);
            kept.back() = k;
            std::push_heap(kept.begin(), kept.end(), better);
        }
    }
    std::sort_heap(kept.begin(), kept.end(), better);
    return kept;
}

}  // namespace

std::vector<int64_t> in_list_order(const Index& index, const Set& calls, uint64_t from, uint64_t to) {
    const uint64_t size = calls.cardinality();
    to = std::min(to, size);
    std::vector<int64_t> out;
    if (from >= to) return out;
    // The newest first; from the far end the oldest first, turned round.
    const auto newer = [](const Keyed& a, const Keyed& b) { return a > b; };
    const auto older = [](const Keyed& a, const Keyed& b) { return a < b; };
    if (to <= size - from) {
        const std::vector<Keyed> kept = first_n(index, calls, to, newer);
        for (uint64_t i = from; i < to; ++i) out.push_back(kept[i].second);
    } else {
        const std::vector<Keyed> kept = first_n(index, calls, size - from, older);
        for (uint64_t i = size - from; i-- > size - to;) out.push_back(kept[i].second);
    }
    return out;
}

}  // namespace call_sets
