// The record forms' save checks, stamps and new numbers.
#include "records/record_save.h"

#include "config/language.h"
#include "config/n_cst_next_id.h"
#include "config/nv_datetime.h"
#include "config/nv_inifile.h"
#include "engine/dropdown_codes.h"
#include "platform/text.h"
#include "records/customer_details_script.h"

namespace record_save {

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

Value item(const nv_datastore& ds, std::string_view column, bool original = false) {
    return ds.get_item(1, column, dw::Buffer::Primary, original).value_or(Value());
}

}  // namespace

std::optional<long> details_updatestart(nv_datastore& ds, const details_form& form) {
    if (std::string why = record_guard::problem(ds, form.keys); !why.empty()) return record_guard::refuse(ds, why);
    if (ds.row_count() != 1) return 0;
    const dw::RowStatus status = ds.get_item_status(1, 0, dw::Buffer::Primary).value_or(dw::RowStatus::NotModified);
    // New and NotModified rows are not written: nothing to number or stamp.
    if (status != dw::RowStatus::NewModified && status != dw::RowStatus::DataModified) return 0;

    const std::string unset = "The " + std::string(form.noun) + " form could not be filled in.";
    if (!engine::take_dropdown_codes(ds, form.dropdowns)) return record_guard::refuse(ds, unset);
    // The name is always required; a post that bypassed the form's check is
    // refused with the check's own words.
    const Value name = item(ds, form.name_column);
    if (name.kind() != Kind::String || platform::text::trim(name.str()).empty()) {
        const std::string ini = nv_inifile::of_getlanguageinifilepath();
        return record_guard::refuse(
            ds, record_script::must_have_value(
                    ini, config::language_text(ini, form.name_section, form.name_key, form.name_label)));
    }
    if (form.required)
        if (std::string why = form.required(ds); !why.empty()) return record_guard::refuse(ds, why);
    // Always later than the stamp the form was read with: the save's WHERE
    // compares that stamp, so a second save of the same form is refused.
    const Value stamp = nv_datetime::of_nextstamp(item(ds, "date_modified", true), platform::now_local());
    if (ds.set_item(1, "date_modified", stamp) != 1) return record_guard::refuse(ds, unset);
    if (status == dw::RowStatus::NewModified) {
        if (ds.set_item(1, "date_created", stamp) != 1) return record_guard::refuse(ds, unset);
        // Numbered last: a refused save takes no number.
        const std::string failed = "A new " + std::string(form.noun) + " number could not be allocated.";
        platform::db::Transaction* trans = ds.transaction();
        if (!trans) return record_guard::refuse(ds, failed);
        n_cst_next_id ids(*trans);
        const double key = ids.of_getnextid(std::string(form.counter_table), std::string(form.counter_column));
        if (key < 1) {
            const std::string why = ids.of_geterrtext();
            return record_guard::refuse(ds, failed + (why.empty() ? "" : " " + why));
        }
        if (ds.set_item(1, form.key_column, Value(key)) != 1) return record_guard::refuse(ds, unset);
    }
    return 0;
}

std::optional<long> notes_updatestart(nv_datastore& ds, const record_guard::key& key, std::string_view noun) {
    if (std::string why = record_guard::problem(ds, {key}); !why.empty()) return record_guard::refuse(ds, why);
    if (ds.deleted_count() != 0 || ds.filtered_count() != 0 || ds.row_count() > 1)
        return record_guard::refuse(ds, "The notes form holds one " + std::string(noun) + "'s notes only.");
    const auto status = ds.get_item_status(1, 0, dw::Buffer::Primary);
    if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
        return record_guard::refuse(ds, "The notes of a " + std::string(noun) + " that does not exist cannot be saved.");
    return 0;
}

}  // namespace record_save
