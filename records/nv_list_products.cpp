// The product list: what it is, its labels, links and title.
#include "records/nv_list_products.h"

#include "engine/page_class.h"
#include "platform/automation/library.h"

// One static instance is returned by reference, so every call and every page object shares the
// same traits; its fields are filled by position in list_traits' declared order.
const record_list_page::list_traits& nv_list_products::of_traits() const {
    static constexpr list_traits traits = {"d_list_products_web", 0, false, "t_newproduct", "ADDPRODUCT", true, false};
    return traits;
}

// Each entry gives a heading object, an ini section, a key and the English text used when the key
// has no translation.
int16_t nv_list_products::of_translate() {
    static constexpr record_label labels[] = {
        {"prod_no_t", "product details tab", "key", "Product Number"},
        {"product_description_t", "product details tab", "description", "Description"},
    };
    of_relabellist(labels);
    // The result of the relabelling is not checked, so callers always see 1.
    return 1;
}

std::string nv_list_products::of_setcolumnlinks() {
    // The link argument is evaluated per row, so a row with prod_no 42 links to
    // qvMntProduct.asp?prod_no=42; whatever setcolumnlink returns is passed on unchanged.
    return setcolumnlink("description", "qvMntProduct.asp", "prod_no='string(prod_no)'", "");
}

// The text is returned as read, without HTML escaping, and falls back to "Products".
std::string nv_list_products::of_gettitle() { return of_text("toolbar buttons", "products", "Products"); }

using nv_list_products_class = page_class<nv_list_products>;

// Exposes the class to the automation layer under "nv_list_products"; the name lists give each
// method's arguments their names, and inherited methods are registered here as well.
HD_REGISTER_CLASS(
    nv_list_products_class("nv_list_products")
        .property("ii_user_type", &nv_list_products::ii_user_type)
        .property("is_rights", &nv_list_products::is_rights)
        .method("onetripex", &nv_list_products::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_list_products::of_translate)
        .method("of_get_technician_access_index", &nv_list_products::of_get_technician_access_index, {"as_access"})
        .method("of_getbuttonclickedjavascript", &nv_list_products::of_getbuttonclickedjavascript)
        .method("of_setcolumnlinks", &nv_list_products::of_setcolumnlinks)
        .method("of_check_rights", &nv_list_products::of_check_rights, {"al_user_id", "as_access"})
        .method("of_getclickedjavascript", &nv_list_products::of_getclickedjavascript)
        .method("of_generate_menuitems", &nv_list_products::of_generate_menuitems, {"al_user_id"})
        .method("of_gettitle", &nv_list_products::of_gettitle)
        .build());
