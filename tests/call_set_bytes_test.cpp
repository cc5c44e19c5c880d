// The bytes the sets of calls count (calls/sets/call_set_index.h) against
// the heap an index holds once built as a build builds it (the ids in the
// lists' order, every call put, compressed, refreshed) and once changed:
// the memory bound (HD_CALL_SETS_MB) holds what the index really takes,
// whatever the shape of its sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "calls/sets/call_set_bytes.h"
#include "calls/sets/call_set_index.h"

// AddressSanitizer replaces glibc's allocator: there every allocation is
// counted by hooks at the chunk glibc would give it.
#if defined(__SANITIZE_ADDRESS__)
#define HD_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HD_TEST_ASAN 1
#endif
#endif
#ifdef HD_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace {

using call_sets::CallRow;
using call_sets::Criterion;
using call_sets::Index;

#ifdef HD_TEST_ASAN
// Chunks taken less chunks given back since the hooks went in (modulo
// 2^64: what was taken before them is given back too).
size_t chunks_held = 0;
void on_malloc(const volatile void*, size_t n) { chunks_held += call_sets::heap_chunk(n); }
void on_free(const volatile void* p) {
    chunks_held -= call_sets::heap_chunk(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}
#endif

// The heap in use: glibc's chunks in use (its arenas and its chunks mapped
// apart); under AddressSanitizer, the chunks glibc would hand out for what
// was asked.
size_t heap_in_use() {
#ifdef HD_TEST_ASAN
    [[maybe_unused]] static const int hooked = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    return chunks_held;
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// A word drawn by rank: the first words of a list are in most texts.
std::string common_word(uint64_t& seed, int words) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(seed >> 11) / static_cast<double>(uint64_t{1} << 53);
    return "WORD" + std::to_string(static_cast<int>(u * u * words));
}

struct Install {
    const char* name;
    int calls;
    size_t gram_words;  // short pieces kept from this many words
    std::function<void(int k, uint64_t& seed, CallRow& row)> texts;
};

const Install kInstalls[] = {
    // Twelve words of 2,000 a text, drawn by rank: sets of every size, and
    // short pieces held by enough words to be kept.
    {"texts sharing words", 10000, 64,
     [](int, uint64_t& seed, CallRow& row) {
         for (auto& text : row.texts) {
             text = std::string();
             for (int w = 0; w < 12; ++w) *text += common_word(seed, 2000) + " ";
         }
     }},
    // Beside shared words, a serial number, a reference past the small
    // string's buffer and a name no other call has: sets of one call.
    {"texts with words of their own", 6000, call_sets::kGramWords,
     [](int k, uint64_t& seed, CallRow& row) {
         row.texts[0] = common_word(seed, 200) + " SN" + std::to_string(k * 7919 + 13) + " REFERENCE-NUMBER-" +
                        std::to_string(k) + " " + common_word(seed, 200);
         row.texts[1] = "CONTACT" + std::to_string(k) + " " + common_word(seed, 200);
     }},
    // Each word held by ten calls.
    {"sets of ten calls", 20000, call_sets::kGramWords,
     [](int k, uint64_t&, CallRow& row) {
         row.texts[0] = "P" + std::to_string(k / 10) + " Q" + std::to_string((k * 7) % 20000 / 10);
     }},
    // Few words, each held by most calls: bitmaps and runs.
    {"big sets", 70000, call_sets::kGramWords,
     [](int k, uint64_t&, CallRow& row) {
         row.texts[0] = std::string(k % 3 ? "PRINTER " : "") + (k % 5 ? "TONER " : "") + "ERROR";
         if (k % 2) row.texts[1] = "RESTARTED";
     }},
};

void PrintTo(const Install& install, std::ostream* out) { *out << install.name; }

CallRow row_of(const Install& install, int k, uint64_t& seed) {
    CallRow row;
    row.call_no = int64_t{k} + 1;
    row.order = int64_t{k} * 64;
    row.values[static_cast<size_t>(Criterion::status)] = k % 5;
    row.values[static_cast<size_t>(Criterion::customer)] = k % 700;
    row.values[static_cast<size_t>(Criterion::product)] = k % 13 ? k % 300 : call_sets::kNull;
    row.published = k % 4 == 0;
    row.closed = k % 5 != 0;
    row.open = !row.closed;
    install.texts(k, seed, row);
    return row;
}

// The count within a tenth of the heap the index holds; the estimate the
// bound is checked with never below the count.
void expect_counted(const Index& index, size_t heap, const char* when) {
    const double ratio = static_cast<double>(index.bytes()) / static_cast<double>(heap);
    EXPECT_GT(ratio, 0.9) << when << ": counted " << index.bytes() << " bytes, the heap " << heap;
    EXPECT_LT(ratio, 1.1) << when << ": counted " << index.bytes() << " bytes, the heap " << heap;
    EXPECT_LE(index.bytes(), index.estimate()) << when;
}

class CallSetBytes : public ::testing::TestWithParam<Install> {};

TEST_P(CallSetBytes, TheCountIsTheHeapTheIndexHolds) {
    const Install& install = GetParam();
    const size_t before = heap_in_use();
    auto index = std::make_unique<Index>(install.gram_words);
    {
        std::vector<std::pair<int64_t, int64_t>> places;
        for (int k = 0; k < install.calls; ++k) places.emplace_back(int64_t{k} * 64, int64_t{k} + 1);
        ASSERT_TRUE(index->expect(std::move(places)));
    }
    uint64_t seed = 1;
    for (int k = 0; k < install.calls; ++k) ASSERT_TRUE(index->put(row_of(install, k, seed)));
    index->optimize();
    index->refresh();
    expect_counted(*index, heap_in_use() - before, "built");

    // Changes as a host applies them: a tenth of the calls with other
    // texts (a fifth of those moved in the lists' order), new calls, and a
    // twentieth deleted.
    for (int k = 0; k < install.calls; k += 10) {
        CallRow row = row_of(install, (k * 31 + 7) % install.calls, seed);
        row.call_no = int64_t{k} + 1;
        if (k % 50 == 0) row.order = 7;
        ASSERT_TRUE(index->put(row));
    }
    for (int k = install.calls; k < install.calls + install.calls / 20; ++k)
        ASSERT_TRUE(index->put(row_of(install, k, seed)));
    for (int k = 3; k < install.calls; k += 20) index->remove(int64_t{k} + 1);
    index->refresh();
    expect_counted(*index, heap_in_use() - before, "changed");
}

INSTANTIATE_TEST_SUITE_P(Installs, CallSetBytes, ::testing::ValuesIn(kInstalls),
                         [](const ::testing::TestParamInfo<Install>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (*c != ' ') name += *c;
                             return name;
                         });

}  // namespace
