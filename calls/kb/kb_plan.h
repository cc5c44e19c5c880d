// How one knowledge-base search reads the calls (docs/knowledge-base.md, "At
// a million calls"): which keyword tests the text index serves, whether the
// list is in date order (every call found equally relevant), and whether
// the kept counts give its total. The calls found and their order are the
// same whatever it decides; only what is read differs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kb_plan {

struct Keyword {
    bool indexable = false;  // the text index can find its calls
    // Kept counts, when known: the calls its word test finds for the
    // audience searched, and for staff (the candidates the index gives).
    std::optional<long> calls;
    std::optional<long> staff_calls;
};

struct Search {
    std::vector<Keyword> keywords;  // distinct keywords, in typed order
    bool any = true;                // any keyword (else all)
    bool product = false;           // a product narrows the list
    // The kept counts of the calls with a text, for the audience searched and
    // for staff (what a walk in list order passes); nullopt: none kept.
    std::optional<long> text_calls;
    std::optional<long> staff_text_calls;
    // PostgreSQL: an index's candidates are visited one by one, while a scan
    // of every call runs in parallel; only a rarer keyword's index pays.
    bool parallel_scan = false;
};

struct Plan {
    // Every call found has the same relevance: the list is in date order.
    bool constant = true;
    // Per keyword: its tests read the text index (the calls it finds are the
    // candidates), for the page shown and for the count; none marked: the
    // page is read in the list's order, the count from every call.
    std::vector<bool> page_index;
    std::vector<bool> count_index;
    // The list's count, when the kept counts give it.
    std::optional<long> total;
    // Any of two or more keywords whose calls are too many to read: the total from
    // the kept counts and the calls holding both, the page read by level
    // of relevance (calls/kb/kb_levels.h). pair_index: the keyword whose
    // index gives the calls holding both, none: every call read.
    bool by_level = false;
    std::optional<size_t> pair_index;
    // By level, the levels counted by one read of the calls found
    // (kb_levels::read_levels) instead of from the kept counts and the
    // calls holding both.
    bool count_levels = false;
};

Plan choose(const Search& s);

// Whether a level of relevance of level_calls calls (of the audience) is
// read sooner through indexes whose candidates are index_calls than by a
// walk in list order that passes staff_text_calls for all of them.
bool index_reads_level_sooner(long level_calls, long index_calls, std::optional<long> staff_text_calls);

}  // namespace kb_plan
