// The checks of a custom-field form's save.
#include "frame/uo_custom_fields_serviceclass.h"

#include <string>

#include "config/language.h"
#include "config/nv_inifile.h"
#include "engine/nv_datastore.h"
#include "frame/custom_field_values.h"

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

// Raises a database error with code -1 and the given text against row 1 of the primary buffer,
// then returns 1, so every refusal below both shows a readable message and stops the save.
long refuse(nv_datastore& ds, const std::string& why) {
    ds.raise_dberror(-1, why, "", dw::Buffer::Primary, 1);
    return 1;
}

// Two values match only when both are numbers with equal value or both are strings with equal
// text; a null, a missing item or mixed kinds never match, so an absent key column refuses the
// row.
bool same(const Value& a, const Value& b) {
    if (a.kind() == Kind::Number && b.kind() == Kind::Number) return a.num() == b.num();
    if (a.kind() == Kind::String && b.kind() == Kind::String) return a.str() == b.str();
    return false;
}

}  // namespace

std::optional<long> uo_custom_fields_serviceclass::updatestart(nv_datastore& ds) {
    const std::optional<Value> kind = ds.argument("as_SystemType");
    const std::optional<Value> number = ds.argument("al_SystemNo");
    // Without both retrieval arguments there is no record to compare against, so the save is
    // refused.
    if (!kind || !number) return refuse(ds, "The posted form belongs to another record.");
    // Deleted or filtered rows, or two or more rows, would be written by the save without passing
    // the checks below.
    if (ds.deleted_count() != 0 || ds.filtered_count() != 0 || ds.row_count() > 1)
        return refuse(ds, "The custom-field form holds one record's values only.");
    // No rows means nothing is written, so nothing needs checking.
    if (ds.row_count() == 0) return 0;
    // A status that cannot be read counts as NotModified and so takes the stored-row branch, which
    // checks the most.
    const dw::RowStatus status = ds.get_item_status(1, 0, dw::Buffer::Primary).value_or(dw::RowStatus::NotModified);
    if (status == dw::RowStatus::New) return 0;  // unchanged: nothing is written
    // A new row carries the record its form was made for.
    if (status == dw::RowStatus::NewModified) {
        // Only the current items are compared here, against the request's kind and number.
        if (!same(ds.get_item(1, "system_type").value_or(Value()), *kind) ||
            !same(ds.get_item(1, "system_no").value_or(Value()), *number))
            return refuse(ds, "The posted form belongs to another record.");
    } else if (!same(ds.get_item(1, "system_type", dw::Buffer::Primary, true).value_or(Value()), *kind) ||
               !same(ds.get_item(1, "system_no", dw::Buffer::Primary, true).value_or(Value()), *number) ||
               !same(ds.get_item(1, "system_type").value_or(Value()), *kind) ||
               !same(ds.get_item(1, "system_no").value_or(Value()), *number)) {
        // For any other row, both the item read with the flag set and the plain item must match
        // the request, so neither the row read nor an edit of its key columns can move the save to
        // another record.
        return refuse(ds, "The posted form belongs to another record.");
    }
    const std::string ini = nv_inifile::of_getlanguageinifilepath();
    // Fields run from 1 to kFields; a value that is not text, such as a null, is skipped, and the
    // first text that does not fit refuses the save with its label, or an empty label when label_n
    // is not text.
    for (int n = 1; n <= custom_fields::kFields; ++n) {
        const Value v = ds.get_item(1, "value_" + std::to_string(n)).value_or(Value());
        if (v.kind() != Kind::String || custom_fields::fits_text(v.str())) continue;
        const Value label = ds.get_item(1, "label_" + std::to_string(n)).value_or(Value());
        return refuse(ds, custom_fields::too_long_message(ini, label.kind() == Kind::String ? label.str() : ""));
    }
    return 0;
}

HD_REGISTER_SERVICECLASS(uo_custom_fields_serviceclass);
