// Reads answered from the kept answers (list_cache.h): the decision whether a
// read may use them, the key, and keeping a fresh answer.
#include <algorithm>
#include <charconv>

#include "platform/db/list_cache_store.h"
#include "platform/db/transaction_impl.h"

namespace platform::db {
namespace {

// Answers longer than this are read each time: they would crowd the store.
constexpr size_t kMaxKeptRows = 20000;
constexpr size_t kMaxScannedTexts = 1024;

using Impl = Transaction::Impl;

void add_number(std::string& key, double n) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    key.append(buf, r.ptr);
}

void add_value(std::string& key, const Value& v) {
    key += static_cast<char>('0' + static_cast<int>(v.kind()));
    if (v.kind() == Kind::Number)
        add_number(key, v.num());
    else if (!v.is_null())
        key += v.to_text();
    key += '\x1f';
}

// Connection, form, wants, text and every bound value: two reads share an
// answer only when the database would see the same statement.
std::string answer_key(const Impl& m, std::string_view sql, std::span<const Param> params,
                       std::span<const Want> wants, bool first_only) {
    std::string key = m.cs;
    key += '\x1e';
    key += first_only ? '1' : '*';
    for (const Want w : wants) key += static_cast<char>('a' + static_cast<int>(w));
    key += '\x1e';
    key += sql;
    key += '\x1e';
    for (const Param& p : params) {
        key += p.name;
        key += p.is_list ? '[' : '=';
        if (p.is_list)
            for (const Value& v : p.list) add_value(key, v);
        else
            add_value(key, p.value);
        key += '\x1e';
    }
    return key;
}

// tables_read(sql), nullopt when it may read a column of those tables whose
// changes move no version.
std::optional<std::vector<std::string>> cacheable_tables(const TableVersions& versions, std::string_view sql) {
    std::optional<std::vector<std::string>> tables = tables_read(sql);
    if (!tables || !versions.unversioned) return tables;
    for (const auto& [table, column] : *versions.unversioned)
        if (std::find(tables->begin(), tables->end(), table) != tables->end() && reads_column(sql, column))
            return std::nullopt;
    return tables;
}

// The tables of sql when every one of them has a version this request read.
const std::vector<std::string>* versioned_tables(Impl& m, std::string_view sql) {
    auto it = m.read_tables.find(std::string(sql));
    if (it == m.read_tables.end()) {
        if (m.read_tables.size() >= kMaxScannedTexts) m.read_tables.clear();
        it = m.read_tables.emplace(std::string(sql), cacheable_tables(*m.versions, sql)).first;
    }
    if (!it->second) return nullptr;
    for (const std::string& table : *it->second)
        if (!m.versions->find(table)) return nullptr;
    return &*it->second;
}

}  // namespace

long run_read(Transaction& t, Impl& m, std::string_view sql, std::span<const Param> params,
              std::span<const Want> wants, const RowFn& on_row, bool first_only) {
    // Inside a transaction the connection may see its own unversioned
    // changes; after a write of its thread this request may have made one.
    const std::shared_ptr<const TableVersions> versions = m.versions;
    if (!versions || m.in_txn || !m.connected() || m.dead || versions->writes != thread_writes())
        return run_statement(t, m, sql, params, wants, &on_row);
    const std::vector<std::string>* scanned = versioned_tables(m, sql);
    if (!scanned) return run_statement(t, m, sql, params, wants, &on_row);
    const std::vector<std::string> tables = *scanned;  // reads run from on_row may clear the scans

    std::string key = answer_key(m, sql, params, wants, first_only);
    if (const std::shared_ptr<const KeptAnswer> kept = find_answer(key, *versions)) {
        ++m.served;
        long handed = 0;
        for (const std::vector<Value>& row : kept->rows) {
            ++handed;
            if (!on_row(row)) break;
        }
        clear_status(t);
        t.sqlnrows = handed;
        m.columns = kept->columns;
        return t.sqlcode;
    }

    auto fresh = std::make_shared<KeptAnswer>();
    bool whole = true;
    const RowFn keep = [&](const std::vector<Value>& row) {
        if (fresh->rows.size() < kMaxKeptRows) fresh->rows.push_back(row);
        else whole = false;
        const bool more = on_row(row);
        if (!more && !first_only) whole = false;  // the caller stopped early: the rest is unknown
        return more;
    };
    const long rc = run_statement(t, m, sql, params, wants, &keep);
    // The stamp is the version read before the rows: a change in between
    // leaves a stamp older than the rows, which the next request drops.
    if (rc < 0 || !whole || versions->writes != thread_writes()) return rc;
    for (const std::string& table : tables) fresh->stamp.emplace_back(table, *versions->find(table));
    fresh->columns = m.columns;
    keep_answer(std::move(key), std::move(fresh), *versions);
    return rc;
}

}  // namespace platform::db
