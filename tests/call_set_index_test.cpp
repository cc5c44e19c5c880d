// The word tests of the sets of calls (calls/sets/call_set_index.h) against
// a scan of the calls' words: short keywords (two and three bytes have
// their calls kept per piece of words once enough words hold the piece)
// must find what the scan finds while calls gain, change and lose words,
// with every piece kept, some, or none.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calls/sets/call_set_index.h"

namespace {

using call_sets::Index;
using call_sets::Set;
using call_sets::Text;

// Upper-cased texts as the index receives them: pieces shared by a few
// words or many, a word typed twice, whole words of one to three bytes,
// UTF-8 (É is C3 89) and a byte that is no UTF-8.
const std::map<uint32_t, std::string> kProblems = {
    {1, "AB ABC ABCD"},  {2, "BAB CAB AB AB"}, {3, "A B C"},      {4, "ÉTÉ CAFÉ É"},
    {5, "\xFF\xFE X\xFF"}, {6, "CABA ABBA"},   {7, "TÉA ÉÉ AÉ"},  {8, "ZZZ"},
    {9, "ABC  BCA CAB"}, {10, ""},
};
const std::map<uint32_t, std::string> kSolutions = {
    {1, "ÉCRAN"}, {2, "A"}, {3, "ABCA BCAB"}, {5, "CAFÉS ÉTÉS"}, {6, "AB"}, {8, "Q\xC3"},
};

const char* const kKeywords[] = {
    "A",   "B",   "C",  "AB",  "BA",     "ABC",  "BCA", "CAB", "ABCD", "ABBA", "CAFÉ", "É",   "\xC3", "\x89",
    "ÉT",  "TÉ",  "ÉÉ", "T\xC3", "\xFF", "X\xFF", "Z",  "ZZ",  "ZZZ",  "ZZZZ", "Q",    "QQ",  "N",
};

// The calls with a word beginning with (or holding) keyword, by reading
// every word.
Set scan(const std::map<uint32_t, std::string>& texts, const std::string& keyword, bool start) {
    Set out;
    for (const auto& [no, text] : texts) {
        size_t from = 0;
        while (from <= text.size()) {
            size_t end = text.find(' ', from);
            if (end == std::string::npos) end = text.size();
            const std::string_view word = std::string_view(text).substr(from, end - from);
            if (!word.empty() && (start ? word.starts_with(keyword) : word.find(keyword) != std::string_view::npos))
                out.add(no);
            from = end + 1;
        }
    }
    return out;
}

class CallSetWords : public ::testing::TestWithParam<size_t> {
protected:
    CallSetWords() : index_(GetParam()) {}

    void put(uint32_t no, const std::string* problem, const std::string* solution) {
        call_sets::CallRow row;
        row.call_no = no;
        if (problem) row.texts[0] = *problem, problems_[no] = *problem;
        else problems_.erase(no);
        if (solution) row.texts[1] = *solution, solutions_[no] = *solution;
        else solutions_.erase(no);
        index_.put(row);
    }
    void remove(uint32_t no) {
        index_.remove(no);
        problems_.erase(no);
        solutions_.erase(no);
    }

    void expect_scanned(const char* when) {
        for (const char* keyword : kKeywords) {
            SCOPED_TRACE(std::string(when) + ", keyword " + keyword);
            EXPECT_EQ(index_.word_start(Text::problem, keyword).toString(), scan(problems_, keyword, true).toString());
            EXPECT_EQ(index_.anywhere(Text::problem, keyword).toString(), scan(problems_, keyword, false).toString());
            EXPECT_EQ(index_.word_start(Text::solution, keyword).toString(), scan(solutions_, keyword, true).toString());
            EXPECT_EQ(index_.anywhere(Text::solution, keyword).toString(), scan(solutions_, keyword, false).toString());
        }
    }

    Index index_;
    std::map<uint32_t, std::string> problems_, solutions_;
};

TEST_P(CallSetWords, ShortKeywordsFindWhatTheScanFinds) {
    for (const auto& [no, problem] : kProblems) {
        auto s = kSolutions.find(no);
        put(no, &problem, s == kSolutions.end() ? nullptr : &s->second);
    }
    index_.optimize();
    index_.refresh();
    expect_scanned("built");

    // New words and words gone, before the scan of the words is made again
    // and after.
    const std::string changed = "ABX ÉÉÉ CAB", solution = "ZZ ZZA";
    put(2, &changed, &solution);
    put(11, &changed, nullptr);
    put(3, nullptr, &solution);
    expect_scanned("changed");
    index_.refresh();
    expect_scanned("changed, refreshed");

    // Calls whose words leave the dictionary, so that pieces lose the words
    // that kept them; then back.
    for (uint32_t no : {1, 4, 6, 9}) remove(no);
    expect_scanned("removed");
    index_.refresh();
    expect_scanned("removed, refreshed");
    for (uint32_t no : {1, 4, 6, 9}) put(no, &kProblems.at(no), nullptr);
    expect_scanned("put back");
    index_.refresh();
    expect_scanned("put back, refreshed");
    remove(99);
    remove(11);
    index_.refresh();
    expect_scanned("an unknown call and a new one removed");
}

// Every piece kept; pieces kept from two or three words, so that changes
// keep and drop them; none.
INSTANTIATE_TEST_SUITE_P(GramWords, CallSetWords, ::testing::Values(size_t{1}, size_t{2}, size_t{3}, size_t{1000}));

}  // namespace
