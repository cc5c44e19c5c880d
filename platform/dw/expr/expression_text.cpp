// Text functions of the expression language. Positions and lengths count
// UTF-8 characters (code points), not bytes; bytes that are not valid UTF-8
// count as one character each.
#include <utility>
#include <vector>

#include "platform/dw/expr/expression_internal.h"
#include "platform/text.h"

namespace platform::dw {
namespace {

// Most characters fill() and space() may produce.
constexpr long long kMaxTextChars = 1 << 20;
// Counted in code points after the pattern is decoded.
constexpr size_t kMaxPatternChars = 1000;
// Bound on pattern atoms times text bytes for one match().
constexpr size_t kMaxMatchSteps = 50'000'000;

// Sets the error and returns false, so error paths fit on one line.
bool bad(std::string& error, std::string msg) {
    error = std::move(msg);
    return false;
}

// Continuation bytes have the form 10xxxxxx.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts bytes that are not continuations. "héllo" is 6 bytes but 5 characters.
long long char_count(std::string_view s) {
    long long n = 0;
    for (char c : s)
        if (!is_continuation(c)) ++n;
    return n;
}

// Byte offset where the character with 0-based index n starts; s.size() when
// the text is shorter.
size_t offset_of(std::string_view s, long long n) {
    // Zero and negative indexes both map to the start.
    if (n <= 0) return 0;
    long long seen = 0;
    // For "aéb" (bytes a, C3, A9, b), n = 2 skips the continuation A9 and returns 3.
    for (size_t i = 0; i < s.size(); ++i) {
        if (is_continuation(s[i])) continue;
        if (seen == n) return i;
        ++seen;
    }
    return s.size();
}

// Decodes the code point at s[i] and moves i past it.
char32_t decode(std::string_view s, size_t& i) {
    // `extra` is the number of continuation bytes the lead byte announces. It is -1 for a stray
    // continuation byte or a byte of F8 or above.
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : b < 0xC0 ? -1 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : -1;
    // A stray lead or a truncated sequence decodes as its own byte value and advances one byte, so
    // decoding always moves forward.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return b;
    }
    // The mask 0x3F >> extra keeps 5, 4 or 3 payload bits. For C3 A9: (C3 & 1F) = 3, then (3 << 6)
    // | 29 = E9.
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if (!is_continuation(s[i + k])) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += 1 + static_cast<size_t>(extra);
    return cp;
}

std::u32string decode_all(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) out.push_back(decode(s, i));
    return out;
}

void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// First occurrence of needle in hay at or after from (Knuth-Morris-Pratt),
// linear even for texts that make a naive search quadratic.
size_t find_linear(std::string_view hay, std::string_view needle, size_t from) {
    // `fail[i]` is the length of the longest proper prefix of needle[0..i] that is also its
    // suffix; for "abab" the table is 0, 0, 1, 2. position() only calls this with a non-empty
    // needle.
    std::vector<size_t> fail(needle.size(), 0);
    for (size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k]) k = fail[k - 1];
        if (needle[i] == needle[k]) ++k;
        fail[i] = k;
    }
    for (size_t i = from, k = 0; i < hay.size(); ++i) {
        while (k > 0 && hay[i] != needle[k]) k = fail[k - 1];
        if (hay[i] == needle[k]) ++k;
        // The match ends at i, so it starts k - 1 bytes earlier.
        if (k == needle.size()) return i + 1 - k;
    }
    return std::string_view::npos;
}

// Accepts a number or numeric text and truncates toward zero: 2.9 gives 2 and -2.9 gives -2. The
// ±1e15 bound keeps the cast in range and leaves room for sums such as n - 1 + len below.
bool count_arg(const Value& v, long long& out, std::string& error) {
    std::optional<double> d = v.kind() == Kind::Number ? std::optional<double>(v.num())
                              : v.kind() == Kind::String ? parse_number(v.str())
                                                         : std::nullopt;
    if (!d) return bad(error, "expected a number");
    if (*d > 1e15 || *d < -1e15) return bad(error, "number out of range");
    out = static_cast<long long>(*d);
    return true;
}

