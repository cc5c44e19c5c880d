// What a knowledge-base search counted, as the page's sealed note.
#include "calls/kb/kb_carried.h"

#include "calls/kb/nv_knowledgebase.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"

#include <algorithm>
#include <charconv>

namespace kb_carried {

namespace {

// Words separated by blanks: "kb1", then "K-" (no kept counts) or
// "K<calls>:<staff>" with a "W<calls>:<staff>" or "W-" per keyword, then
// "P<a>:<b>:<a in both>:<b in both>:<both>", then "L" and the levels as
// "<relevance>:<calls>" separated by commas.
constexpr std::string_view kVersion = "kb1";

std::string calls(long a, long b) { return std::to_string(a) + ":" + std::to_string(b); }

// Reads the numbers of text separated by sep into out; false unless every
// character belongs to one of exactly want numbers.
bool numbers(std::string_view text, char sep, std::vector<long>& out, size_t want) {
    out.clear();
    while (true) {
        const size_t end = std::min(text.find(sep), text.size());
        long n = 0;
        const auto [p, ec] = std::from_chars(text.data(), text.data() + end, n);
        if (ec != std::errc() || p != text.data() + end || end == 0) return false;
        out.push_back(n);
        if (end == text.size()) break;
        text.remove_prefix(end + 1);
    }
    return out.size() == want;
}

}  // namespace

std::string encode(const Counted& c) {
    std::string out(kVersion);
    if (c.kept && !*c.kept) out += " K-";
    if (c.kept && *c.kept) {
        const kb_counts::Counts& k = **c.kept;
        out += " K" + calls(k.text.audience, k.text.staff);
        for (const auto& w : k.keywords) out += w ? " W" + calls(w->audience, w->staff) : std::string(" W-");
    }
    if (c.pair) {
        const kb_levels::Pair& p = *c.pair;
        out += " P" + calls(p.a, p.b) + ":" + calls(p.a_in_both, p.b_in_both) + ":" + std::to_string(p.words_both);
    }
    if (c.levels) {
        out += " L";
        for (size_t i = 0; i < c.levels->size(); ++i)
            out += (i ? "," : "") + std::to_string((*c.levels)[i].relevance) + ":" + std::to_string((*c.levels)[i].calls);
    }
    return out;
}

std::optional<Counted> decode(std::string_view note) {
    Counted c;
    std::vector<long> n;
    bool first = true;
    while (!note.empty()) {
        const size_t end = std::min(note.find(' '), note.size());
        const std::string_view word = note.substr(0, end);
        note.remove_prefix(std::min(end + 1, note.size()));
        if (first) {
            if (word != kVersion) return std::nullopt;
            first = false;
            continue;
        }
        const char tag = word.empty() ? '\0' : word[0];
        const std::string_view rest = word.substr(word.empty() ? 0 : 1);
        if (tag == 'K' && !c.kept && !c.pair && !c.levels) {
            if (rest == "-") {
                c.kept.emplace();
                continue;
            }
            if (!numbers(rest, ':', n, 2)) return std::nullopt;
            c.kept.emplace(kb_counts::Counts{{n[0], n[1]}, {}});
        } else if (tag == 'W' && c.kept && *c.kept && !c.pair && !c.levels) {
            auto& keywords = (**c.kept).keywords;
            if (rest == "-") {
                keywords.emplace_back();
                continue;
            }
            if (!numbers(rest, ':', n, 2)) return std::nullopt;
            keywords.emplace_back(kb_counts::Calls{n[0], n[1]});
        } else if (tag == 'P' && !c.pair && !c.levels) {
            if (!numbers(rest, ':', n, 5)) return std::nullopt;
            c.pair = kb_levels::Pair{n[0], n[1], n[2], n[3], n[4]};
        } else if (tag == 'L' && !c.levels) {
            c.levels.emplace();
            std::vector<long> level;
            for (std::string_view list = rest; !list.empty();) {
                const size_t comma = list.find(',');
                if (!numbers(list.substr(0, comma), ':', level, 2)) return std::nullopt;
                c.levels->push_back({static_cast<int>(level[0]), level[1], {}});
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
                if (list.empty()) return std::nullopt;  // a trailing comma
            }
        } else {
            return std::nullopt;
        }
    }
    if (first) return std::nullopt;
    return c;
}

long retrieve(platform::dw::DataStore& ds, nv_knowledgebase& kb, const Criteria& c, std::string_view action,
              std::string_view context) {
    using platform::Value;
    using platform::db::Param;
    platform::dw::HtmlSession session;
    std::string_view posted;
    // Without the header no context opens, and the search counts.
    (void)platform::dw::split_session_header(context, session, posted);
    ds.set_html_session(std::move(session));
    ds.reuse_paged_count(action, posted);
    const std::string key = kb.of_countedkey(c.text, c.product, c.option, c.keywords, c.user_type);
    if (const std::optional<std::string> note = ds.offered_paged_note(key))
        if (std::optional<Counted> given = decode(*note)) kb.set_counted(std::move(*given));

    std::vector<Param> params;
    std::string count;
    kb_sets::WindowRows window;
    const std::string statement = kb.of_getsqlstatement(ds.describe("Datawindow.Table.Select"), c.text, c.product,
                                                        c.option, c.keywords, 0, c.user_type, params, &count, &window);
    if (ds.set_select(statement) != 1) return -1;
    // The sets of calls picked the rows of each window the page reads.
    if (window) ds.set_window_rows(std::move(window));
    // The list counts by the search's own statement (a kept count where
    // there is one); a refused count leaves the list counting its rows.
    (void)ds.modify("DataWindow.Retrieve.Count='" + platform::dw::modify_quoted(count) + "'");
    const auto keywords = static_cast<int32_t>(nv_knowledgebase::of_keywords(c.text).size());
    std::vector<Param> args = {Param(Value(std::max(keywords, 1))),        Param(Value(c.product)),
                               Param(Value(c.text)),                       Param(Value(std::to_string(c.option))),
                               Param(Value(std::to_string(c.keywords))),   Param(Value(c.offset_seconds))};
    args.insert(args.end(), params.begin(), params.end());
    const long rows = ds.retrieve(args);
    if (rows >= 0) ds.set_paged_note(key, encode(kb.counted()));
    return rows;
}

}  // namespace kb_carried
