// The word tests of the sets of calls (calls/sets/call_set_index.h) against
// a scan of the calls' words: short keywords (two and three bytes have
// their calls kept per piece of words once enough words hold the piece)
// must find what the scan finds while calls gain, change and lose words,
// with every piece kept, some, or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "calls/sets/call_set_index.h"
#include "calls/sets/call_set_order.h"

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
        ASSERT_TRUE(index_.put(row));
    }
    void remove(uint32_t no) {
        index_.remove(no);
        problems_.erase(no);
        solutions_.erase(no);
    }

    void expect_scanned(const char* when) {
        for (const char* keyword : kKeywords) {
            SCOPED_TRACE(std::string(when) + ", keyword " + keyword);
            EXPECT_EQ(numbers(index_.word_start(Text::problem, keyword)), scan(problems_, keyword, true).toString());
            EXPECT_EQ(numbers(index_.anywhere(Text::problem, keyword)), scan(problems_, keyword, false).toString());
            EXPECT_EQ(numbers(index_.word_start(Text::solution, keyword)), scan(solutions_, keyword, true).toString());
            EXPECT_EQ(numbers(index_.anywhere(Text::solution, keyword)), scan(solutions_, keyword, false).toString());
        }
    }

    // The call numbers of a set of ids, as a set's text.
    std::string numbers(const Set& ids) const {
        Set out;
        for (uint32_t id : ids) out.add(static_cast<uint32_t>(index_.number(id)));
        return out.toString();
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

// The same calls numbered from 1, and far apart from 2^40 to 2^53 - 1
// and below zero, put in no order of their numbers: the same calls found,
// held in about the same memory (the sets hold dense ids, not numbers),
// and a call put again, removed and put back keeps its place.
TEST(CallSetNumbers, MemoryFollowsTheCallsNotTheirNumbers) {
    constexpr int kCalls = 20000;
    const char* const words[] = {"PRINTER", "DRIVER", "TONER", "SCANNER", "JAMS", "LOW", "OFFLINE", "UPDATE"};
    auto fill = [&](Index& index, auto number) {
        for (int i = 0; i < kCalls; ++i) {
            // A stride prime to kCalls: every call once, in no order.
            const int k = static_cast<int>((int64_t{i} * 7919) % kCalls);
            call_sets::CallRow row;
            row.call_no = number(k);
            row.order = k;
            row.texts[0] = std::string(words[k % 8]) + " " + words[(k / 8) % 8] + " W" + std::to_string(k % 997);
            row.values[static_cast<size_t>(call_sets::Criterion::customer)] = 1 + k % 50;
            ASSERT_TRUE(index.put(row));
        }
        index.optimize();
        index.refresh();
    };
    Index low, far;
    const auto low_number = [](int k) { return int64_t{k} + 1; };
    const auto far_number = [](int k) {
        return k % 3 == 0 ? -(int64_t{1} << 50) - k : (int64_t{1} << 40) + int64_t{k} * 450000000000;
    };
    fill(low, low_number);
    fill(far, far_number);
    ASSERT_LT(far_number(kCalls - 1), int64_t{1} << 53);
    auto numbers = [](const Index& index, const Set& ids, auto back) {
        std::vector<int64_t> out;
        for (uint32_t id : ids) out.push_back(back(index.number(id)));
        std::sort(out.begin(), out.end());
        return out;
    };
    // Each far number back to the k it was made of.
    std::map<int64_t, int64_t> far_k;
    for (int k = 0; k < kCalls; ++k) far_k[far_number(k)] = k + 1;
    const auto same = [](int64_t n) { return n; };
    const auto from_far = [&](int64_t n) { return far_k.at(n); };
    for (const char* keyword : {"PRINTER", "DR", "W99", "OFF"})
        EXPECT_EQ(numbers(low, low.word_start(Text::problem, keyword), same),
                  numbers(far, far.word_start(Text::problem, keyword), from_far))
            << keyword;
    const double ratio = static_cast<double>(far.bytes()) / static_cast<double>(low.bytes());
    EXPECT_LT(ratio, 1.10) << far.bytes() << " bytes against " << low.bytes();
    EXPECT_LE(far.bytes(), far.estimate());

    // The numbers range of the panel, across the far numbers' gaps.
    EXPECT_EQ(far.count_numbered(far_number(1), far_number(4)), 3u);
    EXPECT_EQ(numbers(far, far.numbered(far_number(1), far_number(4)), from_far), (std::vector<int64_t>{2, 3, 5}));

    const int64_t again = far_number(7);
    const size_t ids = far.numbered(INT64_MIN, INT64_MAX).cardinality();
    far.remove(again);
    EXPECT_EQ(far.numbered(again, again).cardinality(), 0u);
    call_sets::CallRow row;
    row.call_no = again;
    row.texts[0] = "MODEM";
    ASSERT_TRUE(far.put(row));
    EXPECT_EQ(numbers(far, far.word_start(Text::problem, "MODEM"), same), (std::vector<int64_t>{again}));
    EXPECT_EQ(far.numbered(INT64_MIN, INT64_MAX).cardinality(), ids);
}

// The bound holds while calls are put, not only at the end: the estimate
// never falls below what is held, and within() answers false at the first
// put after which the index passed the bound by more than 1/64 of it.
TEST(CallSetNumbers, TheBoundIsCheckedAtEveryPut) {
    Index index;
    constexpr size_t kBound = 256 << 10;
    size_t before = 0;
    for (int64_t no = 1; no <= 200000; ++no) {
        call_sets::CallRow row;
        row.call_no = no;
        row.texts[0] = "UNIQUE" + std::to_string(no) + " WORD" + std::to_string(no * 31);
        ASSERT_TRUE(index.put(row));
        const size_t now = index.bytes();
        ASSERT_LE(now, index.estimate()) << no;
        if (!index.within(kBound)) {
            EXPECT_GT(now, kBound);
            EXPECT_LE(before, kBound + kBound / 64) << "passed unseen at " << no - 1;
            return;
        }
        before = now;
    }
    FAIL() << "never refused";
}

// The lists' order from the sets against a sort of the calls: ids given in
// that order by a build, then calls logged later and earlier, moved to other
// dates or none, deleted and logged again, so that strays mix with calls in
// order; windows at every depth of sets of every size, and date ranges; then
// so many strays that a window is picked by one pass over the set; then the
// index copied in order (in_order), which holds every call as it was, picks
// windows by rank again and takes changes as the index did.
TEST(CallSetOrder, WindowsAndDatesAreThoseOfASort) {
    std::mt19937_64 rng(46);
    const auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    constexpr int64_t kDay = int64_t{86400} * 1000000;
    const auto key = [&] {
        // A null date now and then, and days that tie.
        return pick(0, 19) == 0 ? call_sets::order_key(std::nullopt, 0)
                                : call_sets::order_key(pick(19000, 19400) * kDay + pick(0, 3) * 3600000000, 19);
    };
    auto owned = std::make_unique<Index>(1);  // every short piece kept
    Index* ix = owned.get();
    std::map<int64_t, int64_t> held;  // number -> order key
    std::vector<int64_t> touched;     // numbers put or removed
    const auto put = [&](int64_t no, int64_t k) {
        call_sets::CallRow row;
        row.call_no = no;
        row.order = k;
        row.values[static_cast<size_t>(call_sets::Criterion::status)] = static_cast<int32_t>((no % 7 + 7) % 7);
        if (no % 5) row.values[static_cast<size_t>(call_sets::Criterion::customer)] = static_cast<int32_t>(no % 3);
        row.texts[0] = "W" + std::to_string(pick(0, 40)) + " X" + std::to_string(no % 11);
        if (no % 4) row.texts[1] = "S" + std::to_string(pick(0, 9));
        row.published = no % 2 == 0;
        row.closed = no % 3 == 0;
        row.open = no % 3 == 1;
        row.odd_date = no % 13 == 0;
        ASSERT_TRUE(ix->put(row));
        held[no] = k;
        touched.push_back(no);
    };
    const auto remove = [&](int64_t no) {
        ix->remove(no);
        held.erase(no);
        touched.push_back(no);
    };
    Index& index = *ix;
    std::vector<std::pair<int64_t, int64_t>> first;
    for (int i = 0; i < 3000; ++i) first.emplace_back(key(), pick(-50000, 5000000));
    std::sort(first.begin(), first.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    first.erase(std::unique(first.begin(), first.end(), [](const auto& a, const auto& b) { return a.second == b.second; }),
                first.end());
    ASSERT_TRUE(index.expect(first));
    for (const auto& [k, no] : first) put(no, k);

    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const Index& index = *ix;
        for (int status = -1; status < 7; ++status) {
            const Set calls = status < 0 ? index.calls() : index.criterion(call_sets::Criterion::status, status);
            std::vector<std::pair<int64_t, int64_t>> sorted;
            for (const auto& [no, k] : held)
                if (status < 0 || (no % 7 + 7) % 7 == status) sorted.emplace_back(k, no);
            std::sort(sorted.rbegin(), sorted.rend());
            ASSERT_EQ(calls.cardinality(), sorted.size());
            const uint64_t n = sorted.size();
            std::vector<std::pair<uint64_t, uint64_t>> windows = {{0, 10}, {0, n}, {n - 3, n + 5}, {n, n + 2}};
            for (int w = 0; w < 12; ++w) {
                const auto from = static_cast<uint64_t>(pick(0, static_cast<int64_t>(n)));
                windows.emplace_back(from, from + static_cast<uint64_t>(pick(1, 40)));
            }
            for (const auto& [from, to] : windows) {
                std::vector<int64_t> expected;
                for (uint64_t i = from; i < std::min(to, n); ++i) expected.push_back(sorted[i].second);
                EXPECT_EQ(call_sets::in_list_order(index, calls, from, to), expected)
                    << "status " << status << ", window " << from << ".." << to;
            }
            for (int r = 0; r < 6; ++r) {
                const int64_t a = pick(18990, 19410) * kDay, b = a + pick(-2, 60) * kDay;
                std::vector<int64_t> expected, found;
                for (const auto& [k, no] : sorted)
                    if (k != std::numeric_limits<int64_t>::min() && call_sets::key_micros(k) >= a &&
                        call_sets::key_micros(k) <= b)
                        expected.push_back(no);
                for (uint32_t id : call_sets::within_dates(index, calls, a, b)) found.push_back(index.number(id));
                std::sort(expected.begin(), expected.end());
                std::sort(found.begin(), found.end());
                EXPECT_EQ(found, expected) << "status " << status << ", days " << a / kDay << ".." << b / kDay;
            }
        }
    };
    check("built");
    int64_t next = 6000000;
    for (int i = 0; i < 200; ++i) put(next++, call_sets::order_key(19500 * kDay + i, 19));  // newest: in order
    for (int i = 0; i < 300; ++i) put(pick(-60000, 7000000), key());                       // anywhere: strays
    const auto change = [&] {
        for (int i = 0; i < 200; ++i) {
            auto it = held.begin();
            std::advance(it, pick(0, static_cast<int64_t>(held.size()) - 1));
            const int64_t no = it->first;
            if (i % 2) put(no, key());  // moved
            else {
                remove(no);
                if (i % 4 == 0) put(no, key());  // logged again under its number
            }
        }
    };
    change();
    check("changed");
    for (int i = 0; i < 5000; ++i) put(pick(-90000, 9000000), key());
    check("many strays");
    ASSERT_FALSE(call_sets::by_rank(index, index.calls()));

    // Copied a part at a time while calls are moved, removed, logged again
    // and logged anew between the parts: every set of the copy holds the
    // calls the index's does, by number.
    call_sets::InOrder making(index, 1, 0);
    making.start();
    touched.clear();
    ASSERT_TRUE(making.copy(index, 3000));
    change();
    for (int i = 0; i < 100; ++i) put(pick(-60000, 7000000), key());
    ASSERT_TRUE(making.copy(index, 2000));
    change();
    ASSERT_TRUE(making.copy(index, held.size()));
    ASSERT_TRUE(making.copied());
    making.settle();
    ASSERT_TRUE(making.again(index, touched));
    std::unique_ptr<Index> copy = making.take();
    ASSERT_TRUE(copy);
    const auto numbers = [](const Index& from, const Set& ids) {
        std::vector<int64_t> out;
        for (uint32_t id : ids) out.push_back(from.number(id));
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto same = [&](const char* what, const Set& a, const Set& b) {
        EXPECT_EQ(numbers(index, a), numbers(*copy, b)) << what;
    };
    for (const char* kw : {"W", "W1", "W12", "X1", "X10", "S", "S3", "1", "0"}) {
        SCOPED_TRACE(kw);
        for (Text t : {Text::problem, Text::solution}) {
            same("word start", index.word_start(t, kw), copy->word_start(t, kw));
            same("anywhere", index.anywhere(t, kw), copy->anywhere(t, kw));
        }
    }
    for (int v = -1; v < 7; ++v) {
        same("status", index.criterion(call_sets::Criterion::status, v), copy->criterion(call_sets::Criterion::status, v));
        same("customer", index.criterion(call_sets::Criterion::customer, v),
             copy->criterion(call_sets::Criterion::customer, v));
    }
    same("calls", index.calls(), copy->calls());
    same("listed", index.listed(), copy->listed());
    same("published", index.published(), copy->published());
    same("closed", index.closed(), copy->closed());
    same("open", index.open(), copy->open());
    same("odd dates", index.odd_dates(), copy->odd_dates());
    same("numbered", index.numbered(-1000, 100000), copy->numbered(-1000, 100000));
    EXPECT_LE(copy->strays().cardinality(), 400u) << "the calls changed after their part was copied";
    EXPECT_TRUE(call_sets::by_rank(*copy, copy->calls()));
    EXPECT_EQ(call_sets::in_order(index, 1, 0)->strays().cardinality(), 0u) << "nothing changing meanwhile";
    EXPECT_FALSE(call_sets::in_order(index, 1, index.bytes() / 4)) << "a copy past its bound";

    owned = std::move(copy);
    ix = owned.get();
    check("copied in order");
    change();
    for (int i = 0; i < 300; ++i) put(pick(-60000, 7000000), key());
    check("the copy changed");
}

}  // namespace
