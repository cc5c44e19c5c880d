// Lexer and recursive-descent parser of the expression language.
// Precedence, lowest first: or, and, not, comparisons and between, + -,
// * /, ^, unary minus.
#include <charconv>

#include "platform/dw/expr/expression_internal.h"
#include "platform/text.h"

namespace platform::dw {
namespace {

// Token kinds. End is also the kind a fresh Token holds, so the lexer reports the end of input by
// returning true with the token left at End.
enum class Tok { End, Number, Text, Name, LParen, RParen, Comma, Oper };

// One token. `number` is filled only for Number, and `text` only for Text, Name and Oper.
struct Token {
    Tok kind = Tok::End;
    size_t pos = 0;    // byte offset of the token
    std::string text;  // Text: unescaped value; Name: lower case; Oper: the operator
    double number = 0;
};

using text::is_digit;
// Adds the underscore, so a name may begin with "_".
bool is_alpha(char c) { return text::is_alpha(c) || c == '_'; }
// Characters after the first may also be "$", "#" or "%", so "a$b" lexes as one name.
bool is_name_char(char c) { return text::is_name_char(c) || c == '$' || c == '#' || c == '%'; }

// Turns the text into tokens on demand. `i_` is the byte position of the next unread character.
// `s_` is a view, so the text must outlive the lexer.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // Reads the next token into t; false with error set on bad input.
    bool next(Token& t, std::string& error) {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
        // Resets the token so a previous token's text or number cannot leak into this one. `pos`
        // is taken after whitespace, so error positions point at the token itself.
        t = Token{};
        t.pos = i_;
        if (i_ >= s_.size()) return true;
        char c = s_[i_];
        // A leading dot starts a number only when a digit follows, so ".5" is a number and a lone
        // "." falls through to the error.
        if (is_digit(c) || (c == '.' && i_ + 1 < s_.size() && is_digit(s_[i_ + 1]))) return number(t, error);
        if (c == '"' || c == '\'') return text(t, error);
        if (is_alpha(c)) {
            size_t start = i_;
            while (i_ < s_.size() && is_name_char(s_[i_])) ++i_;
            t.kind = Tok::Name;
            // Names are lowered, so keywords and function lookups ignore case: "AND" and "And"
            // both become "and".
            t.text = text::lower(s_.substr(start, i_ - start));
            return true;
        }
        // Consumes the first character before the switch; two-character operators read their
        // second one below.
        ++i_;
        switch (c) {
            case '(': t.kind = Tok::LParen; return true;
            case ')': t.kind = Tok::RParen; return true;
            case ',': t.kind = Tok::Comma; return true;
            case '+': case '-': case '*': case '/': case '^': case '=':
                t.kind = Tok::Oper;
                t.text = std::string(1, c);
                return true;
            // "<", ">" and "!" may take a second character, giving "<=", ">=", "!=" or "<>". A
            // bare "!" is no operator, so it breaks to the error.
            case '<': case '>': case '!': {
                t.kind = Tok::Oper;
                t.text = std::string(1, c);
                // Uses '\0' when the input is exhausted, so nothing is read past the view.
                char n = i_ < s_.size() ? s_[i_] : '\0';
                if (n == '=' || (c == '<' && n == '>')) t.text += s_[i_++];
                if (t.text == "!") break;
                return true;
            }
            default: break;
        }
        // Positions in messages are 1-based.
        error = "unexpected character '" + std::string(1, c) + "' at position " + std::to_string(t.pos + 1);
        return false;
    }

private:
    // Scans digits, an optional fraction and an optional exponent. "1.5e3" gives 1500, and "1." is
    // accepted as 1.
    bool number(Token& t, std::string& error) {
        size_t start = i_;
        while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
        }
        // An exponent only when digits follow, so "1e" stays a bad name.
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            size_t k = i_ + 1;
            if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
            if (k < s_.size() && is_digit(s_[k])) {
                i_ = k;
                while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
            }
        }
        // A number glued to name characters, such as "12ab" or "1e", is rejected rather than split
        // into a number and a name.
        if (i_ < s_.size() && is_name_char(s_[i_])) {
            error = "bad number at position " + std::to_string(start + 1);
            return false;
        }
        std::string digits(s_.substr(start, i_ - start));
        // Prepends a zero, so ".5" is converted as "0.5".
        if (digits.front() == '.') digits.insert(0, "0");
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
        // Only range errors can occur, because the scan above admits only well-formed digits.
        // "1e999" fails here.
        if (r.ec == std::errc::result_out_of_range) {
            error = "number out of range at position " + std::to_string(start + 1);
            return false;
        }
        t.kind = Tok::Number;
        return true;
    }

    // Quotes of either kind; a doubled quote or a tilde escapes.
    bool text(Token& t, std::string& error) {
        // The opening quote decides which quote closes the text. The other kind is ordinary text
        // inside, as in 'say "hi"'.
        char quote = s_[i_++];
        t.kind = Tok::Text;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == quote) {
                // A doubled closing quote stands for one quote, so "a""b" gives a"b.
                if (i_ < s_.size() && s_[i_] == quote) {
                    t.text += quote;
                    ++i_;
                    continue;
                }
                return true;
            }
            // "~t", "~n" and "~r" become tab, newline and carriage return. Any other character
            // after a tilde is kept as is, so "~~" gives "~" and "~"" gives a quote.
            if (c == '~' && i_ < s_.size()) {
                char e = s_[i_++];
                t.text += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                continue;
            }
            t.text += c;
        }
        // Input ended before the closing quote.
        error = "unterminated text starting at position " + std::to_string(t.pos + 1);
        return false;
    }

    std::string_view s_;
    size_t i_ = 0;
};