// The result is copied into its own string.
std::string trimmed(std::string_view s, bool left, bool right) {
    if (left) s = text::trim_left(s);
    if (right) s = text::trim_right(s);
    return std::string(s);
}

// A small regular expression: literals, ".", classes "[a-z]" "[^0-9]",
// "\d \w \s" and escapes, the quantifiers "* + ?", and anchors "^ $". It is
// run as a set of states over the text, so its time is linear in the text
// for a given pattern and no pattern can make it backtrack forever.
class Pattern {
public:
    // Works on code points, so literals and classes match whole characters. "a+" becomes two
    // atoms, "a" then "a*". "$" is an anchor only as the last character, and a quantifier with
    // nothing before it is rejected.
    bool compile(std::string_view text, std::string& error) {
        std::u32string p = decode_all(text);
        if (p.size() > kMaxPatternChars) return bad(error, "pattern is too long");
        size_t i = 0;
        // "^" anchors only as the first character; elsewhere it is a literal.
        if (i < p.size() && p[i] == U'^') anchored_start_ = true, ++i;
        while (i < p.size()) {
            char32_t c = p[i];
            if (c == U'$' && i + 1 == p.size()) {
                anchored_end_ = true;
                break;
            }
            if (c == U'*' || c == U'+' || c == U'?') return bad(error, "nothing to repeat in pattern");
            Atom a;
            if (!read_atom(p, i, a, error)) return false;
            if (i < p.size() && (p[i] == U'*' || p[i] == U'+' || p[i] == U'?')) {
                if (p[i] == U'+') atoms_.push_back(a);
                a.quant = p[i] == U'?' ? Quant::Opt : Quant::Star;
                ++i;
            }
            atoms_.push_back(std::move(a));
        }
        return true;
    }

    // One state per atom plus a final accepting state. match() uses this count to bound the work.
    size_t size() const { return atoms_.size() + 1; }

    // `cur` holds the live states before each character. For "ab" on "xab": x leaves {0}, a gives
    // {1, 0}, b reaches state 2, which accepts. Without an end anchor it stops as soon as the
    // accepting state is live. With a start anchor it stops once no state survives.
    bool search(std::string_view text) const {
        size_t m = atoms_.size();
        std::vector<char> cur(m + 1, 0), next(m + 1, 0);
        add(cur, 0);
        for (size_t i = 0; i < text.size();) {
            if (cur[m] && !anchored_end_) return true;
            char32_t cp = decode(text, i);
            std::fill(next.begin(), next.end(), 0);
            bool alive = false;
            for (size_t s = 0; s < m; ++s) {
                if (!cur[s] || !atoms_[s].matches(cp)) continue;
                // A starred atom stays in its own state after matching; any other atom moves on to
                // the next state.
                add(next, atoms_[s].quant == Quant::Star ? s : s + 1);
                alive = true;
            }
            // Re-adding state 0 lets a match begin at any character. With "^" it is added only
            // once, before the first character.
            if (!anchored_start_) add(next, 0);
            else if (!alive) return false;
            std::swap(cur, next);
        }
        return cur[m] != 0;
    }

private:
    enum class Quant { One, Star, Opt };
    // `ranges` are inclusive and `negated` flips the result: "[^0-9]" gives in = false, which
    // differs from true, so 'a' matches.
    struct Atom {
        std::vector<std::pair<char32_t, char32_t>> ranges;  // empty: any character
        bool negated = false;
        Quant quant = Quant::One;
        bool matches(char32_t c) const {
            if (ranges.empty()) return true;
            bool in = false;
            for (const auto& [lo, hi] : ranges) in = in || (c >= lo && c <= hi);
            return in != negated;
        }
    };

    // The state, plus every state reachable by skipping optional atoms.
    void add(std::vector<char>& set, size_t s) const {
        for (;;) {
            set[s] = 1;
            if (s >= atoms_.size() || atoms_[s].quant == Quant::One) return;
            ++s;
        }
    }

