// Evaluation of parsed expressions, and the registry of host functions.
#include "platform/dw/expr/expression.h"

#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/dw/expr/expression_internal.h"
#include "platform/text.h"

namespace platform::dw {
namespace {

// The map's comparator std::less<> lets find() take a std::string_view without building a
// std::string. The shared_mutex lets many evaluations look functions up together, while
// registration takes it exclusively.
struct HostRegistry {
    std::shared_mutex mutex;
    std::map<std::string, HostFunction, std::less<>> functions;
};

// The function-local static is built once, on first use, with thread-safe initialisation. So it
// already exists when register_host_function runs during start-up from any translation unit.
HostRegistry& host_registry() {
    static HostRegistry registry;
    return registry;
}

// Gives the word used for a value's kind in error messages; "value" is the fallback for a kind
// outside the listed cases.
const char* kind_word(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return "null";
        case Kind::String: return "text";
        case Kind::Number: return "number";
        case Kind::Date: return "date";
        case Kind::DateTime: return "datetime";
        case Kind::Time: return "time";
    }
    return "value";
}

// Needs only operator< on T and maps the result to -1, 0 or 1; three_way(2.0, 5.0) is -1 and
// three_way(5.0, 5.0) is 0.
template <typename T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A Date is widened with a default Time{}, so a date and a date-time can be ordered on one scale.
DateTime as_datetime(const Value& v) {
    return v.kind() == Kind::Date ? DateTime{v.date(), Time{}} : v.datetime();
}

bool is_datelike(Kind k) { return k == Kind::Date || k == Kind::DateTime; }

// Converts text to the kind of other so the two can be compared.
std::optional<Value> text_as(const std::string& s, Kind k) {
    // Only number, date, date-time and time are targets; a Null or String target yields nullopt,
    // so text against null cannot be compared.
    switch (k) {
        case Kind::Number:
            if (auto n = parse_number(s)) return std::optional<Value>(std::in_place, *n);
            break;
        case Kind::Date:
            if (auto d = parse_date(s)) return std::optional<Value>(std::in_place, *d);
            break;
        case Kind::DateTime:
            if (auto d = parse_datetime(s)) return std::optional<Value>(std::in_place, *d);
            break;
        case Kind::Time:
            if (auto t = parse_time(s)) return std::optional<Value>(std::in_place, *t);
            break;
        default: break;
    }
    return std::nullopt;
}

}  // namespace

// Texts compare by bytes, which for UTF-8 is code point order, and with case.
bool compare_values(const Value& a, const Value& b, int& cmp) {
    // cmp is written only when true is returned; false means the two values cannot be ordered.
    Kind ka = a.kind(), kb = b.kind();
    if (ka == kb) {
        switch (ka) {
            case Kind::String: {
                int c = a.str().compare(b.str());
                // std::string::compare may return any sign-carrying int; it is narrowed here to
                // -1, 0 or 1.
                cmp = c < 0 ? -1 : (c > 0 ? 1 : 0);
                return true;
            }
            case Kind::Number: cmp = three_way(a.num(), b.num()); return true;
            case Kind::Date: cmp = three_way(a.date(), b.date()); return true;
            case Kind::DateTime: cmp = three_way(a.datetime(), b.datetime()); return true;
            case Kind::Time: cmp = three_way(a.time(), b.time()); return true;
            // Two nulls are not comparable; the operators drop null operands before they get here.
            case Kind::Null: return false;
        }
    }
    if (is_datelike(ka) && is_datelike(kb)) {
        cmp = three_way(as_datetime(a), as_datetime(b));
        return true;
    }
    // The text side is converted to the other side's kind, and the two are compared again as
    // equals in kind. For "12" against 5 this gives Number 12 against 5, so cmp is 1. For "abc"
    // against 5 nothing converts and false is returned.
    if (ka == Kind::String) {
        if (auto converted = text_as(a.str(), kb)) return compare_values(*converted, b, cmp);
    } else if (kb == Kind::String) {
        if (auto converted = text_as(b.str(), ka)) return compare_values(a, *converted, cmp);
    }
    return false;
}

