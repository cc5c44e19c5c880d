// The product details page's own steps of the request cycle: arguments,
// form choice, retrieval, the status drop-down and a new product's row.
#include "records/nv_mnt_products.h"

#include "engine/page_class.h"
#include "platform/automation/library.h"

const record_form_page::form_traits& nv_mnt_products::of_traits() const {
    // Built once, on the first call. Zero or one own argument is allowed: none for a new product,
    // prod_no for an existing one. The product rights, the service class and prod_no, keyed as
    // alProdNo, go with the editable form.
    static const form_traits traits = {.min_fields = 0,
                                       .max_fields = 1,
                                       .add = "ADDPRODUCT",
                                       .edit = "EDITPRODUCT",
                                       .del = "DELETEPRODUCT",
                                       .service_class = "uo_product_serviceclass",
                                       .editable = "d_mnt_product_detail_web",
                                       .keys = {{"prod_no", "alProdNo"}},
                                       .noun = "product",
                                       .title_section = "product details tab",
                                       .title_english = "Product Details"};
    return traits;
}

void nv_mnt_products::of_readfields(const std::vector<std::string>& as_own) {
    // With no own argument the product is new and the number is null, not 0. Only the first own
    // argument is read.
    ib_new_prod = as_own.empty();
    if (ib_new_prod) il_prod_no.reset();
    else il_prod_no = of_tolong(as_own[0]);
}

std::string nv_mnt_products::of_bindform(const std::string& as_objectname, const std::string& as_selflink,
                                         const std::string& as_selflinkargs) {
    return of_init_dw(as_objectname, as_selflink, as_selflinkargs);
}

std::string nv_mnt_products::of_init_dw(const std::string& as_objectname, const std::string& as_selflink,
                                        const std::string& as_selflinkargs) {
    // Without edit rights the display form binds, and the status list is not filled.
    ib_displayonly = !of_editable();
    if (ib_displayonly)
        return of_init("d_mnt_product_detail_web_display", as_objectname, "", as_selflink, as_selflinkargs);
    std::string error = of_init("d_mnt_product_detail_web", as_objectname, "", as_selflink, as_selflinkargs);
    // The status list is filled only after the editable form has bound. Unlike on the customer
    // page, no client columns are added.
    if (error.empty()) error = of_populatedddws();
    return error;
}

long nv_mnt_products::of_retrieverecord() {
    // A null number, for a new product, gives 0 rows without a query.
    const long rows = il_prod_no ? retrieveex(std::to_string(*il_prod_no)) : 0;
    // A form is for the record it was made for: a stored one by its number,
    // a new one by none, so that neither is saved as the other.
    if (rows >= 0) of_setformrecord("prod_no", rows > 0 ? platform::Value(*il_prod_no) : platform::Value());
    // A negative count is a failed retrieve and leaves the form unmarked. A number with no stored
    // row gives 0, and the form is marked with no number, so it saves as a new product.
    return rows;
}

bool nv_mnt_products::of_preparenewrow(int32_t al_row) {
    // The stamps come first, and && skips out_of_use when a stamp fails.
    return of_setdefaults(static_cast<int16_t>(al_row)) == 1 && setitemnumber(al_row, "out_of_use", 0) == 1;
}

bool nv_mnt_products::of_prepareshownrow(int32_t al_row) {
    // Only the editable form has the status drop-down. Its result is ignored, so the row is always
    // shown.
    if (!ib_displayonly) of_setdropdowns(static_cast<int16_t>(al_row));
    return true;
}

std::string nv_mnt_products::of_savelink() {
    // Example: prod_no 7 gives qvMntProduct.asp?prod_no=7. A null number gives qvAddProduct.asp.
    return il_prod_no ? "qvMntProduct.asp?prod_no=" + std::to_string(*il_prod_no) : "qvAddProduct.asp";
}

std::string nv_mnt_products::none_text() { return of_text("general items", "none", "(None)"); }

std::string nv_mnt_products::of_populatedddws() {
    // There is a single list, status, whose empty entry uses the general items text for none.
    const std::pair<std::string, std::string> lists[] = {{"status_description", none_text()}};
    return of_populatedropdowns(lists);
}

