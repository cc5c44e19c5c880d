// Paged retrieval: a long read-only list costs one page per request. The
// retrieval counts the rows; generating the HTML reads the page shown with
// LIMIT/OFFSET, from whichever end of the ordered list is nearer.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "platform/db/keyset.h"
#include "platform/db/statement_capture.h"
#include "platform/dw/datastore.h"
#include "platform/dw/datastore_rows.h"
#include "platform/text.h"

namespace platform::dw {
namespace {

std::string window_prop(const Definition& def, std::string_view key) {
    auto it = def.dw_props.find(std::string(key));
    return it == def.dw_props.end() ? std::string() : it->second.value;
}

bool word_at(std::string_view sql, size_t i, std::string_view word) {
    if (i + word.size() > sql.size() || !text::iequals(sql.substr(i, word.size()), word)) return false;
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    return (i == 0 || !ident(sql[i - 1])) && (i + word.size() == sql.size() || !ident(sql[i + word.size()]));
}

// Where the statement's own ORDER BY starts (outside brackets, literals,
// quoted names and comments), npos when it has none. The items run to the
// end of the text.
size_t top_order_by(std::string_view sql) {
    size_t found = std::string_view::npos;
    int depth = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const size_t end = sql.find(c, i + 1);
            if (end == std::string_view::npos) return std::string_view::npos;
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            i = sql.find('\n', i);
            if (i == std::string_view::npos) break;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            i = sql.find("*/", i + 2);
            if (i == std::string_view::npos) return std::string_view::npos;
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && word_at(sql, i, "order")) {
            size_t j = i + 5;
            while (j < sql.size() && std::isspace(static_cast<unsigned char>(sql[j]))) ++j;
            if (word_at(sql, j, "by")) found = i;
        }
    }
    return found;
}

// The ORDER BY turned round: ASC and DESC swapped, an item without either
// made DESC. "" when an item cannot be turned (one that says NULLS, or
// brackets the scan cannot follow), so that the caller reads forwards.
std::string reversed_order(std::string_view order_by) {
    std::string_view items = order_by.substr(5);
    items = items.substr(items.find_first_not_of(" \t\r\n"));
    items.remove_prefix(2);  // "BY"
    std::vector<std::string_view> parts;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= items.size(); ++i) {
        const char c = i < items.size() ? items[i] : ',';
        if (c == '\'' || c == '"') {
            const size_t end = items.find(c, i + 1);
            if (end == std::string_view::npos) return "";
            i = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(text::trim(items.substr(start, i - start)));
            start = i + 1;
        }
    }
    std::string out = " ORDER BY ";
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string_view item = parts[k];
        if (item.empty()) return "";
        for (size_t i = 0; i < item.size(); ++i)
            if (word_at(item, i, "nulls")) return "";
        auto ends_with = [&](std::string_view w) {
            return item.size() > w.size() && word_at(item, item.size() - w.size(), w);
        };
        if (k) out += ", ";
        if (ends_with("desc")) {
            out.append(item.substr(0, item.size() - 4)).append("ASC");
        } else if (ends_with("asc")) {
            out.append(item.substr(0, item.size() - 3)).append("DESC");
        } else {
            out.append(item).append(" DESC");
        }
    }
    return out;
}

constexpr std::string_view kLimit = " LIMIT :hd_window_rows OFFSET :hd_window_skip";

// The count statement with its values (as the statement capture writes
// them), hashed: 32 hex digits.
std::string count_key(const std::string& sql, std::span<const db::Param> params) {
    const std::string text = db::capture_line(db::CaptureKind::read, sql, params);
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                       0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

}  // namespace

bool DataStore::paged() const {
    if (!def_ || def_->select.empty() || !def_->update.table.empty()) return false;
    const std::optional<double> size = [&]() -> std::optional<double> {
        const std::string v = window_prop(*def_, "htmlgen.pagesize");
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        return end != v.c_str() ? std::optional<double>(d) : std::nullopt;
    }();
    if (!size || *size < 1) return false;
    const std::string flag = text::lower(text::trim(window_prop(*def_, "retrieve.paged")));
    return flag == "yes" || flag == "true" || flag == "1";
}

void DataStore::end_window() {
    window_total_ = -1;
    window_base_ = 0;
    window_loaded_ = false;
    window_keys_.clear();
    seek_.reset();
    window_count_key_.clear();
    window_count_note_.clear();
}

// The count statement of a paged retrieval: DataWindow.Retrieve.Count, or a
// COUNT(*) over the select without its ORDER BY.
std::string DataStore::paged_count_sql() const {
    std::string sql = window_prop(*def_, "retrieve.count");
    if (!text::trim(sql).empty()) return sql;
    std::string_view select = def_->select;
    const size_t order = top_order_by(select);
    if (order != std::string_view::npos) select = select.substr(0, order);
    return "SELECT COUNT(*) FROM (" + std::string(select) + ") hd_count";
}

