// The neutral dialect is rewritten token by token: the lexer keeps quotes,
// comments and blanks intact, and each rewrite works on a balanced range of
// tokens, so nothing inside a string literal is ever touched.
#include "platform/db/dialect.h"

#include <cstdlib>
#include <optional>

#include "platform/db/sql_lexer.h"

namespace platform::db {
namespace {

// This bounds how deeply range() nests; it recurses once per bracket, cast operand, shift operand
// and escape. Past the bound, rendering stops with an error instead of growing the stack further.
constexpr int kMaxDepth = 200;

// Blanks and comments are copied through as they are, but they never decide which construct a
// token starts.
bool significant(const Token& t) { return t.kind != TokenKind::Blank && t.kind != TokenKind::Comment; }
bool is_sym(const Token& t, std::string_view s) { return t.kind == TokenKind::Symbol && t.text == s; }
bool is_word(const Token& t, std::string_view w) { return t.kind == TokenKind::Word && same_word(t.text, w); }
bool is_name(const Token& t) { return t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName; }
// Named parameters and positional markers both render as "?".
bool is_marker(const Token& t) { return t.kind == TokenKind::Param || t.kind == TokenKind::Marker; }

bool any_word(std::string_view w, std::initializer_list<std::string_view> list) {
    for (std::string_view x : list)
        if (same_word(w, x)) return true;
    return false;
}

// Words that never start an operand of the time-zone shift.
bool is_keyword(std::string_view w) {
    // Without this check, a word such as WHERE in "WHERE - :x/86400" would be taken as the first
    // operand of a shift.
    return any_word(w, {"SELECT", "FROM",  "WHERE",  "AND",    "OR",     "NOT",    "ON",       "IN",
                        "IS",     "AS",    "BY",     "CASE",   "WHEN",   "THEN",   "ELSE",     "END",
                        "LIKE",   "ALL",   "ANY",    "SOME",   "SET",    "VALUES", "INTO",     "JOIN",
                        "GROUP",  "ORDER", "HAVING", "LIMIT",  "OFFSET", "NULL",   "ASC",      "DESC",
                        "UPDATE", "WITH",  "EXISTS", "DISTINCT", "UNION", "BETWEEN", "RETURNING", "ESCAPE"});
}

// These words close an ORDER BY list, so the NULLS suffix goes before them. On PostgreSQL, "ORDER
// BY a LIMIT 5" becomes "ORDER BY a NULLS FIRST LIMIT 5".
bool ends_order_by(std::string_view w) {
    return any_word(w, {"LIMIT", "OFFSET", "FETCH", "FOR", "UNION", "INTERSECT", "EXCEPT", "ROWS", "RANGE",
                        "GROUPS"});
}

enum class TypeKind { Other, Text, Integer, Date, DateTime };

// Strips the outer quotes and collapses each doubled quote, so 'O''Brien' gives O'Brien. Text
// shorter than two characters gives "".
std::string unquote(std::string_view lit) {
    std::string s;
    if (lit.size() < 2) return s;
    lit = lit.substr(1, lit.size() - 2);
    for (size_t i = 0; i < lit.size(); ++i) {
        s += lit[i];
        if (lit[i] == '\'' && i + 1 < lit.size() && lit[i + 1] == '\'') ++i;
    }
    return s;
}

// A date or date-time literal as written in definitions: "yyyy/mm/dd" or any
// form the shared parser reads, optionally with a time.
std::optional<DateTime> literal_datetime(std::string_view lit) {
    std::string s = unquote(lit);
    // Slashes within the first ten characters become dashes, turning the yyyy/mm/dd form into one
    // the shared parser reads. Any slash in the time part stays as it is.
    if (s.size() >= 5 && s[4] == '/') {
        for (size_t i = 0; i < s.size() && i < 10; ++i)
            if (s[i] == '/') s[i] = '-';
    }
    return parse_datetime(s);
}

// Each call of range() keeps its own Clause, so a bracketed subquery never sees its parent's SET
// or ORDER BY state. A ";" resets it. assign_start marks the first token of a SET assignment, and
// item_sig marks that the current ORDER BY item has content.
struct Clause {
    bool update_seen = false;
    bool in_set = false;
    bool assign_start = false;
    bool in_order = false;
    bool item_sig = false;
    bool item_desc = false;
    bool item_nulls = false;
    std::string pending;  // blanks after an ORDER BY item, held until it is closed
};

// Appends the text, the marker names and the marker offsets into out_ as it walks the tokens.
// Helpers that do not apply return 0, and the caller then falls back to copying tokens.
class Renderer {
public:
    Renderer(const std::vector<Token>& t, Dialect d, Rendered& out);

