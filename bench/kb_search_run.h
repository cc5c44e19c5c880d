// One knowledge-base search as the results page makes it, run bare on a
// connection: the search service's statement, the list's count and the
// page shown (paged retrieval). Shared by the benchmarks of the search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/kb/kb_carried.h"
#include "platform/db/transaction.h"

namespace kb_bench {

// What a search found: the list's count and its first page's calls.
struct Found {
    long count = -1;
    std::vector<double> page;
    bool operator==(const Found&) const = default;
};

// The counts of a search's first page carried to its Next: no count is
// read, the page's context gives the total (tests/kb_search_test.cpp,
// KbPaging).
struct Carried {
    kb_carried::Counted counted;
    long total = -1;  // -1: nothing carried yet, the search counts and fills it
};

// One search as the results page makes it.
struct Case {
    std::string words;
    int32_t option = 1;
    int16_t user = 1;
    int32_t product = 0;
    long page = 1;
    bool verified = false;  // compared once with the unindexed search
};

// The list's count and the page_no'th page of 20 calls (count -1 when a
// statement failed); the sets of calls answer when index is set and the
// process uses them. HD_BENCH_KB_SHOW=1 prints the statements.
Found search(platform::db::Transaction& t, const std::string& select, const Case& c, bool index, long page_no = 1,
             Carried* carried = nullptr);

// The value at share p (0 to 1) of the sorted values; 0 when there are none.
double percentile(const std::vector<double>& v, double p);

}  // namespace kb_bench
