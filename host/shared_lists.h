// The shared drop-down lists of the pages as JSON, each at an address that
// names its version (qvSearchLists.asp?list=&v=): the browser fetches a
// list once a version and keeps it, instead of every page carrying it.
// The list's name picks the page class that draws it ("call.<column>":
// Pelto.nv_call_lists, "kb.<column>": Pelto.nv_kb_lists, a bare column:
// Pelto.nv_search_lists), which checks the session in, the user's rights
// and the list; the version in the address only keys the browser's cache.
#pragma once

#include <string_view>

#include "host/customer_lists.h"

namespace host {

inline constexpr std::string_view kSearchListsPage = "qvSearchLists.asp";

// A browser keeps a list this long: its address changes with its version.
inline constexpr std::string_view kListCacheControl = "private, max-age=31536000, immutable";

// The shared list the query names ("list") for the session's user.
ListsAnswer search_lists_answer(platform::automation::Client& client, const Session& session, const Pairs& query);

}  // namespace host
