// The search panel's criteria as set operations.
#include "calls/sets/call_sets_panel.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "calls/sets/call_set_order.h"

namespace call_sets {

namespace {

// The calls of set numbered from..to.
Set within_numbers(const Index& index, const Set& calls, int64_t from, int64_t to) {
    std::vector<uint32_t> kept;
    for (uint32_t id : calls)
        if (const int64_t no = index.number(id); no >= from && no <= to) kept.push_back(id);
    return Set(kept.size(), kept.data());
}

// Calls numbered in a range, up to which their ids are gathered as a set.
constexpr size_t kFewNumbered = 65536;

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
    // A range of few calls is a set of their ids; a wide one is cheaper
    // as a pass over what the others found.
    bool range_later = false;
    if (q.call_range) {
        const auto [from, to] = *q.call_range;
        if (index.count_numbered(from, to) <= kFewNumbered) take(index.numbered(from, to));
        else range_later = true;
    }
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
    if (range_later) found = within_numbers(index, found, q.call_range->first, q.call_range->second);
    if (q.date_range) found = within_dates(index, found, q.date_range->first, q.date_range->second);
    return found;
}

bool dates_exact(const Index& index) { return index.odd_dates().isEmpty(); }

}  // namespace call_sets
