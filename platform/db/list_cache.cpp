// The version stamps, the scan that names the tables a SELECT reads, and the
// process-wide store of kept answers.
#include "platform/db/list_cache.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/db/list_cache_store.h"
#include "platform/db/sql_lexer.h"
#include "platform/text.h"

namespace platform::db {
namespace {

// Bounds of the store: past them it starts over rather than grow. Each page
// library keeps a store of its own.
constexpr size_t kMaxAnswers = 4096;
constexpr size_t kDefaultByteBound = size_t{16} << 20;

// Words that make an answer depend on more than the tables and the
// arguments (the clock, chance, sequences, the session) or that write.
constexpr std::string_view kUncacheableWords[] = {
    "INSERT",        "UPDATE",           "DELETE",         "INTO",           "FOR",       "CURRENT_DATE",
    "CURRENT_TIME",  "CURRENT_TIMESTAMP", "LOCALTIME",     "LOCALTIMESTAMP", "NOW",       "GETDATE",
    "TODAY",         "SYSDATE",          "CLOCK_TIMESTAMP", "STATEMENT_TIMESTAMP", "TIMEOFDAY", "RANDOM",
    "RAND",          "RANDOMBLOB",       "NEXTVAL",        "CURRVAL",        "SETVAL",    "LASTVAL",
    "CHANGES",       "TOTAL_CHANGES",    "LAST_INSERT_ROWID", "CURRENT_USER", "SESSION_USER", "USER",
    "TXID_CURRENT",  "PG_SLEEP",         "RETURNING",      "WITH"};

// Words that end the table list of a FROM.
constexpr std::string_view kFromEnds[] = {"WHERE", "GROUP", "ORDER",  "HAVING", "UNION", "INTERSECT",
                                          "EXCEPT", "LIMIT", "OFFSET", "WINDOW", "FETCH"};

template <size_t N>
bool among(std::string_view word, const std::string_view (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words), [&](std::string_view w) { return same_word(w, word); });
}

std::string name_of(const Token& t) {
    if (t.kind == TokenKind::QuotedName && t.text.size() >= 2) return text::upper(t.text.substr(1, t.text.size() - 2));
    return text::upper(t.text);
}

bool is_name(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName; }
bool is_symbol(const Token& t, std::string_view s) { return t.kind == TokenKind::Symbol && t.text == s; }

// Per bracket level: inside a FROM's table list, and whether a table name
// comes next.
struct Level {
    bool in_from = false;
    bool expect = false;
};

struct Store {
    std::shared_mutex mu;
    std::unordered_map<std::string, std::shared_ptr<const KeptAnswer>> answers;
    size_t bytes = 0;  // answer_bytes() of every kept answer
    size_t bound = kDefaultByteBound;
    std::atomic<unsigned long long> epoch{1};
};

size_t text_bytes(const std::string& s) {
    // Short texts live inside the string itself.
    return s.capacity() > 15 ? s.capacity() + 1 : 0;
}

Store& store() {
    static Store* s = new Store;  // lives past static destructors of other threads' last requests
    return *s;
}

// Per thread: a request runs on one thread, and only its own writes can make
// a kept answer wrong for it; other requests' writes move the versions.
thread_local unsigned long long t_writes = 0;

}  // namespace

const long long* TableVersions::find(std::string_view table) const {
    const std::string key = text::upper(table);
    auto it = std::lower_bound(tables.begin(), tables.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    return it != tables.end() && it->first == key ? &it->second : nullptr;
}

std::optional<TableVersions> parse_table_versions(std::string_view textv) {
    TableVersions v;
    if (!textv.empty() && textv.back() == ',') return std::nullopt;
    size_t start = 0;
    while (start < textv.size()) {
        size_t comma = textv.find(',', start);
        if (comma == std::string_view::npos) comma = textv.size();
        const std::string_view item = textv.substr(start, comma - start);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos || eq == 0) return std::nullopt;
        long long n = 0;
        const std::string_view digits = item.substr(eq + 1);
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (r.ec != std::errc{} || r.ptr != digits.data() + digits.size()) return std::nullopt;
        v.tables.emplace_back(text::upper(item.substr(0, eq)), n);
        start = comma + 1;
    }
    std::sort(v.tables.begin(), v.tables.end());
    return v;
}

