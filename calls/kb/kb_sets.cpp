// The knowledge-base search answered from the sets of calls.
#include "calls/kb/kb_sets.h"

#include <memory>

#include "calls/sets/call_set_load.h"
#include "calls/sets/call_sets.h"
#include "calls/sets/call_sets_kb.h"
#include "calls/sets/call_sets_panel.h"

namespace kb_sets {

namespace {

using platform::Value;
using platform::db::Param;

}  // namespace

std::string among_window(const kb_tests::Texts& tests, const std::string& column, const std::string& marker) {
    // PostgreSQL expands the bound JSON text into text rows and casts each one to an integer.
    // SQLite's json_each gives each element's value as it is. The among call then writes IN or =
    // ANY (ARRAY(...)) for the database.
    const std::string rows = tests.pg ? "SELECT CAST(kb_window.value AS INTEGER) FROM json_array_elements_text(CAST(:" +
                                            marker + " AS json)) kb_window(value)"
                                      : "SELECT kb_window.value FROM json_each(:" + marker + ") kb_window";
    return tests.among(column, rows);
}

// Writes {12, 7, 40} as [12,7,40]. Once the text is longer than "[", a number has already been
// written, so commas fall only between numbers. No calls gives "[]".
std::string json_numbers(const std::vector<int64_t>& calls) {
    std::string out = "[";
    for (int64_t no : calls) {
        if (out.size() > 1) out += ',';
        out += std::to_string(no);
    }
    return out + "]";
}

std::optional<Answer> answer(platform::db::Transaction& t, const kb_tests::Texts& tests, const Search& s) {
    if (s.keywords.empty()) return std::nullopt;
    call_sets::KbQuery q;
    q.times = s.times;
    q.option = s.option;
    q.any = s.any;
    q.product = s.product;
    q.published = s.customer;
    for (const std::string& kw : s.keywords) {
        // A typed wildcard may match across a blank: only the statements say.
        if (kw.find_first_of("%_") != std::string::npos) return std::nullopt;
        const std::optional<std::string> upper = call_sets::upper(t, kw);
        // A keyword that cannot be upper-cased leaves the search to the statements.
        if (!upper) return std::nullopt;
        q.keywords.push_back(*upper);
    }
    std::optional<call_sets::View> view = call_sets::current(t);
    // A SQLite date text in another form: the lists' order is not the keys'.
    if (!view || !call_sets::dates_exact(view->index())) return std::nullopt;
    // The calls are found once, and the closure below shares the result by pointer. Every later
    // window then reads those same calls without searching again.
    auto found = std::make_shared<const call_sets::KbFound>(call_sets::kb_find(view->index(), q));
    Answer a;
    a.total = static_cast<long>(found->total);
    a.filter = among_window(tests, "logged_calls.call_no", "kb_window");
    // Each call reopens the sets through again and picks rows first..last of the found calls in
    // the list's order. It binds them as the JSON array the filter reads as :kb_window.
    a.window = [again = view->again(), found](long first, long last) {
        const call_sets::View v = again.open();
        return std::vector<Param>{Param("kb_window", Value(json_numbers(call_sets::kb_window(v.index(), *found, first, last))))};
    };
    return a;
}

}  // namespace kb_sets
