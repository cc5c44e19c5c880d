// The product forms' saves: the details form as the customer's, with the
// product's key counter, key and name; the notes form's check.
#include "records/uo_product_serviceclass.h"

#include "engine/dropdown_codes.h"
#include "records/record_save.h"

namespace {

constexpr engine::dropdown_code kDropdowns[] = {{"status_description", "status_no"}};

}  // namespace

std::optional<long> uo_product_serviceclass::htmlcontextapplied(std::string& /*action*/, nv_datastore& ds) {
    // Codes in step with the choices posted: a form shown again after a
    // refused save shows and posts what was chosen.
    (void)engine::take_dropdown_codes(ds, kDropdowns);
    return 0;
}

std::optional<long> uo_product_serviceclass::updatestart(nv_datastore& ds) {
    record_save::details_form form;
    form.keys = {{"prod_no", "alProdNo"}};
    form.dropdowns = {std::begin(kDropdowns), std::end(kDropdowns)};
    form.name_column = "description";
    form.name_section = "product details tab";
    form.name_key = "description";
    form.name_label = "Description";
    form.counter_table = "products";
    form.counter_column = "product_no";
    form.key_column = "prod_no";
    form.noun = "product";
    return record_save::details_updatestart(ds, form);
}

std::optional<long> uo_product_notes_serviceclass::updatestart(nv_datastore& ds) {
    return record_save::notes_updatestart(ds, {"prod_no", "alProdNo", true}, "product");
}

HD_REGISTER_SERVICECLASS(uo_product_serviceclass);
HD_REGISTER_SERVICECLASS(uo_product_notes_serviceclass);
