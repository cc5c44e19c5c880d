// The posted rows must be the requested record.
#include "records/record_guard.h"

namespace record_guard {

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

// Equal only for two numbers or two strings of the same value; a null or a mixed pair never
// matches, so a null key is refused.
bool same(const Value& a, const Value& b) {
    if (a.kind() == Kind::Number && b.kind() == Kind::Number) return a.num() == b.num();
    if (a.kind() == Kind::String && b.kind() == Kind::String) return a.str() == b.str();
    return false;
}

// Stops at the first row and key that fail. Rows read from the database are compared on their
// original values, so an edited key column cannot pass; new rows use their current values, and
// only for new_rows keys. With argument cust_no 42, a row read with 17 fails, as does any row when
// the argument is absent.
std::string check_buffer(const nv_datastore& ds, dw::Buffer buffer, long rows, const std::vector<key>& keys) {
    for (long row = 1; row <= rows; ++row) {
        const auto status = ds.get_item_status(row, 0, buffer);
        const bool is_new = status == dw::RowStatus::New || status == dw::RowStatus::NewModified;
        for (const key& k : keys) {
            if (is_new && !k.new_rows) continue;
            const std::optional<Value> wanted = ds.argument(k.argument);
            const Value held = ds.get_item(row, k.column, buffer, !is_new).value_or(Value());
            if (!wanted || !same(*wanted, held)) return "The posted form belongs to another record.";
        }
    }
    return "";
}

}  // namespace

std::string problem(const nv_datastore& ds, const std::vector<key>& keys) {
    // Primary, then delete, then filter buffer; a refusal in one skips the rest.
    std::string why = check_buffer(ds, dw::Buffer::Primary, ds.row_count(), keys);
    if (why.empty()) why = check_buffer(ds, dw::Buffer::Delete, ds.deleted_count(), keys);
    if (why.empty()) why = check_buffer(ds, dw::Buffer::Filter, ds.filtered_count(), keys);
    return why;
}

long refuse(nv_datastore& ds, const std::string& as_text) {
    ds.raise_dberror(-1, as_text, "", dw::Buffer::Primary, 1);
    return 1;
}

}  // namespace record_guard