    // Upper-case escapes take the same ranges negated: "\D" is any non-digit. "\s" covers space
    // and tab through carriage return.
    static bool class_escape(char32_t c, Atom& a) {
        switch (c) {
            case U'd': case U'D': a.ranges = {{U'0', U'9'}}; break;
            case U'w': case U'W': a.ranges = {{U'a', U'z'}, {U'A', U'Z'}, {U'0', U'9'}, {U'_', U'_'}}; break;
            case U's': case U'S': a.ranges = {{U' ', U' '}, {U'\t', U'\r'}}; break;
            default: return false;
        }
        a.negated = c == U'D' || c == U'W' || c == U'S';
        return true;
    }

    // Other escapes are literals, as in "\." or "\[". In a class, a "]" right after "[" is
    // literal, as in "[]a]", and an escape there is only its character, so "[\d]" matches 'd'.
    bool read_atom(const std::u32string& p, size_t& i, Atom& a, std::string& error) {
        char32_t c = p[i++];
        if (c == U'.') return true;
        if (c == U'\\') {
            if (i >= p.size()) return bad(error, "pattern ends with '\\'");
            char32_t e = p[i++];
            if (!class_escape(e, a)) a.ranges = {{e, e}};
            return true;
        }
        if (c != U'[') {
            a.ranges = {{c, c}};
            return true;
        }
        if (i < p.size() && p[i] == U'^') a.negated = true, ++i;
        bool first = true;
        while (i < p.size() && (p[i] != U']' || first)) {
            first = false;
            char32_t lo = p[i++];
            if (lo == U'\\' && i < p.size()) lo = p[i++];
            char32_t hi = lo;
            // "-" forms a range only when a character other than "]" follows, so "[a-]" holds 'a'
            // and '-'.
            if (i + 1 < p.size() && p[i] == U'-' && p[i + 1] != U']') {
                hi = p[i + 1];
                i += 2;
                if (hi == U'\\' && i < p.size()) hi = p[i++];
            }
            // Rejects reversed ranges such as "[z-a]".
            if (hi < lo) return bad(error, "bad range in pattern");
            a.ranges.emplace_back(lo, hi);
        }
        if (i >= p.size()) return bad(error, "unterminated '[' in pattern");
        ++i;
        if (a.ranges.empty()) return bad(error, "empty class in pattern");
        return true;
    }

    std::vector<Atom> atoms_;
    bool anchored_start_ = false;
    bool anchored_end_ = false;
};

// left(s, n) keeps the first n characters. right("hello", 2) finds total 5 and offset_of 3, giving
// "lo"; an n past the length gives the whole text. mid("hello", 2, 3) takes bytes 1 to 4, giving
// "ell"; a start past the end gives "".
bool substring(Fn fn, std::span<const Value> args, Value& out, std::string& error) {
    std::string s = args[0].to_text();
    long long n = 0;
    if (!count_arg(args[1], n, error)) return false;
    if (fn == Fn::Left) {
        out = Value(s.substr(0, offset_of(s, n)));
    } else if (fn == Fn::Right) {
        long long total = char_count(s);
        out = Value(n <= 0 ? std::string() : s.substr(offset_of(s, total - std::min(n, total))));
    } else {  // Mid: 1-based start, optional length
        // This default makes `to` the end of the text. The sum n - 1 + len stays within long long
        // because count_arg caps n at 1e15.
        long long len = 1LL << 62;  // the rest of the text
        if (args.size() > 2 && !count_arg(args[2], len, error)) return false;
        if (n < 1 || len <= 0) {
            out = Value(std::string());
            return true;
        }
        size_t from = offset_of(s, n - 1);
        size_t to = offset_of(s, n - 1 + len);
        out = Value(s.substr(from, to - from));
    }
    return true;
}

// Returns the 1-based character index of the first match at or after `start`, or 0. For
// pos("banana", "an", 3) the search starts at byte 2 and finds byte 3, so the result is 3 + 1 = 4.
// A start below 1 counts as 1.
bool position(std::span<const Value> args, Value& out, std::string& error) {
    std::string s = args[0].to_text(), sub = args[1].to_text();
    long long start = 1;
    if (args.size() > 2 && !count_arg(args[2], start, error)) return false;
    start = std::max(start, 1LL);
    size_t from = offset_of(s, start - 1);
    size_t found = sub.empty() || from >= s.size() ? std::string::npos : find_linear(s, sub, from);
    out = Value(found == std::string::npos ? 0 : char_count(std::string_view(s).substr(0, found)) + 1);
    return true;
}

