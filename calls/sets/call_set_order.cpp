// Calls of a set in the lists' order.
#include "calls/sets/call_set_order.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace call_sets {

namespace {

using Place = std::pair<int64_t, int64_t>;  // order key, call number

Place place(const Index& index, uint32_t id) { return {index.order(id), index.number(id)}; }

// Strays in a set past which a window is picked by one pass over the set:
// sorting them for every window would cost more.
constexpr uint64_t kStraysMost = 4096;

// The first n of calls by better (a strict order), in that order: a heap of
// n while n is small beside the set, else the whole set partly sorted.
template <class Better>
std::vector<Place> first_n(const Index& index, const Set& calls, uint64_t n, Better better) {
    std::vector<Place> kept;
    if (n == 0) return kept;
    const uint64_t size = calls.cardinality();
    if (n * 8 >= size) {
        kept.reserve(size);
        for (uint32_t id : calls) kept.push_back(place(index, id));
        const auto end = kept.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(n, kept.size()));
        std::partial_sort(kept.begin(), end, kept.end(), better);
        kept.erase(end, kept.end());
        return kept;
    }
    // A heap whose top is the worst call kept.
    kept.reserve(n + 1);
    for (uint32_t id : calls) {
        const Place k = place(index, id);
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

// The window by one pass over the set, from whichever end is nearer.
std::vector<int64_t> by_one_pass(const Index& index, const Set& calls, uint64_t from, uint64_t to) {
    const uint64_t size = calls.cardinality();
    std::vector<int64_t> out;
    const auto newer = [](const Place& a, const Place& b) { return a > b; };
    const auto older = [](const Place& a, const Place& b) { return a < b; };
    if (to <= size - from) {
        const std::vector<Place> kept = first_n(index, calls, to, newer);
        for (uint64_t i = from; i < to; ++i) out.push_back(kept[i].second);
    } else {
        const std::vector<Place> kept = first_n(index, calls, size - from, older);
        for (uint64_t i = size - from; i-- > size - to;) out.push_back(kept[i].second);
    }
    return out;
}

// The calls of a set held in the lists' order (ids rising with it), newest
// first, read by rank.
class Ranked {
public:
    explicit Ranked(const Set& calls) : calls_(calls), size_(calls.cardinality()) {}
    uint64_t size() const { return size_; }
    // The i-th newest.
    uint32_t nth(uint64_t i) const {
        uint32_t id = 0;
        (void)calls_.select(static_cast<uint32_t>(size_ - 1 - i), &id);
        return id;
    }
    // The i-th newest and the n after it (fewer at the end), newest first.
    std::vector<uint32_t> run(uint64_t i, uint64_t n) const {
        n = std::min(n, size_ - std::min(i, size_));
        std::vector<uint32_t> out;
        if (n == 0) return out;
        out.reserve(n);
        auto it = calls_.begin();
        it.equalorlarger(nth(i + n - 1));
        for (uint64_t k = 0; k < n; ++k, ++it) out.push_back(*it);
        std::reverse(out.begin(), out.end());
        return out;
    }

private:
    const Set& calls_;
    uint64_t size_;
};

}  // namespace

bool by_rank(const Index& index, const Set& calls) {
    return index.strays().isEmpty() || calls.and_cardinality(index.strays()) <= kStraysMost;
}

InOrder::InOrder(const Index& index, size_t gram_words, size_t max_bytes)
    : max_bytes_(max_bytes), copy_(std::make_unique<Index>(gram_words)) {
    places_.reserve(index.call_count());
    ids_.reserve(index.call_count());
    for (uint32_t id : index.calls()) {
        ids_.push_back(id);
        places_.push_back(place(index, id));
    }
}

void InOrder::start() {
    if (copy_ && (!copy_->expect(std::exchange(places_, {})) || !copy_->within(max_bytes_))) copy_.reset();
}

bool InOrder::copy(const Index& index, size_t n) {
    // A call gone since keeps its id in the copy, holding nothing.
    for (const size_t end = std::min(ids_.size(), next_ + n); copy_ && next_ < end; ++next_)
        if (index.calls().contains(ids_[next_]) &&
            (!copy_->put(index.row(ids_[next_])) || !copy_->within(max_bytes_)))
            copy_.reset();
    return copy_ != nullptr;
}

void InOrder::settle() {
    if (!copy_) return;
    copy_->optimize();
    copy_->refresh();
}

bool InOrder::again(const Index& index, const std::vector<int64_t>& changed) {
    for (size_t i = 0; copy_ && i < changed.size(); ++i) {
        const Set now = index.numbered(changed[i], changed[i]);
        if (now.isEmpty()) copy_->remove(changed[i]);
        else if (!copy_->put(index.row(now.minimum())) || !copy_->within(max_bytes_)) copy_.reset();
    }
    return copy_ != nullptr;
}

std::unique_ptr<Index> InOrder::take() {
    if (!copy_) return nullptr;
    copy_->refresh();
    if (!copy_->within(max_bytes_)) return nullptr;
    return std::move(copy_);
}

std::unique_ptr<Index> in_order(const Index& index, size_t gram_words, size_t max_bytes) {
    InOrder copy(index, gram_words, max_bytes);
    copy.start();
    if (!copy.copy(index, index.call_count())) return nullptr;
    copy.settle();
    return copy.take();
}

std::vector<int64_t> in_list_order(const Index& index, const Set& calls, uint64_t from, uint64_t to) {
    const uint64_t size = calls.cardinality();
    to = std::min(to, size);
    if (from >= to) return {};
    if (!by_rank(index, calls)) return by_one_pass(index, calls, from, to);
    const Set& all_strays = index.strays();
    const Set strays = all_strays.isEmpty() ? Set() : calls & all_strays;
    const Set in_order = strays.isEmpty() ? Set() : calls - strays;
    const Ranked ranked(strays.isEmpty() ? calls : in_order);
    std::vector<Place> loose;  // the strays, newest first
    for (uint32_t id : strays) loose.push_back(place(index, id));
    std::sort(loose.begin(), loose.end(), std::greater<>());
    // How many strays come before position from: the fewest j for which
    // the j-th stray is not newer than the call in order just before.
    uint64_t lo = from > ranked.size() ? from - ranked.size() : 0, hi = std::min<uint64_t>(loose.size(), from);
    while (lo < hi) {
        const uint64_t j = lo + (hi - lo) / 2;
        if (loose[j] > place(index, ranked.nth(from - j - 1))) lo = j + 1;
        else hi = j;
    }
    // Both runs from there, merged.
    const std::vector<uint32_t> run = ranked.run(from - lo, to - from);
    std::vector<int64_t> out;
    out.reserve(to - from);
    size_t s = lo, r = 0;
    while (out.size() < to - from) {
        const bool stray = r == run.size() || (s < loose.size() && loose[s] > place(index, run[r]));
        out.push_back(stray ? loose[s++].second : index.number(run[r++]));
    }
    return out;
}

Set within_dates(const Index& index, const Set& calls, int64_t from, int64_t to) {
    if (from > to) return Set();
    // The calls in order whose instant lies within are one run of ids.
    const Ranked ordered(index.ordered());
    auto first_not_before = [&](int64_t micros) {
        // Ranked counts from the newest: the rank from the oldest is n - 1 - i.
        uint64_t lo = 0, hi = ordered.size();
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            const int64_t key = index.order(ordered.nth(ordered.size() - 1 - mid));
            if (key == std::numeric_limits<int64_t>::min() || key_micros(key) < micros) lo = mid + 1;
            else hi = mid;
        }
        return lo;  // rank from the oldest
    };
    const uint64_t first = first_not_before(from), end = to == std::numeric_limits<int64_t>::max()
                                                             ? ordered.size()
                                                             : first_not_before(to + 1);
    Set out;
    if (first < end) {
        const uint32_t lo = ordered.nth(ordered.size() - 1 - first), hi = ordered.nth(ordered.size() - end);
        Set run;
        run.addRange(lo, uint64_t{hi} + 1);
        out = (calls & run) - index.strays();
    }
    std::vector<uint32_t> kept;
    for (uint32_t id : calls & index.strays()) {
        const int64_t key = index.order(id);
        if (key != std::numeric_limits<int64_t>::min() && key_micros(key) >= from && key_micros(key) <= to)
            kept.push_back(id);
    }
    out.addMany(kept.size(), kept.data());
    return out;
}

}  // namespace call_sets
