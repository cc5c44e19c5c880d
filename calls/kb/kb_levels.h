// Any of two or more keywords, read by level of relevance
// (docs/knowledge-base.md, "The plan"): the list's total from the kept
// counts of each keyword and a count of the calls holding both (two
// keywords: |A ∪ B| = |A| + |B| - |A ∩ B|) or from one count of the calls
// found by relevance (more keywords, or a product), and the page from the
// levels in turn, each read in list order only as far as the page needs,
// so that common keywords cost a page and not a ranking of every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calls/kb/kb_plan.h"
#include "calls/kb/kb_tests.h"
#include "platform/db/transaction.h"

namespace kb_levels {

// How the search tests its distinct keywords (numbered from 1 in the
// markers :kb_any<N>, :kb_word<N>, :kb_start<N>).
struct Search {
    kb_tests::Texts tests;
    int32_t option = 1;          // 1 both texts, 2 solution, 3 problem
    bool published = false;      // a customer's calls only
    bool fts = false;            // SQLite's text index gives candidates
    bool trigram = false;        // PostgreSQL's trigram indexes do
    std::vector<std::string> keywords;  // upper case
    std::vector<int> times;             // how often each was typed
    // A product narrows the list (:kb_product, the value given here for
    // the levels' count; the page statement's caller binds it too).
    std::optional<int32_t> product;
};

// The calls of one relevance; holds: keywords whose calls together hold
// every call of the level, whose indexes can give its candidates.
struct Level {
    int relevance = 0;
    long calls = 0;
    std::vector<size_t> holds;
};

// Calls of the audience: with a word beginning with each keyword (kept),
// and among the calls holding both anywhere, those with a word beginning
// with the first, the second, and both.
struct Pair {
    long a = 0, b = 0;
    long a_in_both = 0, b_in_both = 0, words_both = 0;
};

// One statement over the calls holding both keywords anywhere (rarer: the
// one in fewer calls), through keyword via's index when given, else every
// call; nullopt when it fails. a, b: the kept counts; params: the
// keywords' markers' values.
std::optional<Pair> read_pair(platform::db::Transaction& t, const Search& s, size_t rarer, std::optional<size_t> via,
                              long a, long b, const std::vector<platform::db::Param>& params);

// The list's count.
long total(const Pair& p);
long total(const std::vector<Level>& levels);

// The levels of any of two keywords, most relevant first, from the pair's
// counts (no call read).
std::vector<Level> levels(const Search& s, const Pair& p, const kb_plan::Search& counts);

// The levels of any of the keywords, most relevant first: one statement
// that reads every call found (of the product, through its index, when
// one is given) and counts them by relevance; nullopt when it fails.
std::optional<std::vector<Level>> read_levels(platform::db::Transaction& t, const Search& s,
                                              const kb_plan::Search& counts,
                                              const std::vector<platform::db::Param>& params);

// Levels of the sizes given (relevance and calls, as read_levels counted
// them), most relevant first, each with the keywords it holds.
std::vector<Level> ranked(const Search& s, std::vector<Level> sized, const kb_plan::Search& counts);

// The condition of the page statement: the calls of every level that a
// page of the list, read from either end (:hd_window_skip rows skipped,
// :hd_window_rows read), can hold. Appends its markers' values to params.
// counts: the kept counts that choose each level's reading.
std::string page_condition(const Search& s, const std::vector<Level>& list, const kb_plan::Search& counts,
                           std::vector<platform::db::Param>& params);

}  // namespace kb_levels
