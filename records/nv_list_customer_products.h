// nv_list_customer_products: the products one customer holds
// (qvListCustomerProducts.asp), a record list (record_list_page) under the
// customer tab strip ("Customer Products"), oldest first. Each description
// opens its holding's page with the customer, the product and the serial
// number, so that a product held under several serial numbers opens the
// line chosen; "Add Product" opens a new holding for technicians who may
// add one.
#pragma once

#include <cstdint>
#include <string>

#include "records/record_list_page.h"

class nv_list_customer_products : public record_list_page {
public:
    nv_list_customer_products() { ii_current_tab = 2; }

    // onetripex (record_list_page), as_argstring: "cust_no\nconn\nuser".
    int16_t of_translate() override;
    // Each description opens qvMntCustomerProduct.asp with cust_no, prod_no
    // and serial_no; "Add Product" carries the page's customer number.
    std::string of_setcolumnlinks() override;
    // The list has no custom-field text: always "" (nothing to hide).
    std::string of_setcustomfields();
    // of_generate_menuitems (record_list_page): hides "Add Product" without ADDCUSTPRODUCT.
    // [customer products tab] tabname + " - " + the customer's name (HTML).
    std::string of_gettitle() override;

protected:
    const list_traits& of_traits() const override;
    std::string of_newaddress() override { return "qvAddCustomerProduct.asp?cust_no=" + std::to_string(il_cust_no); }
    record_tabs::strip of_tabstrip() override;
};
