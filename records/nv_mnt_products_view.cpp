// What the product details page shows around its form: labels, the
// reference label, the title, the tab strip, the delete prompt and the
// script's checks.
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "records/nv_mnt_products.h"
#include "records/record_buttons.h"

namespace {

// The description input's name: the submit check's failure and the script's first focus both point
// here, so a missing description puts the cursor where the page starts.
constexpr const char* kFocus = "description_0";

}  // namespace

int16_t nv_mnt_products::of_translate() {
    // Each entry names the label object, its language.ini section and key, the English fallback
    // and the suffix; "new_t" has neither fallback nor suffix.
    static constexpr record_label labels[] = {
        {"prod_no_t", "product details tab", "key", "Product Number", ":"},
        {"product_description_t", "product details tab", "description", "Description", ":"},
        {"status_no_t", "product details tab", "status", "Status", ":"},
        {"out_of_use_t", "general items", "outofuse", "Out Of Use", ":"},
        {"new_t", "toolbar buttons", "new", "", ""},
    };
    of_relabel(labels);
    // The site's own label is a database text: escaped for the page.
    const std::string reference = of_get_product_ref_label();
    // Only a reference label with non-blank text replaces reference_t; a blank label, or "" when
    // SYSPARAMS has other than one row, keeps the form's own.
    if (!platform::text::trim(reference).empty()) of_relabel("reference_t", platform::dw::html_escape(reference) + ":");
    return 1;
}

std::string nv_mnt_products::of_get_product_ref_label() {
    return of_onerowtext("d_get_product_ref_label", "prod_ref_label");
}

std::string nv_mnt_products::of_getproductdescription(int32_t al_product_no) {
    return of_productdescription(al_product_no);
}

std::string nv_mnt_products::of_gettitle() {
    // A new product has no number, so its title gets no description.
    return of_recordtitle("product details tab", "Product Details",
                          il_prod_no ? of_getproductdescription(*il_prod_no) : std::string());
}

record_tabs::strip nv_mnt_products::of_tabstrip() {
    // The read-only form passes false as editable, so the other tabs get plain links with no
    // unsaved-changes guard.
    return product_tabs::draw(of_producttabs(product_tabs::page::details, !ib_displayonly, il_prod_no, il_logged_by));
}

std::string nv_mnt_products::of_generate_buttons() {
    // Delete needs the form to hold exactly one row; the prompt names the upper-cased description,
    // e.g. "Delete 'WIDGET' from your list of products?", with '' for a null one.
    return of_buttons(true, rowcount() == 1,
                      record_buttons::delete_prompt(
                          of_text("product details tab", "deletedialog", "Delete '%s' from your list of products?"),
                          platform::text::upper(getitemstring(getrow(), "description").value_or(""))));
}

std::vector<record_script::check> nv_mnt_products::of_submitchecks() {
    const std::string label = of_text("product details tab", "description", "Description");
    return {{"description", kFocus, record_script::must_have_value(is_ini, label)}};
}

record_script::form_data nv_mnt_products::of_formscript() {
    record_script::form_data data;
    // Pairs the status description drop-down with its status_no code for the ItemChanged script.
    data.codes = {{"status_description", "status_no"}};
    data.focus = kFocus;
    return data;
}
