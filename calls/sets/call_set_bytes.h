// What the sets of calls hold on the heap (docs/call-sets.md, "Starting and
// memory"): every allocation at the size the allocator hands out for it, so
// that the memory bound counts what the process holds, not what the sets
// would take serialised. CRoaring has no hooks for its memory; its sets are
// read through their containers, and the allocator says what each holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <roaring/roaring.hh>

namespace call_sets {

// The bytes an allocation of n bytes holds: glibc's chunk, n and its size
// word rounded up to 16 bytes, at least 32 (0 for none). A chunk mapped
// apart (128 KiB and more) is rounded to a page, which this leaves out: at
// most a page of such an allocation.
constexpr size_t heap_chunk(size_t n) {
    if (n == 0) return 0;
    const size_t chunk = (n + sizeof(size_t) + 15) & ~size_t{15};
    return chunk < 32 ? 32 : chunk;
}

// The most a new allocation of n bytes may hold: glibc hands out a free
// chunk whole when what would be left is under its 32-byte minimum.
constexpr size_t heap_chunk_at_most(size_t n) { return n == 0 ? 0 : heap_chunk(n) + 16; }

// What an allocation made by malloc holds: the chunk of the room the
// allocator says it has (glibc: exactly its chunk; a sanitizer's allocator
// says what was asked for, and the chunk is what glibc would hold). Null: 0.
size_t heap_held(const void* p);

// The heap of a vector's array, from its capacity; of a string's text
// past its own small buffer.
template <class T>
size_t heap_of(const std::vector<T>& v) {
    return heap_chunk(v.capacity() * sizeof(T));
}
inline size_t heap_of(const std::string& s) {
    return s.capacity() > std::string().capacity() ? heap_chunk(s.capacity() + 1) : 0;
}

// A node of a std::map (libstdc++: its colour and three links, then the
// entry) and of a std::unordered_map whose hash is not kept in the node
// (integer keys: a link, then the entry); a hash map's buckets (one is
// held in the map itself).
template <class K, class V>
inline constexpr size_t kTreeNode = heap_chunk(4 * sizeof(void*) + sizeof(std::pair<const K, V>));
template <class K, class V>
inline constexpr size_t kHashNode = heap_chunk(sizeof(void*) + sizeof(std::pair<const K, V>));
template <class Map>
size_t heap_of_buckets(const Map& m) {
    return m.bucket_count() > 1 ? heap_chunk(m.bucket_count() * sizeof(void*)) : 0;
}

// The heap a set holds beyond its own struct: its array of containers
// (keys, pointers and type codes in one allocation), each container and
// its array, as the allocator says. A pass over the set's containers.
size_t heap_of(const Roaring& s);

// Adds or removes id, and answers by how many bytes s may have grown (0
// when it did not): the container of id and the set's array of containers
// before and after, from their capacities, without a pass over s.
size_t add_counted(Roaring& s, uint32_t id);
size_t remove_counted(Roaring& s, uint32_t id);

}  // namespace call_sets
