// nv_list_products: the product list (qvListProducts.asp), a record list
// (record_list_page): every product by description, each linking to its
// details page, with a "New" link for technicians who may add products.
// Every logged-on user may list products, customers included.
#pragma once

#include <cstdint>
#include <string>

#include "records/record_list_page.h"

class nv_list_products : public record_list_page {
public:
    // ii_user_type, is_rights: records_page

    // onetripex (record_list_page), as_argstring: "conn\nuser".
    // Relabels the headings and the page counter. Always 1.
    int16_t of_translate() override;
    // of_getbuttonclickedjavascript, of_getclickedjavascript,
    // of_generate_menuitems: record_list_page (this list has no Prior and
    // Next buttons of its own, so the page does not emit the first).
    // Each description links to qvMntProduct.asp?prod_no=: "" or the error.
    std::string of_setcolumnlinks() override;
    // [toolbar buttons] products.
    std::string of_gettitle() override;

protected:
    const list_traits& of_traits() const override;
    std::string of_newaddress() override { return "qvAddProduct.asp"; }
};
