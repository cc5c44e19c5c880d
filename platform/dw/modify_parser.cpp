/*
 * Parses a modify script into a list of items: name=value assignments and "DESTROY name" entries,
 * with values either bare or quoted and using tilde escapes. A Cursor walks the text and tracks
 * the line and column, and the Parser reads one item at a time from it. The first error is stored
 * in the script's error text as "Line L Column C: message", and parsing stops there, keeping the
 * items read so far. A word "destroy" counts as a property name whenever "=" follows it.
 */
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

#include <cstddef>

namespace platform::dw {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

using text::iequals;

// Names in messages are cut so that a huge token cannot flood the answer.
std::string shown(std::string_view name) {
    // A name longer than 60 characters is shown as its first 60 followed by "...".
    constexpr std::size_t kMax = 60;
    if (name.size() <= kMax) return std::string(name);
    return std::string(name.substr(0, kMax)) + "...";
}

// A read position that knows its line and column, so that every error can
// point at the place it concerns.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;
    int line = 1;
    int column = 1;

    bool at_end() const { return pos >= text.size(); }
    // peek and advance read text[pos] unchecked, so callers test at_end first.
    char peek() const { return text[pos]; }
    void advance() {
        if (text[pos] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        ++pos;
    }
    void skip_separators() {
        while (!at_end() && is_separator(peek())) advance();
    }
    // A bare word: up to a separator, "=" or a quote.
    std::string_view word() {
        std::size_t start = pos;
        while (!at_end() && !is_separator(peek()) && peek() != '=' && !is_quote(peek())) advance();
        // A word may be empty, when the cursor already stands on "=", a quote or a separator, or
        // at the end.
        return text.substr(start, pos - start);
    }
};

class Parser {
public:
    explicit Parser(std::string_view text) { cur_.text = text; }

    // Stops at the end of the text or at the first failed item, so at most one error is recorded.
    ModifyScript run() {
        while (true) {
            cur_.skip_separators();
            // skip_separators ran first, so item always starts on a character that is not a
            // separator.
            if (cur_.at_end() || !item()) break;
        }
        return std::move(out_);
    }

private:
    bool fail(int line, int column, std::string_view message) {
        out_.error = modify_error(line, column, message);
        return false;
    }
    bool fail_here(std::string_view message) { return fail(cur_.line, cur_.column, message); }

    // The item's position is taken before the name, so errors about a missing "=" or value point
    // at the start of the name.
    bool item() {
        ModifyItem it;
        it.line = cur_.line;
        it.column = cur_.column;
        if (cur_.peek() == '=') return fail_here("a property name is missing before '='");
        if (is_quote(cur_.peek())) return fail_here("a property name was expected, not a quote");
        std::string_view name = cur_.word();
        if (!cur_.at_end() && is_quote(cur_.peek()))
            return fail_here("unexpected quote after '" + shown(name) + "'");
        // "DESTROY" is matched without regard to case; "destroy = 1" is still an assignment to a
        // property named destroy.
        if (iequals(name, "destroy") && !equals_follows()) return destroy(std::move(it));
        it.name = std::string(name);
        cur_.skip_separators();
        if (cur_.at_end() || cur_.peek() != '=')
            return fail(it.line, it.column, "'=' expected after '" + shown(name) + "'");
        // Steps over the "="; separators may stand on both sides of it.
        cur_.advance();
        cur_.skip_separators();
        if (cur_.at_end()) return fail(it.line, it.column, "the value of '" + shown(name) + "' is missing");
        bool ok = is_quote(cur_.peek()) ? quoted(it) : bare(it);
        if (!ok) return false;
        out_.items.push_back(std::move(it));
        return true;
    }

    // True when the next thing after the separators is "=": the word before
    // it is then a property name, even if it reads "destroy".
    bool equals_follows() {
        // Works on a copy, so the real cursor does not move.
        Cursor probe = cur_;
        probe.skip_separators();
        return !probe.at_end() && probe.peek() == '=';
    }

    bool destroy(ModifyItem it) {
        it.kind = ModifyItem::Kind::Destroy;
        cur_.skip_separators();
        std::string_view target = object_name();
        // An empty name here covers the end of the text and a name that starts with a quote or
        // "=".
        if (target.empty()) return fail(it.line, it.column, "DESTROY needs an object name");
        // "DESTROY COLUMN x" names x. In "DESTROY COLUMN width=5", "width" is followed by "=", so
        // the cursor is restored, the target stays "column" and width=5 is read as the next item.
        if (iequals(target, "column")) {
            // "DESTROY COLUMN x" names x, unless what follows is another item.
            Cursor save = cur_;
            cur_.skip_separators();
            std::string_view next = object_name();
            if (!next.empty() && !iequals(next, "destroy") && !equals_follows() &&
                (cur_.at_end() || is_separator(cur_.peek())))
                target = next;
            else
                cur_ = save;
        }
        // The name must end at a separator or at the end; for example, DESTROY x'y' fails here on
        // the quote.
        if (!cur_.at_end() && !is_separator(cur_.peek()))
            return fail_here("unexpected '" + std::string(1, cur_.peek()) + "' after DESTROY " +
                             shown(target));
        it.name = std::string(target);
        out_.items.push_back(std::move(it));
        return true;
    }

    std::string_view object_name() {
        if (cur_.at_end()) return {};
        return cur_.word();
    }

    // Resolves "~x" at the cursor into out; false at the end of the text.
    bool escape(std::string& out) {
        cur_.advance();  // the tilde
        if (cur_.at_end()) return false;
        char c = cur_.peek();
        cur_.advance();
        // ~t, ~n and ~r give tab, newline and carriage return; any other character, such as a
        // quote or another tilde, stands for itself.
        switch (c) {
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: out += c; break;
        }
        return true;
    }

    // A quoted value may span lines. Errors about it point at the opening quote.
    bool quoted(ModifyItem& it) {
        char q = cur_.peek();
        int line = cur_.line, column = cur_.column;
        cur_.advance();
        while (true) {
            if (cur_.at_end())
                return fail(line, column, "unterminated quoted value of '" + shown(it.name) + "'");
            char c = cur_.peek();
            if (c == q) break;
            if (c == '~') {
                if (!escape(it.value))
                    return fail(line, column, "unterminated quoted value of '" + shown(it.name) + "'");
                continue;
            }
            it.value += c;
            cur_.advance();
        }
        cur_.advance();  // the closing quote
        // For example, a='b'c fails, because the value must be followed by a separator or the end.
        if (!cur_.at_end() && !is_separator(cur_.peek()))
            return fail_here("a blank was expected after the quoted value of '" + shown(it.name) +
                             "'");
        return true;
    }

    // A bare value runs to the next separator, so "=" and quotes are kept: a=b=c gives the value
    // "b=c".
    bool bare(ModifyItem& it) {
        while (!cur_.at_end() && !is_separator(cur_.peek())) {
            if (cur_.peek() == '~') {
                int line = cur_.line, column = cur_.column;
                if (!escape(it.value)) return fail(line, column, "'~' at the end of the text");
                continue;
            }
            it.value += cur_.peek();
            cur_.advance();
        }
        return true;
    }

    Cursor cur_;
    ModifyScript out_;
};

}  // namespace

ModifyScript parse_modify(std::string_view text) { return Parser(text).run(); }

std::string modify_error(int line, int column, std::string_view message) {
    return "Line " + std::to_string(line) + " Column " + std::to_string(column) + ": " +
           std::string(message);
}

}  // namespace platform::dw