    void range(size_t b, size_t e);

private:
    size_t next_sig(size_t i, size_t e) const {
        while (i < e && !significant(t_[i])) ++i;
        return i;
    }
    size_t match(size_t open, size_t e) const;
    size_t term(size_t i, size_t e, Clause& c);
    size_t primary_end(size_t i, size_t e) const;
    size_t shift(size_t i, size_t e);
    size_t cast(size_t o, size_t e);
    size_t escape(size_t i, size_t e);
    size_t set_target(size_t i, size_t e);
    TypeKind type_kind(size_t b, size_t e) const;
    void close_item(Clause& c);
    void flush(Clause& c) {
        emit(c.pending);
        c.pending.clear();
    }
    void emit(std::string_view s) { out_.sql += s; }
    void emit_marker(const Token& t);
    void emit_timestamp(const DateTime& dt);

    const std::vector<Token>& t_;
    Dialect d_;
    Rendered& out_;
    std::vector<size_t> partner_;  // per "(" or "{": its closing token, or npos
    // The current nesting of range() calls, checked against kMaxDepth.
    int depth_ = 0;
};

// Brackets are paired once, so that finding a partner costs nothing however
// the text nests.
Renderer::Renderer(const std::vector<Token>& t, Dialect d, Rendered& out)
    : t_(t), d_(d), out_(out), partner_(t.size(), std::string::npos) {
    // Each bracket kind has its own stack. A stray closer is ignored, and an unclosed opener keeps
    // npos.
    std::vector<size_t> parens, braces;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != TokenKind::Symbol) continue;
        if (t[i].text == "(") parens.push_back(i);
        else if (t[i].text == "{") braces.push_back(i);
        std::vector<size_t>* open = t[i].text == ")" ? &parens : t[i].text == "}" ? &braces : nullptr;
        if (open && !open->empty()) {
            partner_[open->back()] = i;
            open->pop_back();
        }
    }
}

// Index of the bracket closing the one at open ("(" or "{"), or e when it
// is not closed before e.
size_t Renderer::match(size_t open, size_t e) const {
    // npos exceeds any e, so an unclosed bracket, or one closed only beyond the range, yields e.
    // Callers read ">= e" as unclosed.
    const size_t p = partner_[open];
    return p < e ? p : e;
}

void Renderer::emit_marker(const Token& t) {
    // The name is the parameter text without its first character, so ":id" gives "id"; a
    // positional marker gives "". The offset is where the "?" lands in the output.
    out_.names.emplace_back(t.kind == TokenKind::Param ? t.text.substr(1) : std::string_view());
    out_.offsets.push_back(out_.sql.size());
    emit("?");
}

void Renderer::emit_timestamp(const DateTime& dt) {
    // Microseconds are dropped. PostgreSQL gets a typed literal, while SQLite gets a plain string.
    DateTime whole = dt;
    whole.time.microsecond = 0;
    if (d_ == Dialect::PostgreSQL) emit("TIMESTAMP ");
    emit("'" + format_datetime_iso(whole) + "'");
}

