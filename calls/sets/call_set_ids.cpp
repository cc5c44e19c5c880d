// Call numbers and the dense ids the sets hold.
#include "calls/sets/call_set_ids.h"

#include <algorithm>
#include <limits>

#include "calls/sets/call_set_bytes.h"

namespace call_sets {

// The first of by_number_ whose number is not below n (lower) or above it (upper).
std::vector<uint32_t>::const_iterator CallIds::lower(int64_t n) const {
    // by_number_ holds ids, not numbers, so both searches compare through numbers_[id]. The list
    // stays sorted by number.
    return std::lower_bound(by_number_.begin(), by_number_.end(), n,
                            [this](uint32_t id, int64_t x) { return numbers_[id] < x; });
}

std::vector<uint32_t>::const_iterator CallIds::upper(int64_t n) const {
    return std::upper_bound(by_number_.begin(), by_number_.end(), n,
                            [this](int64_t x, uint32_t id) { return x < numbers_[id]; });
}

std::optional<uint32_t> CallIds::find(int64_t number) const {
    const auto it = lower(number);
    // A number is either in the sorted list or waiting in others_, never in both.
    if (it != by_number_.end() && numbers_[*it] == number) return *it;
    const auto other = others_.find(number);
    if (other != others_.end()) return other->second;
    return std::nullopt;
}

std::optional<uint32_t> CallIds::add(int64_t number) {
    // The check stops at max - 1, so the id 4294967295 is never given out.
    if (numbers_.size() >= std::numeric_limits<uint32_t>::max()) return std::nullopt;
    const auto id = static_cast<uint32_t>(numbers_.size());
    numbers_.push_back(number);
    // Once any number waits in others_, every later number waits there too until merge().
    if (others_.empty() && (by_number_.empty() || numbers_[by_number_.back()] < number)) {
        by_number_.push_back(id);
    } else {
        others_.emplace(number, id);
        // A map node costs several times an entry of the sorted list.
        if (others_.size() > 4096 && others_.size() > by_number_.size() / 8) merge();
    }
    return id;
}

bool CallIds::assign(std::vector<int64_t> numbers) {
    if (!numbers_.empty() || numbers.size() > std::numeric_limits<uint32_t>::max()) return false;
    std::vector<uint32_t> order(numbers.size());
    for (size_t id = 0; id < numbers.size(); ++id) order[id] = static_cast<uint32_t>(id);
    // After sorting, order[i] is the id of the i-th smallest number, so a repeated number shows up
    // as two neighbours that are equal.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return numbers[a] < numbers[b]; });
    for (size_t i = 1; i < order.size(); ++i)
        if (numbers[order[i]] == numbers[order[i - 1]]) return false;
    numbers_ = std::move(numbers);
    by_number_ = std::move(order);
    return true;
}

void CallIds::merge() {
    std::vector<uint32_t> all;
    all.reserve(by_number_.size() + others_.size());
    auto other = others_.begin();
    for (uint32_t id : by_number_) {
        // This is a two-way merge of two lists that both ascend by number. Numbers are distinct,
        // so no ties arise.
        for (; other != others_.end() && other->first < numbers_[id]; ++other) all.push_back(other->second);
        all.push_back(id);
    }
    for (; other != others_.end(); ++other) all.push_back(other->second);
    by_number_ = std::move(all);
    others_.clear();
}

std::vector<uint32_t> CallIds::within(int64_t from, int64_t to) const {
    std::vector<uint32_t> out;
    if (from > to) return out;
    // The sorted part comes first, then the matches from others_, so the result is not ordered as
    // a whole.
    out.assign(lower(from), upper(to));
    for (auto it = others_.lower_bound(from); it != others_.end() && it->first <= to; ++it) out.push_back(it->second);
    return out;
}

size_t CallIds::count_within(int64_t from, int64_t to) const {
    if (from > to) return 0;
    // The gap between the two bounds is the count within the sorted list.
    size_t n = static_cast<size_t>(upper(to) - lower(from));
    for (auto it = others_.lower_bound(from); it != others_.end() && it->first <= to; ++it) ++n;
    return n;
}

size_t CallIds::bytes() const {
    return heap_of(numbers_) + heap_of(by_number_) + others_.size() * kTreeNode<int64_t, uint32_t>;
}

}  // namespace call_sets