std::optional<std::vector<std::string>> tables_read(std::string_view sql) {
    std::vector<Token> tokens;
    for (const Token& t : lex_sql(sql))
        if (t.kind != TokenKind::Blank && t.kind != TokenKind::Comment) tokens.push_back(t);
    if (tokens.empty() || tokens[0].kind != TokenKind::Word || !same_word(tokens[0].text, "SELECT"))
        return std::nullopt;
    std::vector<std::string> tables;
    std::vector<Level> levels(1);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        Level& lv = levels.back();
        if (t.kind == TokenKind::String && text::iequals(t.text, "'now'")) return std::nullopt;
        if (t.kind == TokenKind::Word && among(t.text, kUncacheableWords)) return std::nullopt;
        if (is_symbol(t, "{") || is_symbol(t, "}")) continue;  // an outer-join escape wraps tables
        if (is_symbol(t, "(")) {
            // After FROM or JOIN a bracket holds tables (or a SELECT, which
            // starts its own FROM).
            const bool tables_inside = lv.expect;
            lv.expect = false;
            levels.push_back({tables_inside, tables_inside});
            continue;
        }
        if (is_symbol(t, ")")) {
            if (levels.size() == 1) return std::nullopt;
            levels.pop_back();
            continue;
        }
        if (is_symbol(t, ",")) {
            lv.expect = lv.in_from;
            continue;
        }
        if (t.kind == TokenKind::Word) {
            if (same_word(t.text, "SELECT")) {
                lv = Level{};
                continue;
            }
            if (same_word(t.text, "FROM") || same_word(t.text, "JOIN")) {
                lv.in_from = lv.expect = true;
                continue;
            }
            if (among(t.text, kFromEnds)) {
                lv = Level{};
                continue;
            }
            if (same_word(t.text, "ON") || same_word(t.text, "USING")) {
                lv.expect = false;
                continue;
            }
        }
        if (!lv.expect) continue;
        if (t.kind == TokenKind::Word && (same_word(t.text, "OJ") || same_word(t.text, "LATERAL") ||
                                          same_word(t.text, "ONLY")))
            continue;
        if (!is_name(t)) return std::nullopt;  // something the scan cannot name
        size_t at = i;
        // A schema before the name ("dbo.", "public."): the name is after it.
        while (at + 2 < tokens.size() && is_symbol(tokens[at + 1], ".") && is_name(tokens[at + 2])) at += 2;
        // A function in the FROM (a table function) is no table.
        if (at + 1 < tokens.size() && is_symbol(tokens[at + 1], "(")) return std::nullopt;
        tables.push_back(name_of(tokens[at]));
        i = at;
        lv.expect = false;
    }
    if (levels.size() != 1 || tables.empty()) return std::nullopt;
    std::sort(tables.begin(), tables.end());
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    return tables;
}

bool reads_column(std::string_view sql, std::string_view column) {
    std::vector<Token> tokens;
    for (const Token& t : lex_sql(sql))
        if (t.kind != TokenKind::Blank && t.kind != TokenKind::Comment) tokens.push_back(t);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (is_name(t) && name_of(t) == text::upper(column)) return true;
        if (!is_symbol(t, "*")) continue;
        const bool counted = i > 0 && is_symbol(tokens[i - 1], "(") && i + 1 < tokens.size() &&
                             is_symbol(tokens[i + 1], ")");
        if (!counted) return true;  // every column, or a product: taken as reading it
    }
    return false;
}

void clear_list_cache() {
    Store& s = store();
    std::unique_lock lock(s.mu);
    s.answers.clear();
    s.bytes = 0;
    s.epoch.fetch_add(1);
}

unsigned long long list_cache_epoch() { return store().epoch.load(); }

size_t list_cache_entries() {
    Store& s = store();
    std::shared_lock lock(s.mu);
    return s.answers.size();
}

size_t list_cache_bytes() {
    Store& s = store();
    std::shared_lock lock(s.mu);
    return s.bytes;
}

size_t set_list_cache_byte_bound(size_t bytes) {
    Store& s = store();
    std::unique_lock lock(s.mu);
    const size_t before = s.bound;
    s.bound = bytes;
    return before;
}

size_t answer_bytes(const KeptAnswer& answer, size_t key_size) {
    // The map's node, the key, the answer and its shared count.
    size_t n = 64 + key_size + 1 + sizeof(KeptAnswer) + 32;
    for (const auto& [table, version] : answer.stamp) n += sizeof(table) + sizeof(version) + text_bytes(table);
    for (const std::string& c : answer.columns) n += sizeof(c) + text_bytes(c);
    n += answer.rows.capacity() * sizeof(std::vector<Value>);
    for (const std::vector<Value>& row : answer.rows) {
        n += row.capacity() * sizeof(Value);
        for (const Value& v : row)
            if (v.kind() == Kind::String) n += text_bytes(v.str());
    }
    return n;
}

unsigned long long thread_writes() { return t_writes; }

void note_write() { ++t_writes; }

std::shared_ptr<const KeptAnswer> find_answer(const std::string& key, const TableVersions& versions) {
    Store& s = store();
    std::shared_ptr<const KeptAnswer> answer;
    {
        std::shared_lock lock(s.mu);
        auto it = s.answers.find(key);
        if (it == s.answers.end()) return nullptr;
        answer = it->second;
    }
    for (const auto& [table, version] : answer->stamp) {
        const long long* now = versions.find(table);
        if (!now || *now != version) return nullptr;
    }
    return answer;
}

void keep_answer(std::string key, std::shared_ptr<KeptAnswer> answer, const TableVersions& versions) {
    answer->bytes = answer_bytes(*answer, key.size());
    Store& s = store();
    std::unique_lock lock(s.mu);
    // Checked under the lock, so that no answer slips in after a clear.
    if (versions.epoch != s.epoch.load() || answer->bytes > s.bound) return;
    if (auto it = s.answers.find(key); it != s.answers.end()) {
        s.bytes -= it->second->bytes;
        s.answers.erase(it);
    }
    if (s.answers.size() >= kMaxAnswers || s.bytes + answer->bytes > s.bound) {
        s.answers.clear();
        s.bytes = 0;
    }
    s.bytes += answer->bytes;
    s.answers.emplace(std::move(key), std::move(answer));
}

}  // namespace platform::db
