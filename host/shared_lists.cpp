/*
 * Answers one shared-list request. The list name picks the page class, and the session's user,
 * connection and column go to it as arguments. Its outcome becomes a status, a sentence for the
 * user and a reason for the log.
 */
#include "host/shared_lists.h"

#include <string_view>
#include <utility>

#include "host/page_call.h"

namespace host {

namespace {

// The class that answers a list, by the prefix of its name (the page that
// draws it), and the list's name within that page.
std::pair<const char*, std::string_view> list_class(std::string_view list) {
    // The prefix is stripped: "call.status" goes to the call lists as "status". A name with
    // neither prefix, the empty one included, goes whole to the search lists.
    if (list.starts_with("call.")) return {"Pelto.nv_call_lists", list.substr(5)};
    if (list.starts_with("kb.")) return {"Pelto.nv_kb_lists", list.substr(3)};
    return {"Pelto.nv_search_lists", list};
}

}  // namespace

ListsAnswer search_lists_answer(platform::automation::Client& client, const Session& session, const Pairs& query) {
    const std::string list = one_line(query.get("list").value_or(""));
    const auto [cls, column] = list_class(list);
    PageArgs a;
    // Three lines, for example "12\n34\nstatus".
    a.argstring = std::to_string(session.user_id) + "\n" + std::to_string(session.conn_id) + "\n" +
                  std::string(column);
    a.session_token = session.token;
    const PageResult r = call_page(client, cls, a, {});
    switch (r.outcome) {
        case Outcome::not_registered:
            return {404, "This page is not available yet.", "search lists: not registered"};
        case Outcome::unreachable:
            return {503, "The database cannot be reached; try again shortly.",
                    "search lists: the database cannot be reached"};
        case Outcome::session_ended:
            return {403, "Your session has ended. Please log on again.", "search lists: session ended"};
        case Outcome::page: break;
        default: return {500, "The list cannot be read.", "search lists failed: " + std::to_string(r.code)};
    }
    const std::string_view text = r.html();
    // Only the exact text "NotOffered" means refusal. Any other page text must start with '{' to
    // be sent on as the JSON body, with an empty log reason.
    if (text == "NotOffered") return {403, "This list is not offered to you.", "search lists: list not offered"};
    if (!text.starts_with('{')) return {500, "The list cannot be read.", "search lists: not a list"};
    return {200, std::string(text), {}};
}

}  // namespace host
