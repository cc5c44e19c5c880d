// Short keywords of the sets of calls (docs/call-sets.md): a keyword of two
// or three bytes begins or lies inside thousands of words, and the union of
// their sets costs more than a search may. Per short piece held by many
// words of one text, at a word's start or anywhere in it, the calls holding
// such a word are kept as one set, changed with the calls, so that such a
// keyword's word-start and anywhere sets are one lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <roaring/roaring.hh>

#include "calls/sets/call_set_bytes.h"

namespace call_sets {

// The keywords whose sets are kept, by length: one byte is no keyword but
// a quote mark (a keyword is two characters or more), and those are in few
// words. And the words a piece is held by before its sets are kept (below,
// its union is cheap enough).
inline constexpr size_t kGramShortest = 2;
inline constexpr size_t kGramLongest = 3;
inline constexpr size_t kGramWords = 128;

class Grams {
public:
    explicit Grams(size_t min_words = kGramWords) : min_words_(min_words ? min_words : 1) {}

    // The dictionary gained or lost a word. A piece reaching min_words is
    // kept from the next build(); one falling under half of it is dropped.
    void word_added(std::string_view word);
    void word_dropped(std::string_view word);
    // A call gained or lost word (before the word leaves the dictionary).
    void call_added(uint32_t id, std::string_view word);
    void call_removed(uint32_t id, std::string_view word);

    // Each word of the dictionary with its calls.
    using Words = std::function<void(const std::function<void(std::string_view, const Roaring&)>&)>;
    // Makes the sets of the pieces that reached min_words, from the words.
    void build(const Words& words);

    // The calls with a word beginning with / holding keyword, when kept;
    // null otherwise (the caller unions the words).
    const Roaring* start(std::string_view keyword) const { return find(keyword, true); }
    const Roaring* inside(std::string_view keyword) const { return find(keyword, false); }

    size_t kept() const { return kept_; }
    // The heap of the pieces and their sets (call_set_bytes.h); and of the
    // arrays that grow by doubling (exact at no cost).
    size_t bytes() const;
    size_t fixed_bytes() const;
    // The bytes grown (an upper estimate) since the last call.
    size_t take_grown() { return std::exchange(grown_, 0); }
    void optimize();

private:
    struct Piece {
        uint32_t words = 0;
        bool kept = false;
        Roaring calls;
    };
    static constexpr size_t kNode = kHashNode<uint32_t, Piece>;
    const Roaring* find(std::string_view keyword, bool start) const;
    // The distinct pieces of word, as keys: its starts, then what it holds.
    static void keys(std::string_view word, std::vector<uint32_t>& out);

    size_t min_words_;
    size_t kept_ = 0;
    size_t grown_ = 0;
    std::unordered_map<uint32_t, Piece> pieces_;
    std::vector<uint32_t> wanted_;  // reached min_words since the last build
    std::vector<uint32_t> scratch_;
};

}  // namespace call_sets
