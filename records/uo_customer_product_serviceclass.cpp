// The customer-product form's save: the requested holding, the drop-down
// codes and the product that a holding needs.
#include "records/uo_customer_product_serviceclass.h"

#include <string_view>
#include <utility>

#include "config/language.h"
#include "config/nv_inifile.h"
#include "engine/dropdown_codes.h"
#include "engine/nv_datastore.h"
#include "records/customer_details_script.h"
#include "records/record_guard.h"

namespace {

namespace dw = platform::dw;
using platform::Kind;
using platform::Value;

constexpr engine::dropdown_code kDropdowns[] = {{"products_description", "prod_no"},
                                                {"status_description", "status_no"}};

}  // namespace

std::optional<long> uo_customer_product_serviceclass::htmlcontextapplied(std::string& /*action*/,
                                                                         nv_datastore& ds) {
    // Codes in step with the choices posted: a form shown again after a
    // refused save shows and posts what was chosen.
    (void)engine::take_dropdown_codes(ds, kDropdowns);
    return 0;
}

std::optional<long> uo_customer_product_serviceclass::updatestart(nv_datastore& ds) {
    if (std::string why =
            record_guard::problem(ds, {{"cust_no", "alCustNo", true}, {"prod_no", "alProdNo"}});
        !why.empty())
        return record_guard::refuse(ds, why);
    // The browser posts what a drop-down shows (its code as text); the code
    // column beside it is the one stored.
    if (!engine::take_dropdown_codes(ds, kDropdowns))
        return record_guard::refuse(ds, "The customer product form could not be filled in.");
    for (long row = 1; row <= ds.row_count(); ++row) {
        const dw::RowStatus status =
            ds.get_item_status(row, 0, dw::Buffer::Primary).value_or(dw::RowStatus::NotModified);
        if (status != dw::RowStatus::NewModified && status != dw::RowStatus::DataModified) continue;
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
