// The search panel's criteria as set operations.
#include "calls/sets/call_sets_panel.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace call_sets {

namespace {

// The calls of set whose date lies in [from, to] (microseconds): a null
// date is in no range.
Set within_dates(const Index& index, const Set& calls, int64_t from, int64_t to) {
    std::vector<uint32_t> kept;
    for (uint32_t no : calls) {
        const int64_t key = index.order(no);
        if (key == std::numeric_limits<int64_t>::min()) continue;
        const int64_t micros = key >> 6;  // order_key(): the instant, then a text length below 64
        if (micros >= from && micros <= to) kept.push_back(no);
    }
    return Set(kept.size(), kept.data());
}

Set call_range(int64_t from, int64_t to) {
    Set out;
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, std::numeric_limits<uint32_t>::max());
    if (from <= to) out.addRange(static_cast<uint64_t>(from), static_cast<uint64_t>(to) + 1);
    return out;
}

}  // namespace

Set panel_find(const Index& index, const PanelQuery& q) {
    // Sets made here, and every set to intersect (made or held), smallest first.
    std::vector<std::unique_ptr<Set>> made;
    std::vector<const Set*> all;
    auto take = [&](Set s) {
        made.push_back(std::make_unique<Set>(std::move(s)));
        all.push_back(made.back().get());
    };
    const std::pair<Criterion, int32_t> columns[] = {{Criterion::logged_by, q.logged_by},
                                                     {Criterion::product, q.product},
                                                     {Criterion::assigned_to, q.assigned_to},
                                                     {Criterion::status, q.status}};
    for (const auto& [column, value] : columns)
        if (value > 0) take(index.criterion(column, value));
    if (q.call_range) take(call_range(q.call_range->first, q.call_range->second));
    if (q.every_customer) {
        all.push_back(&index.listed());
    } else {
        std::vector<Set> theirs;
        for (int32_t c : q.customers) theirs.push_back(index.criterion(Criterion::customer, c));
        std::vector<const Set*> parts;
        for (const Set& s : theirs) parts.push_back(&s);
        take(parts.empty() ? Set() : Set::fastunion(parts.size(), parts.data()));
    }
    if (q.open_only) all.push_back(&index.open());
    std::sort(all.begin(), all.end(), [](const Set* a, const Set* b) { return a->cardinality() < b->cardinality(); });
    Set found = *all.front();
    for (size_t i = 1; i < all.size() && !found.isEmpty(); ++i) found &= *all[i];

    if (q.every_customer) {
        // Calls naming a customer that is not there (written without the
        // foreign key's check): the join drops them.
        std::vector<int32_t> there(q.customers);
        std::sort(there.begin(), there.end());
        for (int32_t c : index.values(Criterion::customer))
            if (!std::binary_search(there.begin(), there.end(), c)) found -= index.criterion(Criterion::customer, c);
    }
    if (q.date_range) found = within_dates(index, found, q.date_range->first, q.date_range->second);
    return found;
}

bool dates_exact(const Index& index) { return index.odd_dates().isEmpty(); }

}  // namespace call_sets
