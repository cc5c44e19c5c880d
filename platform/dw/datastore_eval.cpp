// Expressions evaluated against a DataStore's rows: what names and the
// context functions mean there, computed fields, and the parse cache.
#include <cctype>
#include <functional>

#include "platform/dw/datastore.h"
#include "platform/dw/expr/expression_cache.h"
#include "platform/text.h"

namespace platform::dw {

namespace {

// Lets the cache be searched with a string_view: property expressions are
// looked up for every row and control, so no key copy per lookup.
using TextHash = platform::text::TextHash;

// Find and filter texts come from outside; past this many distinct texts the
// cache starts over instead of growing without bound.
constexpr size_t kMaxCachedExpressions = 512;

constexpr std::string_view kComputePrefix = "computed field '";

using text::lower;

}  // namespace

// Parsed expressions by text. Texts that fail to parse are kept too, so a
// bad property expression is not parsed again for every row.
struct DataStore::ExprCache {
    template <class T>
    using ByText = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
    ByText<std::shared_ptr<const Expression>> parsed;
    ByText<std::string> failed;
};

// The context of one row (or of no row) of a DataStore.
class RowContext final : public EvalContext {
public:
    RowContext(DataStore& ds, const Row* row, long row_no) : ds_(ds), row_(row), row_no_(row_no) {}

    std::optional<Value> lookup(std::string_view name) override;
    std::optional<Value> call(std::string_view name, std::span<const Value> args) override;
    db::Transaction* transaction() override { return ds_.trans_; }

    // Set when a computed field failed: a clearer error than "unknown name".
    std::string failure;

private:
    std::optional<Value> computed(const ObjectDef& obj);

    DataStore& ds_;
    const Row* row_;
    long row_no_;
};

std::optional<Value> RowContext::lookup(std::string_view name) {
    if (const Definition* def = ds_.def_.get()) {
        const int col = def->column_index(name);
        if (col >= 0) {
            if (!row_ || col >= static_cast<int>(row_->current.size())) return Value();
            return row_->current[col];
        }
        const ObjectDef* obj = def->find_object(name);
        if (obj && obj->kind == ObjectKind::Compute) return computed(*obj);
    }
    return ds_.argument(name);
}

std::optional<Value> RowContext::computed(const ObjectDef& obj) {
    static const std::string kNoText;
    auto it = obj.props.find("expression");
    const std::string& text = it == obj.props.end() ? kNoText : it->second.value;
    const std::string& name = obj.name;
    std::string error;
    Value out;
    const Expression* e = ds_.cached(text, &error);
    if (e && ds_.eval_on(*e, row_, row_no_, out, &error)) return out;
    // Report the innermost failing field only, so a cycle gives one line.
    if (error.compare(0, kComputePrefix.size(), kComputePrefix) == 0) failure = error;
    else failure = std::string(kComputePrefix) + name + "': " + error;
    return std::nullopt;
}

std::optional<Value> RowContext::call(std::string_view name, std::span<const Value> args) {
    if (args.empty()) {
        if (name == "isrownew")
            return Value(row_ && (row_->status == RowStatus::New ||
                                  row_->status == RowStatus::NewModified) ? 1 : 0);
        if (name == "rowcount") return Value(ds_.row_count());
        // getrow() is the row being evaluated, currentrow() the DataStore's
        // current row: "if(getrow() = currentrow(), ...)" marks the current row.
        if (name == "getrow") return Value(row_no_);
        if (name == "currentrow") return Value(ds_.current_row_);
        if (name == "page") return Value(ds_.page_info_.page);
        if (name == "pagecount") return Value(ds_.page_info_.page_count);
        if (name == "gettext") return Value(ds_.edit_text_);
    }
    if (name == "describe" && args.size() == 1 && !args[0].is_null())
        return Value(ds_.describe(args[0].to_text()));
    return std::nullopt;
}

// ---- DataStore members --------------------------------------------------------

DataStore::DataStore() : exprs_(std::make_unique<ExprCache>()) {}

DataStore::~DataStore() = default;

void DataStore::clear_expressions() {
    exprs_ = std::make_unique<ExprCache>();
}

const Expression* DataStore::cached(std::string_view text, std::string* error) {
    if (auto it = exprs_->parsed.find(text); it != exprs_->parsed.end()) return it->second.get();
    if (auto it = exprs_->failed.find(text); it != exprs_->failed.end()) {
        if (error) *error = it->second;
        return nullptr;
    }
    // Clearing while an evaluation runs would free expressions still in use.
    if (eval_depth_ == 0 &&
        exprs_->parsed.size() + exprs_->failed.size() >= kMaxCachedExpressions)
        clear_expressions();
    std::string err;
    std::shared_ptr<const Expression> parsed = shared_expression(text, err);
    if (!parsed) {
        if (err.empty()) err = "the expression does not parse";
        if (error) *error = err;
        exprs_->failed.emplace(std::string(text), std::move(err));
        return nullptr;
    }
    return exprs_->parsed.emplace(std::string(text), std::move(parsed)).first->second.get();
}

bool DataStore::eval_on(const Expression& e, const Row* row, long row_no, Value& out,
                        std::string* error) {
    out = Value();
    if (eval_depth_ >= kMaxEvalDepth) {
        if (error) *error = "expressions nest too deeply (a computed field that uses itself?)";
        return false;
    }
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(eval_depth_);
    RowContext ctx(*this, row, row_no);
    std::string err;
    if (e.eval(ctx, out, &err)) return true;
    if (error) *error = ctx.failure.empty() ? err : ctx.failure;
    out = Value();
    return false;
}

bool DataStore::evaluate(std::string_view expr, long row, Value& out, std::string* error) {
    out = Value();
    if (row < 0 || row > row_count()) {
        if (error) *error = "row " + std::to_string(row) + " is out of range";
        return false;
    }
    const Expression* e = cached(expr, error);
    if (!e) return false;
    return eval_on(*e, row ? row_at(row, Buffer::Primary) : nullptr, row, out, error);
}

std::string DataStore::property_value(const ObjectDef& obj, std::string_view key, long row) {
    auto it = obj.props.find(lower(key));
    if (it == obj.props.end()) return "";
    const Property& p = it->second;
    if (!p.has_expression()) return p.value;
    Value out;
    if (evaluate(p.expression, row, out, nullptr)) return out.to_text();
    return p.value;
}

}  // namespace platform::dw
