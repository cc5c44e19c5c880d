// The customer form's save: the requested record, drop-down codes, the
// name, stamps and the new number.
#include "records/uo_customer_serviceclass.h"

#include <string>
#include <string_view>

#include "config/n_cst_next_id.h"
#include "config/nv_datetime.h"
#include "config/nv_inifile.h"
#include "config/language.h"
#include "engine/nv_datastore.h"
#include "platform/text.h"
#include "records/customer_details_script.h"
#include "records/record_guard.h"

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

Value item(const nv_datastore& ds, std::string_view column, bool original = false) {
    return ds.get_item(1, column, dw::Buffer::Primary, original).value_or(Value());
}

bool changed(const nv_datastore& ds, std::string_view column) {
    const int col = ds.column_number(column);
    return col > 0 && ds.get_item_status(1, col, dw::Buffer::Primary) == dw::RowStatus::DataModified;
}

// The browser posts what a drop-down shows (its code as text); the code
// column beside it is the one stored. The placeholder (-1) and anything that
// is no code store null.
void take_dropdown_codes(nv_datastore& ds) {
    static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
        {"group_description", "group_no"},
        {"status_description", "status_no"},
        {"account_manager_name", "account_manager"},
    };
    for (const auto& [dropdown, code] : pairs) {
        if (!changed(ds, dropdown)) continue;
        const Value shown = item(ds, dropdown);
        const std::optional<double> n = shown.kind() == Kind::String   ? platform::parse_number(shown.str())
                                        : shown.kind() == Kind::Number ? std::optional<double>(shown.num())
                                                                       : std::nullopt;
        const bool is_code = n && *n >= 0 && *n <= 2147483647.0 && *n == static_cast<double>(static_cast<long>(*n));
        const Value stored = is_code ? Value(*n) : Value();
        if (!(item(ds, code) == stored)) ds.set_item(1, code, stored);
    }
}

}  // namespace

std::optional<long> uo_customer_serviceclass::updatestart(nv_datastore& ds) {
    if (std::string why = record_guard::problem(ds, {{"cust_no", "alCustNo"}}); !why.empty())
        return record_guard::refuse(ds, why);
    if (ds.row_count() != 1) return 0;
    const dw::RowStatus status = ds.get_item_status(1, 0, dw::Buffer::Primary).value_or(dw::RowStatus::NotModified);
    // New and NotModified rows are not written: nothing to number or stamp.
    if (status != dw::RowStatus::NewModified && status != dw::RowStatus::DataModified) return 0;

    take_dropdown_codes(ds);
    // The name is always required; a post that bypassed the form's check is
    // refused with the check's own words.
    const Value name = item(ds, "cust_name");
    if (name.kind() != Kind::String || platform::text::trim(name.str()).empty()) {
        const std::string ini = nv_inifile::of_getlanguageinifilepath();
        return record_guard::refuse(
            ds, record_script::must_have_value(ini, config::language_text(ini, "customer details tab", "name", "Name")));
    }
    // Always later than the stamp the form was read with: the save's WHERE
    // compares that stamp, so a second save of the same form is refused.
    const Value stamp = nv_datetime::of_nextstamp(item(ds, "date_modified", true), platform::now_local());
    ds.set_item(1, "date_modified", stamp);
    if (status == dw::RowStatus::NewModified) {
        ds.set_item(1, "date_created", stamp);
        // Numbered last: a refused save takes no number.
        platform::db::Transaction* trans = ds.transaction();
        if (!trans) return record_guard::refuse(ds, "A new customer number could not be allocated.");
        n_cst_next_id ids(*trans);
        const double key = ids.of_getnextid("customers", "cust_no");
        if (key < 1) {
            const std::string why = ids.of_geterrtext();
            return record_guard::refuse(
                ds, "A new customer number could not be allocated." + (why.empty() ? "" : " " + why));
        }
        ds.set_item(1, "cust_no", Value(key));
    }
    return 0;
}

HD_REGISTER_SERVICECLASS(uo_customer_serviceclass);
