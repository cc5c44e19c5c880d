// Drop-downs the browser fills from a shared list address instead of every
// page carrying their options (docs/call-lists.md, "Lists once per
// browser"): the page names each list's address, keyed by the lists'
// version; qvSearchLists.asp answers the list as JSON. The list names of
// the call form and the knowledge base carry their page's prefix
// ("call.", "kb."); the search panel's are its bare columns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::db {
class Transaction;
}
namespace platform::dw {
class DataStore;
}

namespace client_lists {

inline constexpr std::string_view kListsPage = "qvSearchLists.asp";
inline constexpr std::string_view kCallPrefix = "call.";
inline constexpr std::string_view kKbPrefix = "kb.";

// The Modify syntax giving each column's "dddw.clientlist" the address of
// list prefix+column at that list's version: a hash of the versions of the
// tables its drop-down reads (form's child of the column) and the texts
// (placeholders the lists hold), so a change elsewhere moves only the lists
// that show it. "" without versions (list cache off): nothing says when a
// list changed, so every option is drawn; so is a list whose tables cannot
// be named or one of which has no version.
[[nodiscard]] std::string modify_syntax(const platform::db::Transaction* t, platform::dw::DataStore& form,
                                        std::string_view prefix, std::span<const std::string_view> columns,
                                        std::initializer_list<std::string_view> texts);

// What a list address asks: the session's user and connection and the
// list's name (may be empty), from the host's argument string "user\n
// connection[\nname]"; nullopt when it is not of that shape (the session
// is then taken as ended).
struct request {
    int32_t user = 0;
    int32_t connection = 0;
    std::string name;
};
[[nodiscard]] std::optional<request> parse_request(const std::string& as_argstring);

// The answer for a list: {"options":[[value,text],...]}; nullopt when the
// control offers none.
[[nodiscard]] std::optional<std::string> answer(
    const std::optional<std::vector<std::pair<std::string, std::string>>>& options);

}  // namespace client_lists
