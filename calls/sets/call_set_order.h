// Calls of a set in the lists' order (date_logged DESC, call_no DESC, a
// null date last), read a window at a time without sorting the set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "calls/sets/call_set_index.h"

namespace call_sets {

// The numbers of the calls at positions from..to (0-based, to exclusive,
// clamped to the set's size) of calls in the lists' order, in that order.
// The ids run in that order but for the index's strays: a window costs a
// few lookups by rank whatever its depth, and a merge with the set's
// strays; past a few thousand strays, one pass over the set (a selection of
// the few kept, from whichever end is nearer), never a sort of it.
std::vector<int64_t> in_list_order(const Index& index, const Set& calls, uint64_t from, uint64_t to);

// Whether windows of calls are picked by rank (its strays are few enough
// to sort for each window), not by one pass over it.
bool by_rank(const Index& index, const Set& calls);

// A copy of an index whose ids run in the lists' order again, its strays
// put back in their places (the ids of calls gone are not kept): every call
// as the index holds it, gram_words as it was made with. Made a part at a
// time, so that the index may change between parts (each part read while
// it does not); the calls changed meanwhile are put again as the index
// holds them at the end. The copy stays within max_bytes (0: no bound;
// checked at every call), or is given up.
class InOrder {
public:
    // The calls of index now; then their ids in the copy, in their order
    // (a sort: no lock of the index needed).
    InOrder(const Index& index, size_t gram_words, size_t max_bytes);
    void start();
    // Copies the next calls, up to n, as index holds them now; false once
    // the copy is given up.
    bool copy(const Index& index, size_t n);
    bool copied() const { return !copy_ || next_ == ids_.size(); }
    // Compresses the copy (costly at size: no lock of the index needed).
    void settle();
    // Puts the calls numbered changed (since they were copied) again as
    // index holds them now, or removes them; false once given up.
    [[nodiscard]] bool again(const Index& index, const std::vector<int64_t>& changed);
    // The copy; nullptr when given up.
    [[nodiscard]] std::unique_ptr<Index> take();

private:
    size_t max_bytes_;
    std::unique_ptr<Index> copy_;
    std::vector<uint32_t> ids_;  // of index, in its order of ids
    std::vector<std::pair<int64_t, int64_t>> places_;  // theirs, until start()
    size_t next_ = 0;
};

// The copy in order made at once, nothing changing meanwhile.
std::unique_ptr<Index> in_order(const Index& index, size_t gram_words, size_t max_bytes);

// The calls of set whose date lies in [from, to] (microseconds since 1970,
// as key_micros() gives them); a null date is in no range.
Set within_dates(const Index& index, const Set& calls, int64_t from, int64_t to);

}  // namespace call_sets