// sqlpreview sees the count: 1 refuses (-1), 2 skips it (no rows). A count
// taken from the posted context (reuse_paged_count) runs no statement.
long DataStore::retrieve_paged(std::span<const db::Param> params) {
    reset();
    const std::string sql = paged_count_sql();
    const std::string key = count_key(sql, params);
    const std::optional<long> kept = offered_count(key);
    std::string shown = kept ? std::string() : trans_->render(sql);
    const long preview =
        !kept && events_ != nullptr ? events_->sqlpreview(SqlKind::Select, shown, Buffer::Primary, 0) : 0;
    if (preview == 1) return -1;
    long total = kept.value_or(0);
    if (!kept && preview != 2) {
        std::vector<Value> row;
        const db::Want want[] = {db::Want::Number};
        if (trans_->select_into(sql, params, row, want) < 0) {
            const std::string text = trans_->sqlerrtext;
            raise_dberror(error_code(*trans_), text, shown, Buffer::Primary, 0);
            return -1;
        }
        if (!row.empty() && row[0].kind() == Kind::Number && row[0].num() > 0)
            total = static_cast<long>(row[0].num());
    }
    window_total_ = total;
    window_count_key_ = key;
    window_base_ = 0;
    window_loaded_ = false;
    clamp_current_row();
    if (events_ != nullptr) events_->retrieveend(row_count());
    return row_count();
}

bool DataStore::load_window(long first, long last) {
    if (window_total_ < 0 || !def_) return false;
    first = std::max(first, 1L);
    last = std::min(last, window_total_);
    if (last < first) return true;
    const long held = static_cast<long>(primary_.size());
    if (window_loaded_ && first > window_base_ && last <= window_base_ + held) return true;
    std::vector<Row> rows;
    std::vector<std::vector<Value>> keys;
    if (!read_seek(first, last, rows, keys)) {
        rows.clear();
        keys.clear();
        const std::optional<db::KeysetSelect> keyed = db::KeysetSelect::parse(def_->select);
        std::string sql = def_->select;
        const long after = window_total_ - last;  // rows after the page
        bool backwards = false;
        if (after < first - 1) {
            const size_t order = top_order_by(sql);
            if (order != std::string::npos) {
                const std::string turned = reversed_order(std::string_view(sql).substr(order));
                if (!turned.empty()) {
                    sql = sql.substr(0, order) + turned;
                    backwards = true;
                }
            }
        }
        // Rows picked elsewhere are the window itself: read from its start.
        std::vector<db::Param> params;
        if (window_rows_) {
            params = window_rows_(first, last);
            sql = def_->select;
            backwards = false;
        }
        sql = keyed ? keyed->window(backwards) : sql + std::string(kLimit);
        params.insert(params.end(), last_params_.begin(), last_params_.end());
        params.emplace_back("hd_window_rows", Value(last - first + 1));
        params.emplace_back("hd_window_skip", Value(backwards ? after : window_rows_ ? 0 : first - 1));
        if (!read_rows(*trans_, *def_, sql, params, rows, keyed ? &keys : nullptr, db::KeysetSelect::kKeys))
            return window_failed(sql);
        if (backwards) {
            std::reverse(rows.begin(), rows.end());
            std::reverse(keys.begin(), keys.end());
        }
    }
    primary_ = std::move(rows);
    window_keys_ = std::move(keys);
    window_base_ = first - 1;
    window_loaded_ = true;
    return true;
}

bool DataStore::window_failed(const std::string& sql) {
    const std::string text = trans_->sqlerrtext;
    raise_dberror(error_code(*trans_), text, trans_->render(sql), Buffer::Primary, 0);
    primary_.clear();
    window_keys_.clear();
    window_total_ = 0;
    window_base_ = 0;
    current_row_ = 0;
    return false;
}

// The seek is used only for the rows right after (before) its anchor row
// and while the list counts what it counted when the anchor was shown: a
// list that grew or shrank since is read by offset, as the page number
// says. A seek that reads fewer rows than the page needs (rows changed in
// between) is dropped for the offset read as well.
bool DataStore::read_seek(long first, long last, std::vector<Row>& rows, std::vector<std::vector<Value>>& keys) {
    if (window_rows_ || !seek_ || seek_->total != window_total_ || seek_->anchor.size() != db::KeysetSelect::kKeys ||
        seek_->anchor[1].is_null())
        return false;
    const WindowSeek& s = *seek_;
    if (s.backwards ? s.anchor_row - 1 != last : s.anchor_row + 1 != first) return false;
    const std::optional<db::KeysetSelect> keyed = db::KeysetSelect::parse(def_->select);
    if (!keyed) return false;
    const db::KeysetSelect::Seek sql = keyed->seek(s.backwards, s.anchor[0].is_null());
    const long want = last - first + 1;
    std::vector<db::Param> params = last_params_;
    for (db::Param& p : db::KeysetSelect::seek_params(s.anchor)) params.push_back(std::move(p));
    params.emplace_back(std::string(db::KeysetSelect::kRows), Value(want));
    for (const std::string* text : {&sql.first, &sql.rest}) {
        const long have = static_cast<long>(rows.size());
        if (text->empty() || have >= want) break;
        params.back() = db::Param(std::string(db::KeysetSelect::kRows), Value(want - have));
        // A key the database will not compare (it cannot come from a page
        // this server made) falls back to the offset read.
        if (!read_rows(*trans_, *def_, *text, params, rows, &keys, db::KeysetSelect::kKeys)) return false;
    }
    if (static_cast<long>(rows.size()) != want) return false;
    if (s.backwards) {
        std::reverse(rows.begin(), rows.end());
        std::reverse(keys.begin(), keys.end());
    }
    return true;
}

}  // namespace platform::dw