namespace {

// Evaluation state for one call of Expression::eval.
class Evaluator {
public:
    // Keeps a reference, so ctx must outlive the Evaluator.
    explicit Evaluator(EvalContext& ctx) : ctx_(ctx) {}

    bool eval(const ExprNode& n, Value& out);
    // Holds the first failure message of this evaluation; it stays empty while every step
    // succeeds.
    std::string error;

private:
    // Only the first message is kept, so the innermost cause is not overwritten as the failure
    // unwinds through outer nodes. It returns false so callers can write "return fail(...)".
    bool fail(std::string msg) {
        if (error.empty()) error = std::move(msg);
        return false;
    }
    bool arithmetic(const ExprNode& n, Value& out);
    bool comparison(const ExprNode& n, Value& out);
    bool logical(const ExprNode& n, Value& out);
    bool between(const ExprNode& n, Value& out);
    bool call(const ExprNode& n, Value& out);

    EvalContext& ctx_;
};

bool Evaluator::eval(const ExprNode& n, Value& out) {
    // Resetting to null first means every path below that returns true without writing out yields
    // null; this is how null propagates.
    out = Value();
    switch (n.op) {
        case Op::Literal: out = n.literal; return true;
        case Op::Name: {
            std::optional<Value> v = ctx_.lookup(n.name);
            // A missing name is an error, unlike a name whose value is null.
            if (!v) return fail("unknown name '" + n.name + "'");
            out = std::move(*v);
            return true;
        }
        case Op::Neg: {
            if (!eval(*n.kids[0], out)) return false;
            if (out.is_null()) return true;
            if (out.kind() != Kind::Number) return fail(std::string("cannot negate a ") + kind_word(out));
            out = Value(-out.num());
            return true;
        }
        case Op::Not: {
            if (!eval(*n.kids[0], out)) return false;
            // Not keeps null as null; otherwise it yields 1 for a false operand and 0 for a true
            // one.
            if (!out.is_null()) out = Value(truthy(out) ? 0 : 1);
            return true;
        }
        case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Pow:
            return arithmetic(n, out);
        case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
            return comparison(n, out);
        case Op::And: case Op::Or: return logical(n, out);
        case Op::Between: case Op::NotBetween: return between(n, out);
        case Op::Call: return call(n, out);
    }
    // Reached only for an Op value that none of the cases above handles.
    return fail("bad expression node");
}

bool Evaluator::arithmetic(const ExprNode& n, Value& out) {
    Value a, b;
    // Both operands are evaluated even when the first is null, so an error on the right side still
    // surfaces.
    if (!eval(*n.kids[0], a) || !eval(*n.kids[1], b)) return false;
    if (a.is_null() || b.is_null()) return true;
    // Concatenation applies only to + with two texts; "a" + 1 falls through to the type error
    // below.
    if (n.op == Op::Add && a.kind() == Kind::String && b.kind() == Kind::String) {
        // The size is checked before anything is allocated, so an over-long result is never built.
        if (a.str().size() + b.str().size() > kMaxTextBytes) return fail("text is too long");
        std::string s;
        s.reserve(a.str().size() + b.str().size());
        s.append(a.str()).append(b.str());
        out = Value(std::move(s));
        return true;
    }
    if (a.kind() != Kind::Number || b.kind() != Kind::Number)
        return fail(std::string("cannot apply arithmetic to a ") + kind_word(a) + " and a " + kind_word(b));
    double x = a.num(), y = b.num(), r = 0;
    switch (n.op) {
        case Op::Add: r = x + y; break;
        case Op::Sub: r = x - y; break;
        case Op::Mul: r = x * y; break;
        case Op::Div:
            if (y == 0) return fail("division by zero");
            r = x / y;
            break;
        // Only Pow reaches the default case.
        default: r = std::pow(x, y); break;
    }
    // Results that are not finite are rejected, for example 1e308 * 10 (infinite) or (-8) ^ 0.5
    // (NaN).
    if (!std::isfinite(r)) return fail("numeric overflow or invalid power");
    out = Value(r);
    return true;
}

bool Evaluator::comparison(const ExprNode& n, Value& out) {
    Value a, b;
    if (!eval(*n.kids[0], a) || !eval(*n.kids[1], b)) return false;
    if (a.is_null() || b.is_null()) return true;
    int c = 0;
    if (!compare_values(a, b, c))
        return fail(std::string("cannot compare a ") + kind_word(a) + " with a " + kind_word(b));
    bool r = false;
    switch (n.op) {
        // Ge is handled by the default case.
        case Op::Eq: r = c == 0; break;
        case Op::Ne: r = c != 0; break;
        case Op::Lt: r = c < 0; break;
        case Op::Gt: r = c > 0; break;
        case Op::Le: r = c <= 0; break;
        default: r = c >= 0; break;
    }
    // Truth values are stored as the numbers 1 and 0.
    out = Value(r ? 1 : 0);
    return true;
}

// Null is unknown: "false and null" is false and "true or null" is true;
// the right side is not evaluated once the left one decides.
bool Evaluator::logical(const ExprNode& n, Value& out) {
    bool is_and = n.op == Op::And;
    Value a, b;
    if (!eval(*n.kids[0], a)) return false;
    // A value decides the result when it is known and its truth differs from is_and. For And a
    // false left side gives 0, for Or a true one gives 1, and the other side is then skipped.
    auto decides = [&](const Value& v) { return !v.is_null() && truthy(v) != is_and; };
    if (decides(a)) {
        out = Value(is_and ? 0 : 1);
        return true;
    }
    if (!eval(*n.kids[1], b)) return false;
    if (decides(b)) {
        out = Value(is_and ? 0 : 1);
        return true;
    }
    // Neither side decided the result. If either is null the result is null, so "true and null" is
    // null.
    if (a.is_null() || b.is_null()) return true;
    // Both sides are known and neither decided, so for And both were true (1) and for Or both were
    // false (0).
    out = Value(is_and ? 1 : 0);
    return true;
}

// Both bounds are inclusive. For 5 between 1 and 5, c1 is 1 and c2 is 0, so the value is inside
// and the result is 1; NotBetween inverts this.
bool Evaluator::between(const ExprNode& n, Value& out) {
    Value x, low, high;
    if (!eval(*n.kids[0], x) || !eval(*n.kids[1], low) || !eval(*n.kids[2], high)) return false;
    if (x.is_null() || low.is_null() || high.is_null()) return true;
    int c1 = 0, c2 = 0;
    if (!compare_values(x, low, c1) || !compare_values(x, high, c2))
        return fail(std::string("cannot compare a ") + kind_word(x) + " in between");
    bool inside = c1 >= 0 && c2 <= 0;
    out = Value(inside == (n.op == Op::Between) ? 1 : 0);
    return true;
}

bool Evaluator::call(const ExprNode& n, Value& out) {
    if (n.fn == Fn::If) {
        Value cond;
        if (!eval(*n.kids[0], cond)) return false;
        // Only the chosen branch is evaluated. A null condition is not truthy, so it takes the
        // else branch at kids[2].
        return eval(*n.kids[truthy(cond) ? 1 : 2], out);
    }
    // Most calls take a few arguments; keep them off the heap.
    std::array<Value, 4> inline_args;
    // With up to 4 arguments the span points into the stack array; with 6 arguments the vector is
    // sized to 6 and the span views it.
    std::vector<Value> heap_args;
    std::span<Value> args;
    if (n.kids.size() <= inline_args.size()) {
        args = std::span<Value>(inline_args.data(), n.kids.size());
    } else {
        heap_args.resize(n.kids.size());
        args = heap_args;
    }
    // Arguments are evaluated left to right, and evaluation stops at the first failure.
    for (size_t i = 0; i < n.kids.size(); ++i)
        if (!eval(*n.kids[i], args[i])) return false;

    // Built-ins were resolved to an Fn when parsed; only Fn::External is looked up by name here.
    if (n.fn != Fn::External) {
        std::string err;
        if (!call_builtin(n.fn, args, out, err)) return fail(n.name + "(): " + err);
        return true;
    }
    // The context is asked first, so a function it provides hides a host function of the same
    // name.
    if (std::optional<Value> v = ctx_.call(n.name, args)) {
        out = std::move(*v);
        return true;
    }
    std::string err;
    // False with an empty err means the name is not registered; a non-empty err carries the
    // message of the exception the host function threw.
    if (call_host_function(n.name, ctx_, args, out, err)) return true;
    if (!err.empty()) return fail(n.name + "(): " + err);
    return fail("unknown function '" + n.name + "'");
}

}  // namespace