using NodePtr = std::unique_ptr<ExprNode>;

// Recursive-descent parser with one lookahead token, `tok_`. Each level returns a subtree, or
// nullptr after the error has been recorded in the caller's string.
class Parser {
public:
    Parser(std::string_view text, std::string& error) : lex_(text), error_(error) {}

    // Primes the lookahead and rejects empty input. It then requires the whole input to be
    // consumed, so "1 2" fails with "unexpected number".
    NodePtr run() {
        if (!advance()) return nullptr;
        if (tok_.kind == Tok::End) return fail("empty expression");
        NodePtr root = parse_or();
        if (!root) return nullptr;
        if (tok_.kind != Tok::End) return fail("unexpected " + describe(tok_) + at(tok_));
        return root;
    }

private:
    // The first error wins. Outer levels that see a nullptr and call fail again cannot replace the
    // more precise inner message.
    NodePtr fail(std::string msg) {
        if (error_.empty()) error_ = std::move(msg);
        return nullptr;
    }
    static std::string at(const Token& t) { return " at position " + std::to_string(t.pos + 1); }
    static std::string describe(const Token& t) {
        switch (t.kind) {
            case Tok::End: return "end of expression";
            case Tok::Number: return "number";
            case Tok::Text: return "text";
            case Tok::Name: return "'" + t.text + "'";
            case Tok::LParen: return "'('";
            case Tok::RParen: return "')'";
            case Tok::Comma: return "','";
            case Tok::Oper: return "'" + t.text + "'";
        }
        return "token";
    }
    // Lexer errors go straight into `error_`, which is why callers just return nullptr when
    // advance fails.
    bool advance() { return lex_.next(tok_, error_); }
    bool is_keyword(std::string_view k) const { return tok_.kind == Tok::Name && tok_.text == k; }
    bool is_oper(std::string_view o) const { return tok_.kind == Tok::Oper && tok_.text == o; }

    // Joins up to three non-null children. The height is one more than the tallest child, so two
    // leaves give height 2. Loops such as "1+1+1..." build deep trees without recursing, so Depth
    // never sees them and this height check is what bounds them.
    NodePtr make(Op op, NodePtr a, NodePtr b = nullptr, NodePtr c = nullptr) {
        auto n = std::make_unique<ExprNode>();
        n->op = op;
        for (NodePtr* k : {&a, &b, &c}) {
            if (!*k) continue;
            n->height = std::max(n->height, (*k)->height + 1);
            n->kids.push_back(std::move(*k));
        }
        if (n->height > kMaxTreeHeight) return fail("expression is nested too deeply");
        return n;
    }

    // Guards recursion through parentheses, calls and prefix operators.
    struct Depth {
        Parser& p;
        // Counts active recursive frames. The destructor undoes the count on every return path.
        explicit Depth(Parser& parser) : p(parser) { ++p.depth_; }
        ~Depth() { --p.depth_; }
        // Checked after the increment, so the 201st nested frame fails.
        bool too_deep() const { return p.depth_ > kMaxNesting; }
    };

