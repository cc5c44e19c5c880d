// The customer-product form's save: the requested holding, the drop-down
// codes and the product that a holding needs.
#include "records/uo_customer_product_serviceclass.h"

#include <string_view>
#include <utility>

#include "config/language.h"
#include "config/nv_inifile.h"
#include "engine/nv_datastore.h"
#include "records/customer_details_script.h"
#include "records/record_guard.h"

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

bool changed(const nv_datastore& ds, long row, std::string_view column) {
    const int col = ds.column_number(column);
    return col > 0 && ds.get_item_status(row, col, dw::Buffer::Primary) == dw::RowStatus::DataModified;
}

// A drop-down's text as a code: a whole number from 0 up; anything else
// (the placeholder -1 included) is no code.
std::optional<double> code_of(const Value& shown) {
    const std::optional<double> n = shown.kind() == Kind::String   ? platform::parse_number(shown.str())
                                    : shown.kind() == Kind::Number ? std::optional<double>(shown.num())
                                                                   : std::nullopt;
    if (!n || *n < 0 || *n > 2147483647.0 || *n != static_cast<double>(static_cast<long>(*n))) return std::nullopt;
    return n;
}

// The browser posts what a drop-down shows (its code as text); the code
// column beside it is the one stored.
void take_dropdown_codes(nv_datastore& ds, long row) {
    static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
        {"products_description", "prod_no"},
        {"status_description", "status_no"},
    };
    for (const auto& [dropdown, code] : pairs) {
        if (!changed(ds, row, dropdown)) continue;
        const std::optional<double> n = code_of(ds.get_item(row, dropdown).value_or(Value()));
        const Value stored = n ? Value(*n) : Value();
        if (!(ds.get_item(row, code).value_or(Value()) == stored)) (void)ds.set_item(row, code, stored);
    }
}

}  // namespace

std::optional<long> uo_customer_product_serviceclass::updatestart(nv_datastore& ds) {
    if (std::string why =
            record_guard::problem(ds, {{"cust_no", "alCustNo", true}, {"prod_no", "alProdNo"}});
        !why.empty())
        return record_guard::refuse(ds, why);
    for (long row = 1; row <= ds.row_count(); ++row) {
        const dw::RowStatus status =
            ds.get_item_status(row, 0, dw::Buffer::Primary).value_or(dw::RowStatus::NotModified);
        if (status != dw::RowStatus::NewModified && status != dw::RowStatus::DataModified) continue;
        take_dropdown_codes(ds, row);
        // A field left empty posts null; "no serial number" is the empty
        // text, part of the key.
        if (ds.get_item(row, "serial_no").value_or(Value()).kind() == Kind::Null)
            (void)ds.set_item(row, "serial_no", Value(std::string()));
        // The product is part of the key: a post that bypassed the form's
        // check is refused with the check's own words.
        const Value product = ds.get_item(row, "prod_no").value_or(Value());
        if (product.kind() != Kind::Number || product.num() < 0) {
            const std::string ini = nv_inifile::of_getlanguageinifilepath();
            return record_guard::refuse(
                ds, record_script::must_have_value(
                        ini, config::language_text(ini, "customer products tab", "description", "Description")));
        }
    }
    return 0;
}

HD_REGISTER_SERVICECLASS(uo_customer_product_serviceclass);
