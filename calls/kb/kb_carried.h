// What one knowledge-base search counted, carried from its first page to
// the pages Next and Prior show (docs/knowledge-base.md, "Paging"): the kept
// counts its plan stood on and, read by level, the sizes of its levels. A
// page of the same search built from them reads no count again and gets
// the statement, values and count key of the page before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/kb/kb_counts.h"
#include "calls/kb/kb_levels.h"
#include "platform/dw/datastore.h"

class nv_knowledgebase;

namespace kb_carried {

struct Counted {
    // The kept counts, when they were read (the inner nullopt: an install
    // without them).
    std::optional<std::optional<kb_counts::Counts>> kept;
    // Any of two keywords by level: the counts of the calls holding both.
    std::optional<kb_levels::Pair> pair;
    // Any of more keywords, or of a product, by level: each level's
    // relevance and calls (kb_levels::ranked gives the rest).
    std::optional<std::vector<kb_levels::Level>> levels;
};

// The note a page seals (DataStore::set_paged_note) and back; nullopt for
// a note this code did not write, whatever it holds.
std::string encode(const Counted& c);
std::optional<Counted> decode(std::string_view note);

// A search as the results page receives it.
struct Criteria {
    std::string text;
    int32_t product = 0;
    int32_t option = 1;    // 1 both texts, 2 solution, 3 problem
    int32_t keywords = 1;  // 1 any, else all
    int16_t user_type = 1;
    int32_t offset_seconds = 0;
};

// One request's list on ds (d_list_webcalls_knowledge_base on the
// request's transaction): the search's statement and count built by kb
// from the counts that a posted Next or Prior context (as the page gets it,
// the host's session line first) carries for this very search, else from
// counts read afresh; the retrieval; and what it counted sealed into the
// page's context for the next request. retrieve's answer, or -1 when the
// statement is refused (the DataStore's error tells why).
long retrieve(platform::dw::DataStore& ds, nv_knowledgebase& kb, const Criteria& c, std::string_view action,
              std::string_view context);

}  // namespace kb_carried