// Replaces n characters from a 1-based start: replace("hello", 2, 3, "EY") takes bytes 1 to 4,
// giving "hEYo". A start past the end appends. The length check uses the input sizes, an upper
// bound on the result.
bool replace(std::span<const Value> args, Value& out, std::string& error) {
    std::string s = args[0].to_text();
    long long start = 0, n = 0;
    if (!count_arg(args[1], start, error) || !count_arg(args[2], n, error)) return false;
    std::string with = args[3].to_text();
    start = std::max(start, 1LL);
    n = std::max(n, 0LL);
    size_t from = offset_of(s, start - 1), to = offset_of(s, start - 1 + n);
    if (s.size() + with.size() > kMaxTextBytes) return bad(error, "result is too long");
    out = Value(s.substr(0, from) + with + s.substr(to));
    return true;
}

// Cycles the unit's characters until there are n of them: fill("ab", 5) is "ababa". The result is
// n characters, not n copies. The cap of 1<<20 characters at up to 4 bytes each keeps the result
// within 4 MiB. An empty unit or n <= 0 gives "".
bool repeat(Fn fn, std::span<const Value> args, Value& out, std::string& error) {
    std::string unit = fn == Fn::Space ? " " : args[0].to_text();
    long long n = 0;
    if (!count_arg(args[fn == Fn::Space ? 0 : 1], n, error)) return false;
    if (n > kMaxTextChars) return bad(error, "result is too long");
    std::string result;
    if (n > 0 && !unit.empty()) {
        std::u32string chars = decode_all(unit);
        for (long long k = 0; k < n; ++k) encode(chars[static_cast<size_t>(k) % chars.size()], result);
    }
    out = Value(std::move(result));
    return true;
}

bool change_case(Fn fn, const Value& v, Value& out) {
    const std::string s = v.to_text();
    out = Value(fn == Fn::Upper ? text::upper(s) : text::lower(s));
    return true;
}

}  // namespace

// Dispatches on `fn` and indexes `args` without checking their count.
bool call_text_builtin(Fn fn, std::span<const Value> args, Value& out, std::string& error) {
    switch (fn) {
        // Counts characters, so len("é") is 1.
        case Fn::Len: out = Value(static_cast<double>(char_count(args[0].to_text()))); return true;
        case Fn::Left: case Fn::Right: case Fn::Mid: return substring(fn, args, out, error);
        case Fn::Pos: return position(args, out, error);
        case Fn::Trim: out = Value(trimmed(args[0].to_text(), true, true)); return true;
        case Fn::LeftTrim: out = Value(trimmed(args[0].to_text(), true, false)); return true;
        case Fn::RightTrim: out = Value(trimmed(args[0].to_text(), false, true)); return true;
        case Fn::Upper: case Fn::Lower: return change_case(fn, args[0], out);
        case Fn::Fill: case Fn::Space: return repeat(fn, args, out, error);
        case Fn::Replace: return replace(args, out, error);
        case Fn::Char: {
            long long cp = 0;
            if (!count_arg(args[0], cp, error)) return false;
            // Rejects 0, surrogate codes and values above 10FFFF before encoding.
            if (cp < 1 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad(error, "not a character code");
            std::string s;
            encode(static_cast<char32_t>(cp), s);
            out = Value(std::move(s));
            return true;
        }
        case Fn::Asc: {
            std::string s = args[0].to_text();
            size_t i = 0;
            // The code point of the first character, or 0 for empty text. A stray byte gives its
            // byte value.
            out = Value(s.empty() ? 0.0 : static_cast<double>(decode(s, i)));
            return true;
        }
        case Fn::Match: {
            Pattern p;
            if (!p.compile(args[1].to_text(), error)) return false;
            std::string text = args[0].to_text();
            // Keeps states times text bytes under kMaxMatchSteps. With 1001 states, the text may
            // be at most 49,950 bytes.
            if (text.size() > kMaxMatchSteps / p.size()) return bad(error, "text is too long to match");
            out = Value(p.search(text) ? 1 : 0);
            return true;
        }
        default: return bad(error, "not a text function");
    }
}

}  // namespace platform::dw