int16_t nv_mnt_products::of_setdropdowns(int16_t ai_row) {
    const std::optional<int32_t> value = of_itemlong(ai_row, "status_no");
    // A null status goes in as -1, the same value as the default. Any result other than 1 is
    // reported as -1.
    return of_setdropdown_value(ai_row, "status_description", "status_no", "description", value.value_or(-1), -1,
                                none_text()) == 1
               ? 1
               : -1;
}

int16_t nv_mnt_products::of_setdefaults(int16_t ai_row) {
    // Both stamps are always attempted. Example: a creator result of -1 with a modifier result of
    // 1 returns -1. When both fail, the modifier's result is returned.
    const int16_t created = setitemnumber(ai_row, "user_created", il_logged_by);
    const int16_t modified = setitemnumber(ai_row, "user_modified", il_logged_by);
    return modified != 1 ? modified : created;
}

using nv_mnt_products_class = page_class<nv_mnt_products>;

HD_REGISTER_CLASS(
    nv_mnt_products_class("nv_mnt_products")
        .property("il_logged_by", &nv_mnt_products::il_logged_by)
        .property("is_durationformat", &nv_mnt_products::is_durationformat)
        .property("ii_user_type", &nv_mnt_products::ii_user_type)
        .property("ii_current_tab", &nv_mnt_products::ii_current_tab)
        .property("is_ini", &nv_mnt_products::is_ini)
        .property_fn(
            "il_prod_no",
            [](nv_mnt_products& p) {
                // A null number reads as a null Variant, not as 0.
                return p.il_prod_no ? platform::automation::Variant(*p.il_prod_no)
                                    : platform::automation::Variant::null();
            },
            [](nv_mnt_products& p, platform::automation::Variant v) {
                const std::optional<double> n = v.number();
                // Example: 7.6 stores 7, since static_cast drops the fraction. A value with no
                // number, or one outside int32, makes the number null, and the page then acts as
                // for a new product.
                if (n && *n >= INT32_MIN && *n <= INT32_MAX) p.il_prod_no = static_cast<int32_t>(*n);
                else p.il_prod_no.reset();
            })
        .property("is_browsername", &nv_mnt_products::is_browsername)
        .property("ib_new_prod", &nv_mnt_products::ib_new_prod)
        .property("ib_displayonly", &nv_mnt_products::ib_displayonly)
        .property("is_rights", &nv_mnt_products::is_rights)
        .method("onetripex", &nv_mnt_products::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_mnt_products::of_translate)
        .method("of_get_technician_access_index", &nv_mnt_products::of_get_technician_access_index, {"as_access"})
        .method("of_setdefaults", &nv_mnt_products::of_setdefaults, {"ai_row"})
        .method("of_getjavascript", &nv_mnt_products::of_getjavascript)
        .method("of_getonsubmitjavascript", &nv_mnt_products::of_getonsubmitjavascript)
        .method("of_getitemchangedjavascript", &nv_mnt_products::of_getitemchangedjavascript, {"as_none"})
        .method("of_setdropdown_value", &nv_mnt_products::of_setdropdown_value,
                {"ai_row", "as_dropdown_field", "as_code", "as_description", "al_value", "al_default_value",
                 "as_none"})
        .method("of_populatedddws", &nv_mnt_products::of_populatedddws)
        .method("of_setdropdowns", &nv_mnt_products::of_setdropdowns, {"ai_row"})
        .method("of_getsetfocusjavascript", &nv_mnt_products::of_getsetfocusjavascript)
        .method("of_check_rights", &nv_mnt_products::of_check_rights, {"al_user_id", "as_access"})
        .method("of_geterrormessage", &nv_mnt_products::of_geterrormessage, {"sqldbcode"})
        .method("of_generate_buttons", &nv_mnt_products::of_generate_buttons)
        .method("of_init_dw", &nv_mnt_products::of_init_dw, {"as_objectname", "as_selflink", "as_selflinkargs"})
        .method("of_gettabs", &nv_mnt_products::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_mnt_products::of_gettabsjava, {"as_tabsjava"})
        .method("of_gettitle", &nv_mnt_products::of_gettitle)
        .method("of_get_product_ref_label", &nv_mnt_products::of_get_product_ref_label)
        .method("of_getproductdescription", &nv_mnt_products::of_getproductdescription, {"al_product_no"})
        .build());