// These are defaulted here, where ExprNode is a complete type, as destroying the
// std::unique_ptr<ExprNode> requires.
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

std::optional<Expression> Expression::parse(std::string_view text, std::string& error) {
    try {
        // A null root means parse_expression rejected the text and has set error.
        std::unique_ptr<ExprNode> root = parse_expression(text, error);
        if (!root) return std::nullopt;
        Expression e;
        // The source text is kept so text() can return it.
        e.text_ = std::string(text);
        e.root_ = std::move(root);
        return e;
    } catch (const std::exception& ex) {
        error = std::string("cannot parse expression: ") + ex.what();
        return std::nullopt;
    }
}

bool Expression::eval(EvalContext& ctx, Value& out, std::string* error) const {
    out = Value();
    // A null root_ is possible only in an Expression whose contents were moved out.
    if (!root_) {
        if (error) *error = "empty expression";
        return false;
    }
    // A new Evaluator is made for each call, so no error text carries over between evaluations.
    Evaluator ev(ctx);
    bool ok = false;
    try {
        ok = ev.eval(*root_, out);
    } catch (const std::exception& ex) {
        // An exception from the context, a host call or an allocation becomes the error; it
        // replaces any message already recorded.
        ev.error = std::string("evaluation failed: ") + ex.what();
    }
    if (ok) return true;
    // Partial evaluation may have written out, so it is reset to null on failure.
    out = Value();
    if (error) *error = ev.error;
    return false;
}

