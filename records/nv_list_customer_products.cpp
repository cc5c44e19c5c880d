// The customer-product list: what it is, its labels, links, title and tabs.
#include "records/nv_list_customer_products.h"

#include "engine/page_class.h"
#include "platform/automation/library.h"

// This table is like the contacts list's, but its sixth field is true. It names
// d_list_customers_products_web, the "t_newproduct" object and the ADDCUSTPRODUCT right.
const record_list_page::list_traits& nv_list_customer_products::of_traits() const {
    static constexpr list_traits traits = {"d_list_customers_products_web", 1, true, "t_newproduct", "ADDCUSTPRODUCT",
                                           true, true};
    return traits;
}

// Unlike cust_no and prod_no, serial_no is passed without string(), as the column's own value.
std::string nv_list_customer_products::of_setcolumnlinks() {
    // The serial number tells apart the holdings of one product; the engine
    // URL-encodes it.
    std::string error =
        setcolumnlink("product_description", "qvMntCustomerProduct.asp",
                      "cust_no='string(cust_no)'|prod_no='string(prod_no)'|serial_no='serial_no'", "");
    // The link carries the requested customer, with or without rows.
    if (error.empty())
        error = modify("t_newproduct.html.linkargs=\"cust_no='string(" + std::to_string(il_cust_no) + ")'\"");
    return error;
}

// Always the empty string, whatever the list holds.
std::string nv_list_customer_products::of_setcustomfields() { return ""; }

int16_t nv_list_customer_products::of_translate() {
    // Relabels the headings and "Add Product" from [customer products tab], falling back to each
    // English default; always returns 1.
    static constexpr record_label labels[] = {
        {"product_no_t", "customer products tab", "description", "Description"},
        {"status_no_t", "customer products tab", "status", "Status"},
        {"serial_no_t", "customer products tab", "serialno", "Serial Number"},
        {"t_newproduct", "customer products tab", "addproduct", "Add Product"},
    };
    of_relabellist(labels);
    return 1;
}

std::string nv_list_customer_products::of_gettitle() {
    // The customer's name is looked up from il_cust_no on each call.
    return of_recordtitle("customer products tab", "Customer Products", of_getcustomername(il_cust_no));
}

record_tabs::strip nv_list_customer_products::of_tabstrip() {
    // This marks the products list, so the products tab is current with an empty attribute. Each
    // other tab links with this customer's number.
    return customer_tabs::draw(of_customertabs(customer_tabs::page::products_list, false, il_cust_no, il_user_id));
}

using nv_list_customer_products_class = page_class<nv_list_customer_products>;

// Registers the members that callers reach by name, including of_setcustomfields, which the
// contacts list does not expose.
HD_REGISTER_CLASS(
    nv_list_customer_products_class("nv_list_customer_products")
        .method("onetripex", &nv_list_customer_products::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_translate", &nv_list_customer_products::of_translate)
        .method("of_get_technician_access_index", &nv_list_customer_products::of_get_technician_access_index,
                {"as_access"})
        .method("of_getbuttonclickedjavascript", &nv_list_customer_products::of_getbuttonclickedjavascript)
        .method("of_setcolumnlinks", &nv_list_customer_products::of_setcolumnlinks)
        .method("of_check_rights", &nv_list_customer_products::of_check_rights, {"al_user_id", "as_access"})
        .method("of_getcustomername", &nv_list_customer_products::of_getcustomername, {"al_custno"})
        .method("of_getclickedjavascript", &nv_list_customer_products::of_getclickedjavascript)
        .method("of_getjavascript", &nv_list_customer_products::of_getjavascript)
        .method("of_setcustomfields", &nv_list_customer_products::of_setcustomfields)
        .method("of_generate_menuitems", &nv_list_customer_products::of_generate_menuitems, {"al_user_id"})
        .method("of_gettabs", &nv_list_customer_products::of_gettabs, {"as_tabs"})
        .method("of_gettabsjava", &nv_list_customer_products::of_gettabsjava, {"as_tabsjava"})
        .method("of_gettitle", &nv_list_customer_products::of_gettitle)
        .build());
