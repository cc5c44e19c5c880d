/*
 * Builds the client-side list addresses that let the browser fetch a drop-down's options once
 * instead of every page carrying them, and parses and answers the requests for those lists.
 * modify_syntax finds the tables each column's child DataStore selects from and hashes their
 * versions from the transaction, plus the given texts, into a 16-digit hex tag. It then writes a
 * Modify clause per column pointing at kListsPage with the list name and that tag. When the list
 * page is hit, parse_request reads the host's argument string, and answer renders the options as
 * JSON.
 */
#include "calls/common/client_lists.h"

#include <cstdint>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "config/nv_string.h"
#include "platform/db/list_cache.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace client_lists {

namespace {

// FNV-1a over the versions of the tables a list reads and the texts, as
// hex; nullopt when a table has no version (nothing would move the address).
std::optional<std::string> version(const platform::db::TableVersions& versions,
                                   const std::vector<std::string>& tables,
                                   std::initializer_list<std::string_view> texts) {
    // Each string is followed by a 0xff step so that string boundaries count: tables "ab","c" and
    // "a","bc" hash differently. Table order also changes the result.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    for (const std::string& table : tables) {
        const long long* number = versions.find(table);
        // One table without a version drops the whole list, so it falls back to carrying its
        // options rather than getting an address that would never change.
        if (!number) return std::nullopt;
        mix(table);
        mix(std::to_string(*number));
    }
    for (std::string_view text : texts) mix(text);
    char buf[17];
    // %016llx zero-pads to exactly 16 lowercase hex digits, which fills buf with its terminator.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// The tables the drop-down of column reads; nullopt when it has none or
// they cannot be named.
std::optional<std::vector<std::string>> list_tables(platform::dw::DataStore& form, std::string_view column) {
    // A column with no child DataStore, or a child without a definition, yields nullopt, as does a
    // select whose tables tables_read cannot name.
    const platform::dw::DataStore* child = form.find_child(column);
    const platform::dw::Definition* def = child ? child->definition() : nullptr;
    return def ? platform::db::tables_read(def->select) : std::nullopt;
}

}  // namespace

std::string modify_syntax(const platform::db::Transaction* t, platform::dw::DataStore& form, std::string_view prefix,
                          std::span<const std::string_view> columns, std::initializer_list<std::string_view> texts) {
    // A null transaction and a transaction that gives no versions both lead to "", so no column
    // gets an address.
    const auto versions = t ? t->table_versions() : nullptr;
    if (!versions) return "";
    std::string syntax;
    for (std::string_view column : columns) {
        const std::optional<std::vector<std::string>> tables = list_tables(form, column);
        const std::optional<std::string> v = tables ? version(*versions, *tables, texts) : std::nullopt;
        // Columns without a version are skipped, leaving them out of the syntax entirely, so they
        // keep their own options.
        if (!v) continue;
        // Example: prefix "call." and column "status" give "qvSearchLists.asp?list=call.status&v="
        // followed by the 16 hex digits.
        const std::string url =
            std::string(kListsPage) + "?list=" + std::string(prefix) + std::string(column) + "&v=" + *v;
        // Each clause ends in a space so that consecutive assignments stay separate in one Modify
        // string.
        syntax += std::string(column) + ".dddw.clientlist='" + platform::dw::modify_quoted(url) + "' ";
    }
    return syntax;
}

std::optional<request> parse_request(const std::string& as_argstring) {
    std::vector<std::string> args;
    // An empty list name is the last field, and dropped.
    const int fields = nv_string::of_parsetoarray(as_argstring, "\n", args);
    // Any other field count, including an empty string, is refused.
    if (fields != 2 && fields != 3) return std::nullopt;
    // With two fields the resize adds an empty name; with three it changes nothing.
    args.resize(3);
    // User or connection text that is not a key becomes 0 rather than failing the request.
    // Example: "12\n7\ncall.status" gives {12, 7, "call.status"}.
    return request{platform::text::to_key(args[0]).value_or(0), platform::text::to_key(args[1]).value_or(0),
                   std::move(args[2])};
}

std::optional<std::string> answer(const std::optional<std::vector<std::pair<std::string, std::string>>>& options) {
    // A control with no option list passes through as nullopt, which is distinct from an empty
    // list that still yields {"options":[]}.
    if (!options) return std::nullopt;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [value, text] : *options) list.push_back({value, text});
    // Compact output without ASCII escaping; the replace handler substitutes invalid UTF-8 in a
    // value or text instead of throwing. Example: one pair ("1","Open") gives
    // {"options":[["1","Open"]]}.
    return nlohmann::json{{"options", list}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace client_lists
