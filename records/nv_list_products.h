// nv_list_products: the product list (qvListProducts.asp): every product by
// description, 20 to a page, each description linking to its details page,
// with a "New" link for technicians who may add products. Every logged-on
// user may list products, customers included; the list changes no data.
// One onetripex call answers the page, "SessionEnded" or an error text
// alone.
#pragma once

#include <cstdint>
#include <string>

#include "records/records_page.h"

class nv_list_products : public records_page {
public:
    int16_t ii_user_type = 0;
    // is_rights: records_page

    // as_argstring: "conn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the headings and the page counter. Always 1.
    int16_t of_translate() override;
    // of_get_technician_access_index: records_page.
    // The paging script of a list with Prior and Next buttons of its own
    // (this list has none, so the page does not emit it).
    std::string of_getbuttonclickedjavascript();
    // Each description links to qvMntProduct.asp?prod_no=: "" or the error.
    std::string of_setcolumnlinks();
    // of_check_rights: records_page.
    // The dwClient_Clicked script: "New" opens qvAddProduct.asp.
    std::string of_getclickedjavascript();
    // Hides "New" without ADDPRODUCT: "" or the Modify's error.
    std::string of_generate_menuitems(int32_t al_user_id);
    // [toolbar buttons] products.
    std::string of_gettitle();
};
