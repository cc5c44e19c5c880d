// Reading the knowledge base's kept counts for one search.
#include "calls/kb/kb_counts.h"

#include <string>
#include <vector>

#include "config/count_fold.h"
#include "config/schema/schema_kb_terms.h"
#include "config/schema/schema_kept_counts.h"

namespace kb_counts {

namespace {

using platform::Value;

// Counts UTF-8 characters by skipping continuation bytes, whose top bits are 10. For example, "é"
// is the two bytes C3 A9; A9 & 0xC0 is 0x80, so it adds 1 in all.
size_t char_count(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Any value that is not a number, such as a NULL sum, reads as 0.
long number(const Value& v) { return v.kind() == platform::Kind::Number ? static_cast<long>(v.num()) : 0; }

}  // namespace

std::optional<std::string> kept_term(std::string_view keyword) {
    while (!keyword.empty() && keyword.back() == '%') keyword.remove_suffix(1);
    // A wildcard left inside, as in "A%B" or "A_B", has no kept term.
    if (keyword.find_first_of("%_") != std::string_view::npos) return std::nullopt;
    // A keyword of "%" marks alone is empty once they are dropped, and maps to the any-text term.
    if (keyword.empty()) return std::string(config::kKbAnyTextTerm);
    bool ascii = true;
    for (unsigned char c : keyword) ascii = ascii && c < 0x80;
    // A non-ASCII keyword gets a third of the length because its upper case may grow threefold.
    if (char_count(keyword) > (ascii ? config::kKbTermLength : config::kKbTermLength / 3)) return std::nullopt;
    return std::string(keyword);
}

std::optional<Counts> read(platform::db::Transaction& t, const std::vector<std::string>& keywords, int32_t option,
                           bool published) {
    config::count_fold::serve(t);  // the readers' cost is the deltas not yet folded
    const std::string column = config::kb_term_column(option, published);
    const std::string staff = config::kb_term_column(option, false);
    // A term the table lacks is in no call: it sums to 0.
    const auto kept = [](const std::string& col, const std::string& term) {
        return config::kept_sum_sql(config::kept_table::kb_terms, col, "TERM = " + term);
    };
    // The first two columns come from the '' term and fill out.text: the option-1 column for the
    // audience, then TEXT_CALLS.
    std::string sql = "SELECT " + kept(config::kb_term_column(1, published), "''") + ", " + kept("TEXT_CALLS", "''");
    std::vector<platform::db::Param> params;
    for (size_t i = 0; i < keywords.size(); ++i) {
        const std::optional<std::string> term = kept_term(keywords[i]);
        if (!term) continue;
        // Markers are numbered by the keyword's position, so a skipped keyword leaves a gap in the
        // numbering.
        const std::string n = "{fn ucase(:kb_term" + std::to_string(i + 1) + ")}";
        sql += ", " + kept(column, n) + ", " + kept(staff, n);
        params.emplace_back("kb_term" + std::to_string(i + 1), Value(*term));
    }
    // There are two text columns plus two for each kept keyword; for three keywords with one
    // skipped, that makes 6.
    const size_t columns = 2 + 2 * params.size();
    std::vector<Value> row;
    const std::vector<platform::db::Want> wants(columns, platform::db::Want::Number);
    if (t.select_into(sql, params, row, wants) != 0 || row.size() != columns) return std::nullopt;
    Counts out;
    out.text = {number(row[0]), number(row[1])};
    size_t at = 2;
    // The second pass skips the same keywords as the first, so `at` stays in step with the columns
    // the SQL built.
    for (const std::string& kw : keywords) {
        if (!kept_term(kw)) {
            out.keywords.emplace_back();
            continue;
        }
        out.keywords.push_back(Calls{number(row[at]), number(row[at + 1])});
        at += 2;
    }
    return out;
}

}  // namespace kb_counts
