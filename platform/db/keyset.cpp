// Keyed page statements: the list statement is split at its top-level FROM,
// WHERE and ORDER BY (found through the lexer, so nothing inside brackets,
// literals or comments counts) and put together again with the key columns
// added to its result and the seek condition added to its WHERE.
#include "platform/db/keyset.h"

#include "platform/db/sql_lexer.h"

namespace platform::db {
namespace {

bool significant(const Token& t) { return t.kind != TokenKind::Blank && t.kind != TokenKind::Comment; }
bool is_word(const Token& t, std::string_view w) { return t.kind == TokenKind::Word && same_word(t.text, w); }
bool is_sym(const Token& t, std::string_view s) { return t.kind == TokenKind::Symbol && t.text == s; }

bool any_word(const Token& t, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (is_word(t, w)) return true;
    return false;
}

// Top-level clauses a keyed statement may not have: they change which rows
// there are, or limit them already.
bool refused_clause(const Token& t) {
    return any_word(t, {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "LIMIT", "OFFSET", "FETCH", "WINDOW",
                        "FOR", "SELECT", "DISTINCT", "WITH"});
}

// Words that end or qualify an ORDER BY item, never a column name.
bool order_keyword(const Token& t) {
    return any_word(t, {"ASC", "DESC", "NULLS", "FIRST", "LAST", "COLLATE", "USING"});
}

struct OrderItem {
    std::string name;
    bool descending = false;
};

// The ORDER BY items after "ORDER BY": plain (qualified) names with an
// optional direction. False for anything else.
bool order_items(std::span<const Token> toks, std::vector<OrderItem>& out) {
    size_t i = 0;
    while (i < toks.size()) {
        OrderItem item;
        bool want_name = true;
        while (i < toks.size() && !is_sym(toks[i], ",")) {
            const Token& t = toks[i];
            if (want_name && (t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName) && !order_keyword(t)) {
                item.name += t.text;
                want_name = false;
            } else if (!want_name && is_sym(t, ".") && !item.name.empty()) {
                item.name += '.';
                want_name = true;
            } else if (!want_name && (is_word(t, "ASC") || is_word(t, "DESC"))) {
                item.descending = is_word(t, "DESC");
                if (i + 1 < toks.size() && !is_sym(toks[i + 1], ",")) return false;
            } else {
                return false;
            }
            ++i;
        }
        if (want_name) return false;
        out.push_back(std::move(item));
        if (i < toks.size()) ++i;  // the comma
        if (i == toks.size() && is_sym(toks[i - 1], ",")) return false;
    }
    return true;
}

}  // namespace

std::optional<KeysetSelect> KeysetSelect::parse(std::string_view select) {
    // A paged list reads every window with the same statement, which can be
    // many kilobytes of SQL (the knowledge base's levels): lexed once.
    thread_local std::string last_select;
    thread_local std::optional<KeysetSelect> last;
    if (select != last_select) {
        last = parse_uncached(select);
        last_select = select;
    }
    return last;
}

std::optional<KeysetSelect> KeysetSelect::parse_uncached(std::string_view select) {
    const std::vector<Token> all = lex_sql(select);
    std::vector<Token> toks;
    std::vector<size_t> at;  // byte offset of each significant token
    size_t offset = 0;
    for (const Token& t : all) {
        if (significant(t)) {
            toks.push_back(t);
            at.push_back(offset);
        }
        offset += t.text.size();
    }
    if (toks.empty() || !is_word(toks[0], "SELECT")) return std::nullopt;
    size_t from = 0, where = 0, order = 0;
    int depth = 0;
    for (size_t i = 1; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (is_sym(t, "(")) {
            ++depth;
        } else if (is_sym(t, ")")) {
            if (--depth < 0) return std::nullopt;
        } else if (depth == 0) {
            if (order) {
                continue;  // the items are read below
            } else if (is_word(t, "FROM") && !from) {
                from = i;
            } else if (is_word(t, "WHERE") && from && !where) {
                where = i;
            } else if (is_word(t, "ORDER") && from && i + 1 < toks.size() && is_word(toks[i + 1], "BY")) {
                order = i;
                ++i;
            } else if (refused_clause(t) || is_sym(t, ";")) {
                return std::nullopt;
            }
        }
    }
    if (depth != 0 || !from || !order) return std::nullopt;
    std::vector<OrderItem> items;
    if (!order_items(std::span<const Token>(toks).subspan(order + 2), items) || items.size() != kKeys ||
        items[0].descending != items[1].descending)
        return std::nullopt;

    KeysetSelect k;
    const size_t list = at[0] + toks[0].text.size();
    k.head_ = std::string(select.substr(list, at[from] - list));
    const size_t from_end = where ? at[where] : at[order];
    k.from_ = std::string(select.substr(at[from], from_end - at[from]));
    if (where) {
        const size_t cond = at[where] + toks[where].text.size();
        k.where_ = std::string(select.substr(cond, at[order] - cond));
    }
    for (size_t i = 0; i < kKeys; ++i) k.key_[i] = items[i].name;
    k.descending_ = items[0].descending;
    return k;
}

std::string KeysetSelect::order(bool reading_descending) const {
    const char* dir = reading_descending ? " DESC" : " ASC";
    return " ORDER BY " + key_[0] + dir + ", " + key_[1] + dir;
}

std::string KeysetSelect::statement(const std::string& condition, bool reading_descending) const {
    std::string sql = "SELECT " + key_[0] + " AS hd_key_1, " + key_[1] + " AS hd_key_2," + head_ + from_;
    if (!where_.empty() && !condition.empty())
        sql += " WHERE (" + where_ + ") AND " + condition;
    else if (!where_.empty())
        sql += " WHERE " + where_;
    else if (!condition.empty())
        sql += " WHERE " + condition;
    return sql + order(reading_descending);
}

std::string KeysetSelect::window(bool backwards) const {
    return statement("", backwards != descending_) + " LIMIT :" + std::string(kRows) + " OFFSET :" +
           std::string(kSkip);
}

KeysetSelect::Seek KeysetSelect::seek(bool backwards, bool anchor_first_null) const {
    // Reading descending, the rows whose first key is null come last;
    // reading ascending, first.
    const bool desc = backwards != descending_;
    const std::string op = desc ? " < " : " > ";
    const std::string limit = " LIMIT :" + std::string(kRows);
    const std::string s1 = ":" + std::string(kSeek1), s2 = ":" + std::string(kSeek2);
    const std::string after_key = "(" + key_[0] + ", " + key_[1] + ")" + op + "(" + s1 + ", " + s2 + ")";
    const std::string in_nulls = key_[0] + " IS NULL AND " + key_[1] + op + s2;
    Seek s;
    if (!anchor_first_null) {
        s.first = statement(after_key, desc) + limit;
        if (desc) s.rest = statement(key_[0] + " IS NULL", desc) + limit;
    } else {
        s.first = statement(in_nulls, desc) + limit;
        if (!desc) s.rest = statement(key_[0] + " IS NOT NULL", desc) + limit;
    }
    return s;
}

std::vector<Param> KeysetSelect::seek_params(std::span<const Value> anchor) {
    std::vector<Param> out;
    if (anchor.size() != kKeys) return out;
    if (!anchor[0].is_null()) out.emplace_back(std::string(kSeek1), anchor[0]);
    out.emplace_back(std::string(kSeek2), anchor[1]);
    return out;
}

}  // namespace platform::db
