// The calls' places in the sets (docs/call-sets.md): every call held gets a
// dense id, and the sets hold ids, not call numbers, so that the memory
// follows the number of calls whatever their numbers (a first call
// numbered 2024000001, numbers past 2^32 on SQLite, negative ones). An id
// stays its call's for the index's life, also once the call is gone: a
// search found with an older view still names the calls it found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace call_sets {

// Call numbers the sets hold: every whole number that no other whole
// number reads as (the database layer reads numbers as doubles, and past
// 2^53 - 1 two numbers read as one).
inline constexpr int64_t kLargestCallNo = (int64_t{1} << 53) - 1;
inline bool holdable_call_no(int64_t no) { return no >= -kLargestCallNo && no <= kLargestCallNo; }

class CallIds {
public:
    // The id of a call number given an id before; nullopt otherwise.
    [[nodiscard]] std::optional<uint32_t> find(int64_t number) const;
    // A new id for a number that has none (find() said so); nullopt when
    // every 32-bit id is taken.
    [[nodiscard]] std::optional<uint32_t> add(int64_t number);
    // Ids 0, 1, ... for numbers in turn, on an empty list; false (nothing
    // changed) when a number repeats or there are more than 32-bit ids.
    [[nodiscard]] bool assign(std::vector<int64_t> numbers);
    int64_t number(uint32_t id) const { return numbers_[id]; }
    size_t size() const { return numbers_.size(); }

    // The ids of the numbers from..to (both included), in no order, and
    // how many there are (without making the list).
    std::vector<uint32_t> within(int64_t from, int64_t to) const;
    size_t count_within(int64_t from, int64_t to) const;

    // The heap held (call_set_bytes.h), at no cost.
    size_t bytes() const;

private:
    void merge();
    std::vector<uint32_t>::const_iterator lower(int64_t number) const;
    std::vector<uint32_t>::const_iterator upper(int64_t number) const;

    std::vector<int64_t> numbers_;  // by id
    // The ids by number (four bytes a call); an id given later for a number
    // below the last one waits in others_, merged in once they are many.
    std::vector<uint32_t> by_number_;
    std::map<int64_t, uint32_t> others_;
};

}  // namespace call_sets
