// One line a statement: its kind's letter, then TAB-separated the
// text and each value as name=<kind><text>; a list is name=L followed by
// its items, each "|<kind><text>". Kinds: 0 null, S text, N number, D date,
// T date-time, H time. Backslash, TAB, line ends and "|" are escaped.
#include "platform/db/statement_capture.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform::db {
namespace {

void escape(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            // Escaping TAB and '|' means raw ones in a record only ever separate fields and list
            // items, which is what read_captured splits on.
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '|': out += "\\p"; break;
            default: out += c;
        }
    }
}

std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end is kept as is; an unknown escape such as "\x" gives "x".
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == 'p' ? '|' : c;
    }
    return out;
}

void put_value(std::string& out, const Value& v) {
    switch (v.kind()) {
        // Null is the bare letter '0' with no text.
        case Kind::Null: out += '0'; return;
        case Kind::String: out += 'S'; break;
        case Kind::Number: out += 'N'; break;
        case Kind::Date: out += 'D'; break;
        case Kind::DateTime: out += 'T'; break;
        case Kind::Time: out += 'H'; break;
    }
    escape(out, v.to_text());
}

Value get_value(std::string_view s) {
    // An empty field reads as null too.
    if (s.empty() || s.front() == '0') return Value();
    const std::string text = unescape(s.substr(1));
    switch (s.front()) {
        // A number that does not parse becomes 0; a date or time that does not parse becomes null.
        // Any other letter, 'S' included, gives text.
        case 'N': return parse_number(text).value_or(0.0);
        case 'D': return parse_date(text) ? Value(*parse_date(text)) : Value();
        case 'T': return parse_datetime(text) ? Value(*parse_datetime(text)) : Value();
        case 'H': return parse_time(text) ? Value(*parse_time(text)) : Value();
        default: return Value(text);
    }
}

#ifdef HD_STATEMENT_CAPTURE
std::FILE* capture_file() {
    // Opened once per process, in append mode; an unset or empty variable leaves it null, and
    // capturing does nothing.
    static std::FILE* file = [] {
        const char* path = std::getenv("HD_BENCH_CAPTURE");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}
#endif

}  // namespace

std::string capture_line(CaptureKind kind, std::string_view sql, std::span<const Param> params) {
    // The first byte is the kind's own character: 'R', 'X' or 'I'.
    std::string line(1, static_cast<char>(kind));
    line += '\t';
    escape(line, sql);
    for (const Param& p : params) {
        line += '\t';
        escape(line, p.name);
        line += '=';
        if (!p.is_list) {
            put_value(line, p.value);
            continue;
        }
        line += 'L';
        for (const Value& v : p.list) {
            line += '|';
            put_value(line, v);
        }
    }
    line += '\n';
    return line;
}

void capture_statement(CaptureKind kind, std::string_view sql, std::span<const Param> params) {
#ifdef HD_STATEMENT_CAPTURE
    std::FILE* f = capture_file();
    if (!f) return;
    const std::string line = capture_line(kind, sql, params);
    // One line is written and flushed under the lock, so lines from concurrent callers come out
    // whole.
    static std::mutex m;
    const std::lock_guard lock(m);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
#else
    (void)kind, (void)sql, (void)params;
#endif
}

std::vector<CapturedStatement> read_captured(std::string_view text) {
    std::vector<CapturedStatement> out;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        // Blank, truncated or unknown lines are skipped.
        if (line.size() < 2 || line[1] != '\t' || (line[0] != 'R' && line[0] != 'X' && line[0] != 'I')) continue;
        CapturedStatement s;
        s.kind = static_cast<CaptureKind>(line[0]);
        line.remove_prefix(2);
        std::vector<std::string_view> fields;
        for (size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
            fields.push_back(line.substr(0, tab));
        fields.push_back(line);
        s.sql = unescape(fields[0]);
        for (size_t i = 1; i < fields.size(); ++i) {
            const size_t eq = fields[i].find('=');
            // A field without '=' is dropped.
            if (eq == std::string_view::npos) continue;
            std::string name = unescape(fields[i].substr(0, eq));
            std::string_view v = fields[i].substr(eq + 1);
            if (v.empty() || v.front() != 'L') {
                s.params.emplace_back(std::move(name), get_value(v));
                continue;
            }
            std::vector<Value> items;
            // Each item follows a '|': "L|Sa|N2" gives "Sa" and then "N2", and a bare "L" gives an
            // empty list.
            for (v.remove_prefix(1); !v.empty();) {
                v.remove_prefix(1);  // the "|" before each item
                const size_t bar = v.find('|');
                items.push_back(get_value(v.substr(0, bar)));
                v = bar == std::string_view::npos ? std::string_view() : v.substr(bar);
            }
            s.params.push_back(Param::of_list(std::move(name), std::move(items)));
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace platform::db
