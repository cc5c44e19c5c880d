// The heap the sets hold, read through CRoaring's containers.
#include "calls/sets/call_set_bytes.h"

#include <malloc.h>

namespace call_sets {

namespace {

// A set's array of containers: a pointer, a key and a type code a slot,
// in one allocation that starts with the pointers (CRoaring 0.2.66).
constexpr size_t kSlot = sizeof(void*) + sizeof(uint16_t) + sizeof(uint8_t);
// A bitmap container's 8 KiB come from posix_memalign at 32 bytes, which
// may keep up to that much more than its chunk.
constexpr size_t kBitmap = sizeof(uint64_t) * BITSET_CONTAINER_SIZE_IN_WORDS;
constexpr size_t kBitmapAlign = 32;

// What a container allocated: its struct, and its array (by capacity;
// the bitmap's is fixed).
struct Shape {
    const void* container = nullptr;
    uint8_t type = 0;
    size_t array = 0;  // bytes asked for
};

Shape shape_of(const void* c, uint8_t type) {
    switch (type) {
    case BITSET_CONTAINER_TYPE_CODE:
        return {c, type, kBitmap};
    case ARRAY_CONTAINER_TYPE_CODE:
        return {c, type, static_cast<size_t>(static_cast<const array_container_t*>(c)->capacity) * sizeof(uint16_t)};
    case RUN_CONTAINER_TYPE_CODE:
        return {c, type, static_cast<size_t>(static_cast<const run_container_t*>(c)->capacity) * sizeof(rle16_t)};
    default:  // shared (copy on write, which the index never asks for): counted by the pass
        return {c, type, 0};
    }
}

constexpr size_t kStruct = sizeof(array_container_t);
static_assert(sizeof(bitset_container_t) == kStruct && sizeof(run_container_t) == kStruct);

// The most a container made anew may hold, and the least one held did.
size_t at_most(const Shape& s) {
    const size_t array = s.type == BITSET_CONTAINER_TYPE_CODE ? heap_chunk_at_most(kBitmap + kBitmapAlign)
                                                              : heap_chunk_at_most(s.array);
    return heap_chunk_at_most(kStruct) + array;
}
size_t at_least(const Shape& s) { return heap_chunk(kStruct) + heap_chunk(s.array); }

// By how many bytes a container may have grown from before to after.
size_t grown(const Shape& before, const Shape& after) {
    if (before.container == after.container && before.type == after.type) {
        if (after.array <= before.array) return 0;
        return heap_chunk_at_most(after.array) - heap_chunk(before.array);
    }
    const size_t made = at_most(after), gone = before.container ? at_least(before) : 0;
    return made > gone ? made - gone : 0;
}

size_t heap_of_container(const void* c, uint8_t type) {
    switch (type) {
    case BITSET_CONTAINER_TYPE_CODE:
        return heap_held(c) + heap_held(static_cast<const bitset_container_t*>(c)->array);
    case ARRAY_CONTAINER_TYPE_CODE:
        return heap_held(c) + heap_held(static_cast<const array_container_t*>(c)->array);
    case RUN_CONTAINER_TYPE_CODE:
        return heap_held(c) + heap_held(static_cast<const run_container_t*>(c)->runs);
    case SHARED_CONTAINER_TYPE_CODE: {
        const auto* shared = static_cast<const shared_container_t*>(c);
        return heap_held(c) + heap_of_container(shared->container, shared->typecode);
    }
    default:
        return heap_held(c);
    }
}

// Adds or removes id, answering the growth of the set's array of containers
// and of the container of id.
size_t changed(Roaring& s, uint32_t id, bool add) {
    roaring_array_t& ra = s.roaring.high_low_container;
    const auto key = static_cast<uint16_t>(id >> 16);
    const int32_t slots = ra.allocation_size, size = ra.size;
    const int32_t at = ra_get_index(&ra, key);
    const Shape before = at >= 0 ? shape_of(ra.containers[at], ra.typecodes[at]) : Shape{};
    if (add ? !s.addChecked(id) : !s.removeChecked(id)) return 0;
    size_t out = 0;
    if (ra.allocation_size > slots)
        out += heap_chunk_at_most(static_cast<size_t>(ra.allocation_size) * kSlot) -
               heap_chunk(static_cast<size_t>(slots) * kSlot);
    if (ra.size < size) return out;  // its container emptied and gone
    // A container made for id went where the search said it would.
    const int32_t now = at >= 0 ? at : -at - 1;
    return out + grown(before, shape_of(ra.containers[now], ra.typecodes[now]));
}

}  // namespace

size_t heap_held(const void* p) { return p ? heap_chunk(malloc_usable_size(const_cast<void*>(p))) : 0; }

size_t heap_of(const Roaring& s) {
    const roaring_array_t& ra = s.roaring.high_low_container;
    if (!ra.containers) return 0;
    size_t out = heap_held(ra.containers);
    // Should a version keep the keys and type codes apart, they count too.
    if (static_cast<const void*>(ra.keys) != static_cast<const void*>(ra.containers + ra.allocation_size))
        out += heap_held(ra.keys) + heap_held(ra.typecodes);
    for (int32_t i = 0; i < ra.size; ++i) out += heap_of_container(ra.containers[i], ra.typecodes[i]);
    return out;
}

size_t add_counted(Roaring& s, uint32_t id) { return changed(s, id, true); }
size_t remove_counted(Roaring& s, uint32_t id) { return changed(s, id, false); }

}  // namespace call_sets