void Renderer::range(size_t b, size_t e) {
    if (++depth_ > kMaxDepth) {
        if (out_.error.empty()) out_.error = "The SQL text is nested too deeply.";
        --depth_;
        return;
    }
    Clause c;
    size_t i = b;
    while (i < e && out_.error.empty()) {
        const Token& k = t_[i];
        // With an unknown dialect only the markers are rewritten.
        if (d_ == Dialect::Unknown) {
            if (is_marker(k)) emit_marker(k);
            else emit(k.text);
            ++i;
            continue;
        }
        // Within ORDER BY, blanks are held back so that a NULLS suffix lands right after its item
        // rather than after the trailing blanks.
        if (!significant(k)) {
            if (c.in_order) c.pending += k.text;
            else emit(k.text);
            ++i;
            continue;
        }
        // A "," ends the current ORDER BY item and, inside SET, starts the next assignment. A ";"
        // ends the whole statement.
        if (is_sym(k, ";") || is_sym(k, ",")) {
            close_item(c);
            if (is_sym(k, ";")) c = Clause{};
            else if (c.in_set) c.assign_start = true;
            emit(k.text);
            ++i;
            continue;
        }
        if (k.kind == TokenKind::Word) {
            if (c.in_order && ends_order_by(k.text)) {
                close_item(c);
                c.in_order = false;
            }
            // SQLite has no row locks: a writing transaction (begin() is
            // BEGIN IMMEDIATE there) holds the whole database already.
            if (d_ == Dialect::SQLite && same_word(k.text, "FOR")) {
                // Both words are skipped, along with any blanks between them. The blanks held
                // before FOR are still written.
                const size_t what = next_sig(i + 1, e);
                if (what < e && is_word(t_[what], "UPDATE")) {
                    flush(c);
                    i = what + 1;
                    continue;
                }
            }
            const size_t by = same_word(k.text, "ORDER") ? next_sig(i + 1, e) : e;
            if (by < e && is_word(t_[by], "BY")) {
                close_item(c);
                // "ORDER BY" is copied verbatim, including the blanks between the two words.
                for (size_t j = i; j <= by; ++j) emit(t_[j].text);
                c.in_order = true;
                i = by + 1;
                continue;
            }
            if (same_word(k.text, "UPDATE")) c.update_seen = true;
            // SET is treated as an assignment list only after an UPDATE in the same clause.
            if (same_word(k.text, "SET") && c.update_seen) {
                c.in_set = c.assign_start = true;
                flush(c);
                emit(k.text);
                ++i;
                continue;
            }
            if (any_word(k.text, {"WHERE", "FROM", "RETURNING"})) c.in_set = false;
            if (c.in_order) {
                if (same_word(k.text, "DESC")) c.item_desc = true;
                if (same_word(k.text, "ASC")) c.item_desc = false;
                if (same_word(k.text, "NULLS")) c.item_nulls = true;
            }
        }
        // item_sig is set only after a real token, so an empty item never gets a NULLS suffix.
        flush(c);
        i = term(i, e, c);
        if (c.in_order) c.item_sig = true;
    }
    // The last ORDER BY item of a range, such as the one just before a subquery's ")", is closed
    // here.
    close_item(c);
    --depth_;
}

// On PostgreSQL NULLs sort as the largest value; the other databases of the
// system sort them as the smallest, so each item states it.
void Renderer::close_item(Clause& c) {
    // On PostgreSQL, "ORDER BY a DESC" becomes "ORDER BY a DESC NULLS LAST". An item that states
    // its own NULLS is left as written.
    if (c.in_order && c.item_sig && !c.item_nulls && d_ == Dialect::PostgreSQL)
        emit(c.item_desc ? " NULLS LAST" : " NULLS FIRST");
    flush(c);
    c.item_sig = c.item_desc = c.item_nulls = false;
}

// Renders the construct starting at significant token i; returns the index
// after it.
size_t Renderer::term(size_t i, size_t e, Clause& c) {
    // Tried in order: the target of an assignment, then a dbo prefix, then CAST, then a shift.
    // After those come a marker, a bracket and an escape, and finally a verbatim copy.
    const Token& k = t_[i];
    if (c.in_set && c.assign_start) {
        c.assign_start = false;
        if (size_t n = set_target(i, e)) return n;
    }
    if (k.kind == TokenKind::Word) {
        // "dbo.T" renders as "T"; the dot must follow the word directly.
        if (same_word(k.text, "dbo") && i + 1 < e && is_sym(t_[i + 1], ".")) return i + 2;
        if (same_word(k.text, "CAST")) {
            const size_t o = next_sig(i + 1, e);
            if (o < e && is_sym(t_[o], "("))
                if (size_t n = cast(o, e)) return n;
        }
    }
    if ((is_name(k) && !(k.kind == TokenKind::Word && is_keyword(k.text))) || is_marker(k) || is_sym(k, "("))
        if (size_t n = shift(i, e)) return n;
    if (is_marker(k)) {
        emit_marker(k);
        return i + 1;
    }
    // An unclosed "(" renders the rest of the range inside it and writes no ")".
    if (is_sym(k, "(")) {
        const size_t cl = match(i, e);
        emit("(");
        range(i + 1, cl);
        if (cl >= e) return e;
        emit(")");
        return cl + 1;
    }
    if (is_sym(k, "{")) return escape(i, e);
    emit(k.text);
    return i + 1;
}

// A column reference (a.b.c), a function call, a marker or a bracketed
// expression.
size_t Renderer::primary_end(size_t i, size_t e) const {
    // Returns i when a bracket is unclosed, which shift() reads as no match. Dots in a column
    // reference must be adjacent, but blanks may come before a call's "(".
    if (is_marker(t_[i])) return i + 1;
    if (is_sym(t_[i], "(")) {
        const size_t cl = match(i, e);
        return cl < e ? cl + 1 : i;
    }
    size_t j = i + 1;
    while (j + 1 < e && is_sym(t_[j], ".") && is_name(t_[j + 1])) j += 2;
    const size_t o = next_sig(j, e);
    if (o < e && is_sym(t_[o], "(")) {
        const size_t cl = match(o, e);
        return cl < e ? cl + 1 : i;
    }
    return j;
}