    // Left-associative: "a or b or c" becomes Or(Or(a, b), c).
    NodePtr parse_or() {
        NodePtr left = parse_and();
        while (left && is_keyword("or")) {
            if (!advance()) return nullptr;
            NodePtr right = parse_and();
            if (!right) return nullptr;
            left = make(Op::Or, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr parse_and() {
        NodePtr left = parse_not();
        while (left && is_keyword("and")) {
            if (!advance()) return nullptr;
            NodePtr right = parse_not();
            if (!right) return nullptr;
            left = make(Op::And, std::move(left), std::move(right));
        }
        return left;
    }

    // "not" binds looser than comparisons, so "not a = b" is Not(Eq(a, b)). A chain like "not not
    // x" recurses and is guarded by Depth.
    NodePtr parse_not() {
        if (!is_keyword("not")) return parse_comparison();
        Depth d(*this);
        if (d.too_deep()) return fail("expression is nested too deeply");
        if (!advance()) return nullptr;
        NodePtr operand = parse_not();
        if (!operand) return nullptr;
        return make(Op::Not, std::move(operand));
    }

    // Maps operator text to a comparison. Both "<>" and "!=" give Ne.
    static bool comparison_op(const Token& t, Op& op) {
        if (t.kind != Tok::Oper) return false;
        static constexpr std::pair<std::string_view, Op> ops[] = {
            {"=", Op::Eq}, {"<>", Op::Ne}, {"!=", Op::Ne}, {"<", Op::Lt},
            {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
        for (const auto& [text, o] : ops) {
            if (t.text == text) {
                op = o;
                return true;
            }
        }
        return false;
    }

    // Comparisons chain left to right, so "a < b = c" is Eq(Lt(a, b), c).
    NodePtr parse_comparison() {
        NodePtr left = parse_additive();
        while (left) {
            Op op;
            if (comparison_op(tok_, op)) {
                if (!advance()) return nullptr;
                NodePtr right = parse_additive();
                if (!right) return nullptr;
                left = make(op, std::move(left), std::move(right));
            } else if (is_keyword("between") || is_keyword("not")) {
                // A "not" after an operand can only start "not between"; anything else fails
                // inside parse_between.
                left = parse_between(std::move(left));
            } else {
                break;
            }
        }
        return left;
    }

    // "x [not] between a and b"; the "and" here binds to the between.
    NodePtr parse_between(NodePtr subject) {
        // The bounds are parsed at the additive level, so parse_and never sees the inner "and". "x
        // between 1 and 5 and y" is And(Between(x, 1, 5), y).
        Op op = Op::Between;
        if (is_keyword("not")) {
            op = Op::NotBetween;
            if (!advance()) return nullptr;
            // "x not y" fails here.
            if (!is_keyword("between")) return fail("expected 'between'" + at(tok_));
        }
        // Steps past "between".
        if (!advance()) return nullptr;
        NodePtr low = parse_additive();
        if (!low) return nullptr;
        if (!is_keyword("and")) return fail("expected 'and' in between" + at(tok_));
        if (!advance()) return nullptr;
        NodePtr high = parse_additive();
        if (!high) return nullptr;
        // The children are, in order, subject, low bound, high bound.
        return make(op, std::move(subject), std::move(low), std::move(high));
    }

    NodePtr parse_additive() {
        NodePtr left = parse_multiplicative();
        while (left && (is_oper("+") || is_oper("-"))) {
            // The operator is read before advance, which replaces `tok_`.
            Op op = is_oper("+") ? Op::Add : Op::Sub;
            if (!advance()) return nullptr;
            NodePtr right = parse_multiplicative();
            if (!right) return nullptr;
            left = make(op, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr parse_multiplicative() {
        NodePtr left = parse_power();
        while (left && (is_oper("*") || is_oper("/"))) {
            Op op = is_oper("*") ? Op::Mul : Op::Div;
            if (!advance()) return nullptr;
            NodePtr right = parse_power();
            if (!right) return nullptr;
            left = make(op, std::move(left), std::move(right));
        }
        return left;
    }

    // Left-associative like the other binary operators.
    NodePtr parse_power() {
        // "2^3^2" is Pow(Pow(2, 3), 2), which is 64.
        NodePtr left = parse_unary();
        while (left && is_oper("^")) {
            if (!advance()) return nullptr;
            NodePtr right = parse_unary();
            if (!right) return nullptr;
            left = make(Op::Pow, std::move(left), std::move(right));
        }
        return left;
    }

    // Unary signs bind tighter than "^" because parse_power calls this for both operands, so
    // "-2^2" is Pow(-2, 2), which is 4. A unary plus leaves no node.
    NodePtr parse_unary() {
        if (!is_oper("-") && !is_oper("+")) return parse_primary();
        Depth d(*this);
        if (d.too_deep()) return fail("expression is nested too deeply");
        bool negate = is_oper("-");
        if (!advance()) return nullptr;
        NodePtr operand = parse_unary();
        if (!operand || !negate) return operand;
        // Negating a number literal folds into the literal, so "-5" is a Literal of -5 and "--5"
        // folds twice back to 5.
        if (operand->op == Op::Literal && operand->literal.kind() == Kind::Number) {
            operand->literal = Value(-operand->literal.num());
            return operand;
        }
        return make(Op::Neg, std::move(operand));
    }

    // Every primary counts one frame, so each "(" level, which re-enters parse_or, adds to the
    // depth.
    NodePtr parse_primary() {
        Depth d(*this);
        if (d.too_deep()) return fail("expression is nested too deeply");
        // A copy, because advance overwrites `tok_`.
        Token t = tok_;
        switch (t.kind) {
            case Tok::Number:
            case Tok::Text: {
                if (!advance()) return nullptr;
                auto n = std::make_unique<ExprNode>();
                n->literal = t.kind == Tok::Number ? Value(t.number) : Value(std::move(t.text));
                return n;
            }
            case Tok::LParen: {
                if (!advance()) return nullptr;
                NodePtr inner = parse_or();
                if (!inner) return nullptr;
                if (tok_.kind != Tok::RParen) return fail("expected ')'" + at(tok_));
                if (!advance()) return nullptr;
                // Parentheses leave no node: "(1+2)" yields the Add node itself.
                return inner;
            }
            case Tok::Name: {
                // These keywords cannot be operands.
                if (t.text == "and" || t.text == "or" || t.text == "between")
                    return fail("unexpected '" + t.text + "'" + at(t));
                if (!advance()) return nullptr;
                // A name directly followed by "(" is a call; otherwise it becomes a Name node.
                if (tok_.kind == Tok::LParen) return parse_call(t);
                auto n = std::make_unique<ExprNode>();
                n->op = Op::Name;
                n->name = std::move(t.text);
                return n;
            }
            default:
                return fail("unexpected " + describe(t) + at(t));
        }
    }

    // Arguments are full expressions, so "f(a or b, 1)" works; "f()" has no children. The height
    // is computed here because make takes at most three children.
    NodePtr parse_call(const Token& name) {
        if (!advance()) return nullptr;  // past '('
        auto n = std::make_unique<ExprNode>();
        n->op = Op::Call;
        n->name = name.text;
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                NodePtr arg = parse_or();
                if (!arg) return nullptr;
                n->height = std::max(n->height, arg->height + 1);
                n->kids.push_back(std::move(arg));
                if (tok_.kind == Tok::RParen) break;
                // A trailing comma, as in "f(1,)", fails on the next loop when parse_or meets ")".
                if (tok_.kind != Tok::Comma) return fail("expected ',' or ')'" + at(tok_));
                if (!advance()) return nullptr;
            }
        }
        if (!advance()) return nullptr;  // past ')'
        if (n->height > kMaxTreeHeight) return fail("expression is nested too deeply");
        int min_args = 0, max_args = 0;
        // Only names that find_builtin knows are checked for argument count here. A negative
        // `max_args` means there is no upper limit.
        if (find_builtin(n->name, n->fn, min_args, max_args)) {
            int count = static_cast<int>(n->kids.size());
            if (count < min_args || (max_args >= 0 && count > max_args))
                return fail("wrong number of arguments for " + name.text + "()" + at(name));
        }
        return n;
    }

    Lexer lex_;
    std::string& error_;
    // The lookahead token.
    Token tok_;
    // Recursion depth counted by Depth.
    int depth_ = 0;
};

}  // namespace

// Clears `error` first, because fail keeps only the first message. The length limit is checked
// before any lexing, and a generic message covers a nullptr that came without an error.
std::unique_ptr<ExprNode> parse_expression(std::string_view text, std::string& error) {
    error.clear();
    if (text.size() > kMaxExpressionLength) {
        error = "expression is too long";
        return nullptr;
    }
    Parser p(text, error);
    auto root = p.run();
    if (!root && error.empty()) error = "bad expression";
    return root;
}

}  // namespace platform::dw
