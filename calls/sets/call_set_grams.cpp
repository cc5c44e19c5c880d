// The sets of the short pieces of words.
#include "calls/sets/call_set_grams.h"

#include <algorithm>

namespace call_sets {

namespace {

// Bits 24 and up hold the piece's length and bit 31 marks a word's start, so a start key never
// equals an anywhere key of the same piece.
constexpr uint32_t kStart = 1U << 31;

// A piece of two or three bytes and whether it is a word's start, as one
// number (its length apart, so that "AB" and "AB\0" differ).
uint32_t key(std::string_view piece, bool start) {
    // Bytes go low first after the length: "AB" is 2 << 24 with 'A' in bits 0..7 and 'B' in bits
    // 8..15.
    uint32_t k = static_cast<uint32_t>(piece.size()) << 24;
    for (size_t i = 0; i < piece.size(); ++i) k |= static_cast<uint32_t>(static_cast<unsigned char>(piece[i])) << (8 * i);
    return start ? k | kStart : k;
}

}  // namespace

void Grams::keys(std::string_view word, std::vector<uint32_t>& out) {
    out.clear();
    // For "ABCD" this gives start AB, then AB, BC, CD, then start ABC, then ABC, BCD: seven keys.
    // A word shorter than kGramShortest gives none.
    for (size_t n = kGramShortest; n <= kGramLongest && n <= word.size(); ++n) {
        out.push_back(key(word.substr(0, n), true));
        for (size_t at = 0; at + n <= word.size(); ++at) out.push_back(key(word.substr(at, n), false));
    }
    // Removing repeats (as in "ABAB") makes a word count once in a piece's words, and makes a call
    // be added to or removed from a piece's set once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void Grams::word_added(std::string_view word) {
    keys(word, scratch_);
    for (uint32_t k : scratch_) {
        const auto [it, made] = pieces_.try_emplace(k);
        if (made) grown_ += kNode;
        Piece& p = it->second;
        // A piece is queued when its count climbs to min_words_. If it later falls and climbs
        // again, it is queued again; build() skips repeats and pieces already kept.
        if (++p.words == min_words_ && !p.kept) wanted_.push_back(k);
    }
}

void Grams::word_dropped(std::string_view word) {
    keys(word, scratch_);
    for (uint32_t k : scratch_) {
        auto it = pieces_.find(k);
        if (it == pieces_.end()) continue;
        Piece& p = it->second;
        if (--p.words == 0) {
            kept_ -= p.kept ? 1 : 0;
            pieces_.erase(it);
        } else if (p.kept && p.words * 2 < min_words_) {
            p.kept = false;
            // Assigning a new set frees the old set's containers. grown_ is not lowered, since it
            // counts growth only.
            p.calls = Roaring();
            --kept_;
        }
    }
}

void Grams::call_added(uint32_t id, std::string_view word) {
    // Only kept sets are changed here. A piece queued in wanted_ gets its calls from the words'
    // sets at build().
    if (kept_ == 0) return;  // the first build() unions the words
    keys(word, scratch_);
    for (uint32_t k : scratch_) {
        auto it = pieces_.find(k);
        if (it != pieces_.end() && it->second.kept) grown_ += add_counted(it->second.calls, id);
    }
}

void Grams::call_removed(uint32_t id, std::string_view word) {
    if (kept_ == 0) return;
    keys(word, scratch_);
    for (uint32_t k : scratch_) {
        auto it = pieces_.find(k);
        if (it != pieces_.end() && it->second.kept) grown_ += remove_counted(it->second.calls, id);
    }
}

void Grams::build(const Words& words) {
    std::unordered_map<uint32_t, std::vector<const Roaring*>> parts;
    // wanted_ may hold pieces since erased, already kept, or back under min_words_; only those
    // still due get an entry, and parts[k] makes each at most once.
    for (uint32_t k : wanted_) {
        auto it = pieces_.find(k);
        if (it != pieces_.end() && !it->second.kept && it->second.words >= min_words_) parts[k];
    }
    wanted_.clear();
    if (parts.empty()) return;
    std::vector<uint32_t> of_word;
    // One pass over the dictionary. The set of each word is collected for every due piece it
    // holds, and those pointers must stay valid until the unions below.
    words([&](std::string_view word, const Roaring& calls) {
        keys(word, of_word);
        for (uint32_t k : of_word)
            if (auto it = parts.find(k); it != parts.end()) it->second.push_back(&calls);
    });
    for (auto& [k, sets] : parts) {
        Piece& p = pieces_[k];
        p.calls = Roaring::fastunion(sets.size(), sets.data());
        p.calls.runOptimize();
        p.calls.shrinkToFit();
        p.kept = true;
        ++kept_;
        // The set is new, so its whole heap is counted as growth.
        grown_ += heap_of(p.calls);
    }
}

const Roaring* Grams::find(std::string_view keyword, bool start) const {
    // Keywords of other lengths have no piece, and the caller unions the words.
    if (keyword.size() < kGramShortest || keyword.size() > kGramLongest) return nullptr;
    auto it = pieces_.find(key(keyword, start));
    return it != pieces_.end() && it->second.kept ? &it->second.calls : nullptr;
}

size_t Grams::fixed_bytes() const {
    return heap_of_buckets(pieces_) + heap_of(wanted_) + heap_of(scratch_);
}

size_t Grams::bytes() const {
    size_t out = pieces_.size() * kNode;
    for (const auto& [k, p] : pieces_)
        if (p.kept) out += heap_of(p.calls);
    return out;
}

void Grams::optimize() {
    for (auto& [k, p] : pieces_)
        if (p.kept) {
            p.calls.runOptimize();
            p.calls.shrinkToFit();
        }
}

}  // namespace call_sets
