// Call numbers and the dense ids the sets hold.
#include "calls/sets/call_set_ids.h"

#include <algorithm>
#include <limits>

namespace call_sets {

namespace {

using Entry = std::pair<int64_t, uint32_t>;

auto lower(const std::vector<Entry>& v, int64_t number) {
    return std::lower_bound(v.begin(), v.end(), number, [](const Entry& e, int64_t n) { return e.first < n; });
}

auto upper(const std::vector<Entry>& v, int64_t number) {
    return std::upper_bound(v.begin(), v.end(), number, [](int64_t n, const Entry& e) { return n < e.first; });
}

}  // namespace

std::optional<uint32_t> CallIds::find(int64_t number) const {
    const auto it = lower(sorted_, number);
    if (it != sorted_.end() && it->first == number) return it->second;
    const auto other = others_.find(number);
    if (other != others_.end()) return other->second;
    return std::nullopt;
}

std::optional<uint32_t> CallIds::add(int64_t number) {
    if (numbers_.size() >= std::numeric_limits<uint32_t>::max()) return std::nullopt;
    const auto id = static_cast<uint32_t>(numbers_.size());
    numbers_.push_back(number);
    if (others_.empty() && (sorted_.empty() || sorted_.back().first < number)) {
        sorted_.emplace_back(number, id);
    } else {
        others_.emplace(number, id);
        // A map node costs several times an entry of the sorted list.
        if (others_.size() > 4096 && others_.size() > sorted_.size() / 8) merge();
    }
    return id;
}

bool CallIds::assign(std::vector<int64_t> numbers) {
    if (!numbers_.empty() || numbers.size() > std::numeric_limits<uint32_t>::max()) return false;
    std::vector<Entry> sorted;
    sorted.reserve(numbers.size());
    for (size_t id = 0; id < numbers.size(); ++id) sorted.emplace_back(numbers[id], static_cast<uint32_t>(id));
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].first == sorted[i - 1].first) return false;
    numbers_ = std::move(numbers);
    sorted_ = std::move(sorted);
    return true;
}

void CallIds::merge() {
    std::vector<Entry> all;
    all.reserve(sorted_.size() + others_.size());
    std::merge(sorted_.begin(), sorted_.end(), others_.begin(), others_.end(), std::back_inserter(all),
               [](const Entry& a, const Entry& b) { return a.first < b.first; });
    sorted_ = std::move(all);
    others_.clear();
}

std::vector<uint32_t> CallIds::within(int64_t from, int64_t to) const {
    std::vector<uint32_t> out;
    if (from > to) return out;
    for (auto it = lower(sorted_, from), end = upper(sorted_, to); it != end; ++it) out.push_back(it->second);
    for (auto it = others_.lower_bound(from); it != others_.end() && it->first <= to; ++it) out.push_back(it->second);
    return out;
}

size_t CallIds::count_within(int64_t from, int64_t to) const {
    if (from > to) return 0;
    size_t n = static_cast<size_t>(upper(sorted_, to) - lower(sorted_, from));
    for (auto it = others_.lower_bound(from); it != others_.end() && it->first <= to; ++it) ++n;
    return n;
}

size_t CallIds::bytes() const {
    // A map node: the links and colour, then the entry.
    constexpr size_t kNode = 32 + sizeof(std::pair<const int64_t, uint32_t>);
    return numbers_.capacity() * sizeof(int64_t) + sorted_.capacity() * sizeof(Entry) + others_.size() * kNode;
}

}  // namespace call_sets