// "x - :arg/86400.0000000000000": a shift by :arg seconds that keeps NULL.
size_t Renderer::shift(size_t i, size_t e) {
    const size_t p = primary_end(i, e);
    if (p == i) return 0;
    const size_t op = next_sig(p, e);
    // The divisor only has to equal 86400 in value, so 86400.0 matches too. A following "*", "/"
    // or "%" would bind tighter than the sign, so the text is left alone.
    if (op >= e || !(is_sym(t_[op], "-") || is_sym(t_[op], "+"))) return 0;
    const size_t m = next_sig(op + 1, e);
    if (m >= e || !is_marker(t_[m])) return 0;
    const size_t slash = next_sig(m + 1, e);
    if (slash >= e || !is_sym(t_[slash], "/")) return 0;
    const size_t n = next_sig(slash + 1, e);
    if (n >= e || t_[n].kind != TokenKind::Number || std::strtod(std::string(t_[n].text).c_str(), nullptr) != 86400.0)
        return 0;
    const size_t after = next_sig(n + 1, e);
    if (after < e && (is_sym(t_[after], "*") || is_sym(t_[after], "/") || is_sym(t_[after], "%"))) return 0;
    const bool minus = is_sym(t_[op], "-");
    // On SQLite, "d - :s/86400.0" becomes "datetime(d, (-(?)) || ' seconds')". On PostgreSQL it
    // becomes "(d - CAST(? AS double precision) * INTERVAL '1 second')".
    if (d_ == Dialect::SQLite) {
        emit("datetime(");
        range(i, p);
        emit(minus ? ", (-(" : ", ((");
        emit_marker(t_[m]);
        emit(")) || ' seconds')");
    } else {
        // A bare marker has no type of its own there: say it is a timestamp.
        const bool bare = p == i + 1 && is_marker(t_[i]);
        emit(bare ? "(CAST(" : "(");
        range(i, p);
        if (bare) emit(" AS TIMESTAMP)");
        emit(minus ? " - CAST(" : " + CAST(");
        emit_marker(t_[m]);
        emit(" AS double precision) * INTERVAL '1 second')");
    }
    return n + 1;
}

// Only the first word after AS decides the kind. Any unlisted type is Other, and an Other cast is
// left as written.
TypeKind Renderer::type_kind(size_t b, size_t e) const {
    const size_t w = next_sig(b, e);
    if (w >= e || t_[w].kind != TokenKind::Word) return TypeKind::Other;
    const std::string_view name = t_[w].text;
    if (any_word(name, {"CHAR", "CHARACTER", "VARCHAR", "NCHAR", "NVARCHAR", "TEXT", "LONG", "VARCHAR2"}))
        return TypeKind::Text;
    if (any_word(name, {"DATE"})) return TypeKind::Date;
    if (any_word(name, {"DATETIME", "TIMESTAMP", "SMALLDATETIME"})) return TypeKind::DateTime;
    if (!any_word(name, {"NUMERIC", "DECIMAL", "DEC"})) return TypeKind::Other;
    // NUMERIC(n) and NUMERIC(n,0) hold whole numbers only.
    for (size_t j = w + 1; j < e; ++j) {
        if (!is_sym(t_[j], ",")) continue;
        const size_t s = next_sig(j + 1, e);
        if (s >= e || t_[s].kind != TokenKind::Number || std::strtod(std::string(t_[s].text).c_str(), nullptr) != 0)
            return TypeKind::Other;
    }
    return TypeKind::Integer;
}