void register_host_function(std::string_view name, HostFunction fn) {
    HostRegistry& r = host_registry();
    std::unique_lock lock(r.mutex);
    // The name is stored in lower case; registering the same name again replaces the earlier
    // function.
    r.functions[text::lower(name)] = std::move(fn);
}

// lower_name must already be lower case, since the lookup does not convert it.
bool call_host_function(std::string_view lower_name, EvalContext& ctx, std::span<const Value> args,
                        Value& out, std::string& error) {
    HostFunction fn;
    {
        HostRegistry& r = host_registry();
        std::shared_lock lock(r.mutex);
        auto it = r.functions.find(lower_name);
        if (it == r.functions.end()) return false;
        // The function is copied under the shared lock and called after the lock is released, so a
        // slow host function does not block registration.
        fn = it->second;
    }
    try {
        out = fn(ctx, args);
        return true;
    } catch (const std::exception& ex) {
        // Only std::exception is caught; other thrown types pass through to the caller.
        error = ex.what();
        return false;
    }
}

bool truthy(const Value& v) {
    switch (v.kind()) {
        case Kind::Number: return v.num() != 0;
        case Kind::String: {
            // The text is lower-cased first, so "YES" and "True" are true, "2" is true, while "0"
            // and "abc" are false.
            std::string s = text::lower(v.str());
            if (s == "true" || s == "yes") return true;
            std::optional<double> n = parse_number(s);
            return n && *n != 0;
        }
        default: return false;
    }
}

}  // namespace platform::dw
