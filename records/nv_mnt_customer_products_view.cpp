// What the customer-product page shows around its form: labels, the expiry
// date's mask, the title, the tab strip, the delete prompt and the script's
// checks.
#include "config/nv_string.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"
#include "records/nv_mnt_customer_products.h"
#include "records/record_buttons.h"

namespace {

// The drop-down columns and the code column each fills.
constexpr std::pair<const char*, const char*> kCodes[] = {
    {"products_description", "prod_no"},
    {"status_description", "status_no"},
};

}  // namespace

// Each entry gives the form's text object, the language.ini section and key, the English text and
// the suffix. new_t has neither English text nor suffix, and its key comes from the toolbar
// section rather than the tab's.
int16_t nv_mnt_customer_products::of_translate() {
    static constexpr record_label labels[] = {
        {"product_no_t", "customer products tab", "description", "Description", ":"},
        {"status_no_t", "customer products tab", "status", "Status", ":"},
        {"notes_t", "customer products tab", "notesbutton", "Notes", ":"},
        {"new_t", "toolbar buttons", "new", "", ""},
        {"serial_no_t", "customer products tab", "serialno", "Serial Number", ":"},
        {"expiry_date_t", "customer products tab", "warrantydate", "Warranty Expiry Date", ":"},
    };
    of_relabel(labels);
    return 1;
}

int16_t nv_mnt_customer_products::of_setdateformat(int16_t ai_row) {
    // A row with no date format reads as "", so the trim test fails and the form's own mask stays.
    const std::string format = getitemstring(ai_row, "system_dateformat").value_or("");
    // Example: a format of dd/mm/yyyy becomes the mask dd/mm/yyyy hh:mm, quoted for the modify
    // string. The result of modify is dropped, so a refused mask still returns 1.
    if (!platform::text::trim(format).empty())
        (void)modify("expiry_date.Editmask.mask = '" + platform::dw::modify_quoted(format + " hh:mm") + "'");
    return 1;
}

std::string nv_mnt_customer_products::of_getproductdescription(std::optional<int32_t> al_product_no) {
    // A null number, as on a new holding, gives "" with no lookup.
    return al_product_no ? of_productdescription(*al_product_no) : std::string();
}

std::string nv_mnt_customer_products::of_gettitle() {
    // On a new holding il_prod_no is null, so the title gets an empty description.
    return of_recordtitle("product details tab", "Product Details", of_getproductdescription(il_prod_no));
}

record_tabs::strip nv_mnt_customer_products::of_tabstrip() {
    // The product tab is drawn as the current one. The strip is editable only when the page is not
    // display-only.
    return customer_tabs::draw(
        of_customertabs(customer_tabs::page::product, !ib_display_only, il_cust_no, il_logged_by));
}

// ---- buttons -------------------------------------------------------------------------

std::string nv_mnt_customer_products::of_generate_buttons() {
    // The prompt names no product.
    return of_buttons(false, rowcount() >= 1,
                      nv_string::of_globalreplace(of_text("customer products tab", "deletedialog",
                                                          "Delete '%s' from your list of customer products?"),
                                                  "'%s' ", "", false));
}

// ---- the client script ---------------------------------------------------------------

std::vector<record_script::check> nv_mnt_customer_products::of_submitchecks() {
    // There is one check: prod_no must have a value on submit. It is tied to the first product
    // drop-down control, and its message uses the same text as the Description label.
    return {{"prod_no", "products_description_0",
             record_script::must_have_value(is_ini, of_text("customer products tab", "description", "Description"))}};
}

record_script::form_data nv_mnt_customer_products::of_formscript() {
    record_script::form_data data;
    // The order follows kCodes: the product drop-down with prod_no, then the status drop-down with
    // status_no.
    for (const auto& [dropdown, code] : kCodes) data.codes.emplace_back(dropdown, code);
    data.focus = "products_description_0";
    data.changes = of_text("web items", "changesdetected",
                           "Changes have been detected,if you continue you will lose these changes. Continue?");
    return data;
}