// CAST(x AS type) for the types the neutral dialect uses loosely.
size_t Renderer::cast(size_t o, size_t e) {
    const size_t cl = match(o, e);
    if (cl >= e) return 0;
    size_t as = cl;
    // This finds the last AS outside nested brackets; "CAST(f(a AS b) AS INT)" picks the second
    // one.
    for (size_t j = o + 1; j < cl; ++j) {
        if (is_sym(t_[j], "(")) j = match(j, cl);
        else if (is_word(t_[j], "AS")) as = j;
    }
    if (as == cl) return 0;
    const TypeKind kind = type_kind(as + 1, cl);
    if (kind == TypeKind::Other) return 0;
    // The operand range is trimmed of blanks and comments at both ends.
    const size_t ob = next_sig(o + 1, as);
    size_t oe = as;
    while (oe > ob && !significant(t_[oe - 1])) --oe;
    auto operand = [&] { range(ob, oe); };

    if (kind == TypeKind::Date || kind == TypeKind::DateTime) {
        // A lone literal that parses becomes a timestamp literal; for a DATE cast it loses its
        // time.
        if (oe == ob + 1 && t_[ob].kind == TokenKind::String) {
            if (auto dt = literal_datetime(t_[ob].text)) {
                if (kind == TypeKind::Date) dt->time = Time{};
                emit_timestamp(*dt);
                return cl + 1;
            }
        }
        if (d_ == Dialect::SQLite) {
            // date() truncates to the day and datetime() turns that back into a date-time at
            // midnight.
            emit(kind == TypeKind::Date ? "datetime(date(" : "datetime(");
            operand();
            emit(kind == TypeKind::Date ? "))" : ")");
        } else {
            emit("CAST(");
            operand();
            emit(kind == TypeKind::Date ? " AS DATE)" : " AS TIMESTAMP)");
        }
        return cl + 1;
    }
    // The length and precision are dropped, so "CAST(x AS VARCHAR(20))" becomes "CAST(x AS TEXT)".
    emit("CAST(");
    operand();
    emit(kind == TypeKind::Text ? " AS TEXT)" : " AS INTEGER)");
    return cl + 1;
}

// ODBC escapes: {oj ...}, {fn name(...)}, {d '...'}, {ts '...'}, {t '...'}.
size_t Renderer::escape(size_t i, size_t e) {
    const size_t cl = match(i, e);
    const size_t kw = next_sig(i + 1, cl);
    // A malformed escape emits only "{", and rendering goes on with the next token.
    if (cl >= e || kw >= cl || t_[kw].kind != TokenKind::Word) {
        emit("{");
        return i + 1;
    }
    const std::string_view what = t_[kw].text;
    if (same_word(what, "oj")) {
        range(next_sig(kw + 1, cl), cl);
    } else if (same_word(what, "fn")) {
        // ucase and lcase are renamed. Any other function keeps its name, and its arguments render
        // recursively.
        const size_t f = next_sig(kw + 1, cl);
        if (f < cl && t_[f].kind == TokenKind::Word) {
            if (same_word(t_[f].text, "ucase")) emit("UPPER");
            else if (same_word(t_[f].text, "lcase")) emit("LOWER");
            else emit(t_[f].text);
            range(f + 1, cl);
        } else {
            range(f, cl);
        }
    } else if (any_word(what, {"d", "ts", "t"})) {
        // A literal that does not parse is rendered without its braces or its keyword.
        const size_t lit = next_sig(kw + 1, cl);
        const bool time_only = same_word(what, "t");
        std::optional<DateTime> dt;
        std::optional<Time> tm;
        if (lit < cl && t_[lit].kind == TokenKind::String) {
            if (time_only) tm = parse_time(unquote(t_[lit].text));
            else dt = literal_datetime(t_[lit].text);
        }
        if (dt) {
            emit_timestamp(*dt);
        } else if (tm) {
            tm->microsecond = 0;
            emit(d_ == Dialect::PostgreSQL ? "TIME '" : "'");
            emit(format_time_iso(*tm) + "'");
        } else {
            range(lit, cl);
        }
    } else {
        // An unknown escape keeps its braces, and its inside is still rendered.
        emit("{");
        range(i + 1, cl);
        emit("}");
    }
    return cl + 1;
}

// "SET t.c = ..." names the column only.
size_t Renderer::set_target(size_t i, size_t e) {
    // A bare name returns 0, so term() renders it normally. "SET t.c = 1" becomes "SET c = 1".
    if (!is_name(t_[i])) return 0;
    size_t last = i;
    while (last + 2 < e && is_sym(t_[last + 1], ".") && is_name(t_[last + 2])) last += 2;
    if (last == i) return 0;
    const size_t eq = next_sig(last + 1, e);
    if (eq >= e || !is_sym(t_[eq], "=")) return 0;
    emit(t_[last].text);
    return last + 1;
}

}  // namespace

// out.error is set only when nesting runs too deep. names and offsets hold one entry per "?", in
// order.
Rendered render_sql(std::string_view sql, Dialect d) {
    Rendered out;
    const std::vector<Token> tokens = lex_sql(sql);
    out.sql.reserve(sql.size() + 16);
    Renderer(tokens, d, out).range(0, tokens.size());
    return out;
}

}  // namespace platform::db
