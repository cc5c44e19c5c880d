// Sort, filter and find by expression; import of TAB text; export as text,
// CSV, an HTML table or INSERT statements.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <numeric>

#include "platform/dw/column_value.h"
#include "platform/text.h"
#include "platform/dw/html/html.h"
#include "platform/dw/datastore.h"
#include "platform/dw/expr/expression_cache.h"

namespace platform::dw {

namespace {

using text::lower;

using text::trim;

// One key of a sort order: the expression evaluated for each row (a column name when the key was
// written "#n") and whether its comparison is reversed.
struct SortKey {
    std::string expr;
    bool descending = false;
};

// Splits at commas outside parentheses and quotes ("~" escapes inside quotes),
// so expression keys such as "if(isnull(a),'',b) A" stay whole.
std::vector<std::string_view> split_keys(std::string_view order_text) {
    std::vector<std::string_view> out;
    int depth = 0;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < order_text.size(); ++i) {
        const char c = order_text[i];
        if (quote) {
            // A "~" inside quotes skips the next character, so an escaped quote does not end the
            // literal.
            if (c == '~') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            out.push_back(order_text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last comma is always pushed. "a A, b D" gives "a A" and " b D", and "a,"
    // gives a final empty key that parse_sort rejects.
    out.push_back(order_text.substr(start));
    return out;
}

// "col A, expr D, #2": a key is an expression (or "#n", column n) followed
// by an optional A or D. False, with error set, for an empty key.
bool parse_sort(std::string_view order_text, const Definition& def, std::vector<SortKey>& keys,
                std::string& error) {
    keys.clear();
    // Blank order text yields no keys, and sort() then leaves the rows as they are.
    if (trim(order_text).empty()) return true;
    for (std::string_view key_text : split_keys(order_text)) {
        key_text = trim(key_text);
        SortKey key;
        // The direction is the last blank-separated word, read only when it is a or d in any case:
        // "price D" sorts price descending, while "price" alone has no blank and stays ascending.
        const size_t blank = key_text.find_last_of(" \t\r\n");
        if (blank != std::string_view::npos) {
            const std::string dir = lower(key_text.substr(blank + 1));
            if (dir == "a" || dir == "d") {
                key.descending = dir == "d";
                key_text = trim(key_text.substr(0, blank));
            }
        }
        if (key_text.empty()) {
            error = "empty sort key in \"" + std::string(order_text) + "\"";
            return false;
        }
        if (key_text.size() > 1 && key_text[0] == '#') {
            const auto n = parse_number(key_text.substr(1));
            const double count = static_cast<double>(def.columns.size());
            // The number must parse, lie in 1..column count and be whole: with 3 columns, "#2"
            // picks the second column, while "#0", "#4" and "#1.5" fail.
            if (!n || !(*n >= 1 && *n <= count) || *n != static_cast<double>(static_cast<long>(*n))) {
                error = "no column " + std::string(key_text) + " to sort by";
                return false;
            }
            key.expr = def.columns[static_cast<size_t>(*n) - 1].name;
        } else {
            key.expr = std::string(key_text);
        }
        keys.push_back(std::move(key));
    }
    return true;
}

// Nulls first; texts by bytes, numbers numerically, dates and times by value;
// a date meets a datetime as its midnight. Other mixes order by kind.
int compare_values(const Value& a, const Value& b) {
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Comparing the bools puts null first: null against 5 gives sign(false, true) = -1, and two
    // nulls give 0.
    if (a.is_null() || b.is_null()) return sign(!a.is_null(), !b.is_null());
    if (a.kind() == Kind::Date && b.kind() == Kind::DateTime)
        return sign(DateTime{a.date(), Time{}}, b.datetime());
    if (a.kind() == Kind::DateTime && b.kind() == Kind::Date)
        return sign(a.datetime(), DateTime{b.date(), Time{}});
    // Mixed kinds order by their enumerator value in Kind.
    if (a.kind() != b.kind()) return sign(static_cast<int>(a.kind()), static_cast<int>(b.kind()));
    switch (a.kind()) {
    case Kind::String: {
        const int c = a.str().compare(b.str());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case Kind::Number: return sign(a.num(), b.num());
    case Kind::Date: return sign(a.date(), b.date());
    case Kind::DateTime: return sign(a.datetime(), b.datetime());
    case Kind::Time: return sign(a.time(), b.time());
    case Kind::Null: break;
    }
    // Reached only for Kind::Null, which the null test above has already returned for.
    return 0;
}

}  // namespace

// ---- sort -------------------------------------------------------------------

int DataStore::set_sort(std::string_view order_text) {
    if (!def_) return -1;
    std::vector<SortKey> keys;
    std::string error;
    if (!parse_sort(order_text, *def_, keys, error)) return -1;
    // Every key's expression must parse (and so enters the cache) before the text is stored, so a
    // bad key leaves the previous sort in place.
    for (const SortKey& k : keys)
        if (!cached(k.expr, &error)) return -1;
    // The raw text is stored, not the parsed keys; sort() parses it again.
    def_.mut()->sort = std::string(order_text);
    return 1;
}

int DataStore::sort() {
    if (!def_) return -1;
    std::vector<SortKey> keys;
    std::string error;
    if (!parse_sort(def_->sort, *def_, keys, error)) return -1;
    // A paged retrieval holds one page: its select orders the whole list.
    if (keys.empty() || primary_.size() < 2 || window_total_ >= 0) return 1;

    // Held here rather than borrowed from this DataStore's cache: a later
    // cache insert may start that cache over while earlier keys are in use.
    std::vector<std::shared_ptr<const Expression>> exprs;
    for (const SortKey& k : keys) {
        auto e = shared_expression(k.expr, error);
        if (!e) return -1;
        exprs.push_back(std::move(e));
    }
    const size_t n = primary_.size(), nk = keys.size();
    // Row-major keys: with 2 keys, row r = 1 (0-based) keeps key 0 at index 2 and key 1 at index
    // 3. A failed evaluation returns -1 before any row moves.
    std::vector<Value> values(n * nk);  // row r's keys at r * nk
    for (size_t r = 0; r < n; ++r)
        for (size_t k = 0; k < nk; ++k)
            if (!eval_on(*exprs[k], &primary_[r], static_cast<long>(r + 1), values[r * nk + k], &error))
                return -1;
    // Compares key by key, so a later key decides only when all earlier ones tie; equal rows give
    // false, which stable_sort needs to keep their present order.
    auto before = [&](size_t x, size_t y) {
        for (size_t k = 0; k < nk; ++k) {
            int c = compare_values(values[x * nk + k], values[y * nk + k]);
            if (keys[k].descending) c = -c;
            if (c != 0) return c < 0;
        }
        return false;
    };
    std::vector<size_t> order(n);
    // Sorts indices 0..n-1 rather than rows, so each row is moved only once, when the new buffer
    // is built.
    std::iota(order.begin(), order.end(), size_t{0});
    // Lists mostly arrive in their order already (their select sorts them):
    // then a stable sort would keep every row where it is.
    if (std::is_sorted(order.begin(), order.end(), before)) return 1;
    std::stable_sort(order.begin(), order.end(), before);
    std::vector<Row> sorted;
    sorted.reserve(n);
    // Moves each row out of its old place in primary_ in the sorted order; the emptied primary_ is
    // then replaced whole.
    for (size_t i : order) sorted.push_back(std::move(primary_[i]));
    primary_ = std::move(sorted);
    return 1;
}

// ---- filter -----------------------------------------------------------------

int DataStore::set_filter(std::string_view expr) {
    if (!def_) return -1;
    std::string error;
    // Empty or blank text clears the filter without parsing; any other text must parse before it
    // is stored trimmed.
    if (!trim(expr).empty() && !cached(trim(expr), &error)) return -1;
    def_.mut()->filter = std::string(trim(expr));
    return 1;
}

int DataStore::filter() {
    if (!def_) return -1;
    // Leaves paged mode, so the filter decides on the rows held and the row count no longer comes
    // from a paged count.
    end_window();
    const std::string text(trim(def_->filter));
    // Flags start at 1, so with no filter text every primary row stays and every row in the filter
    // buffer returns to primary.
    std::vector<char> keep_primary(primary_.size(), 1), back_from_filter(filter_.size(), 1);
    if (!text.empty()) {
        std::string error;
        const Expression* e = cached(text, &error);
        if (!e) return -1;
        // Decide every row first: an error leaves both buffers as they were.
        Value v;
        for (size_t i = 0; i < primary_.size(); ++i) {
            if (!eval_on(*e, &primary_[i], static_cast<long>(i + 1), v, &error)) return -1;
            keep_primary[i] = truthy(v);
        }
        for (size_t i = 0; i < filter_.size(); ++i) {
            // Filter-buffer rows are numbered from 1 within their own buffer, so getrow() there
            // does not match a primary row number.
            if (!eval_on(*e, &filter_[i], static_cast<long>(i + 1), v, &error)) return -1;
            back_from_filter[i] = truthy(v);
        }
    }
    std::vector<Row> primary, filtered;
    for (size_t i = 0; i < primary_.size(); ++i)
        (keep_primary[i] ? primary : filtered).push_back(std::move(primary_[i]));
    // Rows coming back join the end of the primary buffer; sort() orders them.
    for (size_t i = 0; i < filter_.size(); ++i)
        (back_from_filter[i] ? primary : filtered).push_back(std::move(filter_[i]));
    primary_ = std::move(primary);
    filter_ = std::move(filtered);
    clamp_current_row();
    return 1;
}

// ---- find -------------------------------------------------------------------

long DataStore::find(std::string_view expr, long start, long end) {
    std::string error;
    const Expression* e = cached(expr, &error);
    if (!e) return -1;
    const long n = row_count();
    // 0 means no rows or no match; -1 means the expression did not parse or failed on a row.
    if (n == 0) return 0;
    // Searches backwards when start > end. With 5 rows, find(e, 10, 1) runs 5..1 and find(e, 0,
    // 100) runs 1..5.
    const long step = start <= end ? 1 : -1;
    if (step > 0) {
        start = std::max(start, 1L);
        end = std::min(end, n);
    } else {
        start = std::min(start, n);
        end = std::max(end, 1L);
    }
    Value v;
    for (long r = start; step > 0 ? r <= end : r >= end; r += step) {
        const Row* row = row_at(r, Buffer::Primary);
        if (!row) continue;  // not held (paged)
        if (!eval_on(*e, row, r, v, &error)) return -1;
        if (truthy(v)) return r;
    }
    return 0;
}

// ---- import -----------------------------------------------------------------

// Answers: rows imported; -1 a bad row or column range (or no rows in the
// text); -3 no definition bound; -4 a value that does not convert to its
// column's type, and then nothing is imported.
long DataStore::import_string(std::string_view text, long first_row, long last_row, int first_col,
                              int last_col, int dw_first_col) {
    if (!def_) return -3;
    const long ncols = column_count();
    // A last_row or last_col of 0 or below means up to the end of the text or the line.
    if (first_row < 1 || (last_row > 0 && last_row < first_row) || first_col < 1 ||
        (last_col > 0 && last_col < first_col) || dw_first_col < 1 || dw_first_col > ncols)
        return -1;

    std::vector<std::string_view> lines;
    for (size_t pos = 0; pos <= text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line is kept if a newline follows it or it is non-empty, so a trailing newline adds no
        // empty row: "a\nb\n" gives two lines, "a\r\n\r\nb" gives three, and "" gives none, which
        // then fails as -1.
        if (nl < text.size() || !line.empty()) lines.push_back(line);
        pos = nl + 1;
    }
    if (first_row > static_cast<long>(lines.size())) return -1;
    const long last = last_row > 0 ? std::min<long>(last_row, static_cast<long>(lines.size()))
                                   : static_cast<long>(lines.size());

    std::vector<Row> rows;
    for (long l = first_row; l <= last; ++l) {
        Row row = make_new_row();
        // Imported rows count as new and modified, so isrownew() is 1 for them.
        row.status = RowStatus::NewModified;
        std::string_view line = lines[l - 1];
        int field = 1;
        for (size_t pos = 0; pos <= line.size(); ++field) {
            size_t tab = line.find('\t', pos);
            if (tab == std::string_view::npos) tab = line.size();
            const std::string_view value = line.substr(pos, tab - pos);
            pos = tab + 1;
            // Fields outside first_col..last_col are skipped, but field still counts them so the
            // mapping below stays aligned.
            if (field < first_col || (last_col > 0 && field > last_col)) continue;
            // With first_col 2 and dw_first_col 3, field 2 fills column 3 and field 3 fills column
            // 4.
            const long col = dw_first_col + (field - first_col);  // 1-based
            // The rest of the line is ignored once fields run past the last column.
            if (col > ncols) break;
            auto v = to_column_type(Value(value), def_->columns[col - 1].type);
            // The rows so far are local, so returning here imports nothing.
            if (!v) return -4;
            row.current[col - 1] = std::move(*v);
            row.modified[col - 1] = 1;
        }
        rows.push_back(std::move(row));
    }
    end_window();
    // New rows join the end of the primary buffer after any paging state is dropped, so
    // row_count() includes them.
    for (Row& r : rows) primary_.push_back(std::move(r));
    clamp_current_row();
    return static_cast<long>(rows.size());
}

// ---- export -----------------------------------------------------------------

namespace {

std::string csv_field(const std::string& s) {
    // Only fields holding a comma, quote, CR or LF are quoted; quotes are doubled, so say "x"
    // becomes "say ""x""".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}


std::string sql_literal(const Value& v) {
    if (v.is_null()) return "NULL";
    // Numbers go unquoted; everything else, dates included, is quoted with single quotes doubled,
    // so it's becomes 'it''s'.
    if (v.kind() == Kind::Number) return v.to_text();
    std::string out = "'";
    for (char c : v.to_text()) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The first table after FROM in a select, for exports of read-only definitions.
std::string first_table(std::string_view select) {
    const std::string low = lower(select);
    // Tries each "from" in turn, keeping only one that starts a word and is followed by
    // whitespace, so "fromage" or "x_from" are passed over.
    for (size_t pos = low.find("from"); pos != std::string::npos; pos = low.find("from", pos + 4)) {
        const bool word_start = pos == 0 || !(std::isalnum(static_cast<unsigned char>(low[pos - 1])) ||
                                              low[pos - 1] == '_');
        size_t i = pos + 4;
        if (!word_start || i >= low.size() || !std::isspace(static_cast<unsigned char>(low[i])))
            continue;
        while (i < low.size() && std::isspace(static_cast<unsigned char>(low[i]))) ++i;
        const size_t begin = i;
        while (i < select.size() && (std::isalnum(static_cast<unsigned char>(select[i])) ||
                                     select[i] == '_' || select[i] == '.'))
            ++i;
        // A FROM followed by something other than a name, as in "FROM (SELECT a FROM t)", has an
        // empty name here and the search moves on, returning "t".
        if (i > begin) return std::string(select.substr(begin, i - begin));
    }
    return "";
}

// The database column of c without its table: "logged_calls.call_no" -> "call_no".
std::string db_column(const ColumnDef& c) {
    // Without a database name, the DataStore column name is used.
    if (c.dbname.empty()) return c.name;
    const size_t dot = c.dbname.rfind('.');
    return dot == std::string::npos ? c.dbname : c.dbname.substr(dot + 1);
}

}  // namespace

// An unknown type, or no definition, gives an empty string.
std::string DataStore::save_as_text(std::string_view type, bool headings) {
    if (!def_) return "";
    const std::string t = lower(type);
    const auto& cols = def_->columns;
    std::string out;
    if (t == "text" || t == "csv") {
        const bool csv = t == "csv";
        // Cells are separated by a tab or a comma and each row ends with CRLF; plain text applies
        // no escaping.
        auto line = [&](auto&& cell) {
            for (size_t c = 0; c < cols.size(); ++c) {
                if (c) out += csv ? ',' : '\t';
                out += csv ? csv_field(cell(c)) : cell(c);
            }
            out += "\r\n";
        };
        if (headings) line([&](size_t c) { return cols[c].name; });
        // Only the primary buffer is exported, so rows a filter moved out are left out.
        for (const Row& r : primary_) line([&](size_t c) { return r.current[c].to_text(); });
    } else if (t == "htmltable") {
        out = "<table>\n";
        if (headings) {
            out += "<tr>";
            for (const auto& c : cols) out += "<th>" + html_escape(c.name) + "</th>";
            out += "</tr>\n";
        }
        for (const Row& r : primary_) {
            out += "<tr>";
            for (size_t c = 0; c < cols.size(); ++c)
                out += "<td>" + html_escape(r.current[c].to_text()) + "</td>";
            out += "</tr>\n";
        }
        out += "</table>\n";
    } else if (t == "sqlinsert") {
        // Table choice in order: the update table, the first table after FROM in the select, the
        // definition name, then dataobject_.
        std::string table = def_->update.table;
        if (table.empty()) table = first_table(def_->select);
        if (table.empty()) table = def_->name.empty() ? dataobject_ : def_->name;
        std::string names;
        for (size_t c = 0; c < cols.size(); ++c) names += (c ? ", " : "") + db_column(cols[c]);
        for (const Row& r : primary_) {
            out += "INSERT INTO " + table + " (" + names + ") VALUES (";
            for (size_t c = 0; c < cols.size(); ++c)
                out += (c ? ", " : "") + sql_literal(r.current[c]);
            out += ");\r\n";
        }
    }
    return out;
}

int DataStore::save_as(const std::string& path, std::string_view type, bool headings) {
    const std::string t = lower(type);
    // The type is checked here as well, so an unknown type fails without creating or emptying the
    // file.
    if (!def_ || (t != "text" && t != "csv" && t != "htmltable" && t != "sqlinsert")) return -1;
    const std::string text = save_as_text(t, headings);
    // Binary mode writes the CRLF line ends unchanged; trunc replaces any earlier content.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return -1;
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    f.close();
    // Checking the stream after close() also catches a failed final flush.
    return f ? 1 : -1;
}

}  // namespace platform::dw
