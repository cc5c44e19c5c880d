// nv_list_customer_products: the products one customer holds
// (qvListCustomerProducts.asp), oldest first, 20 to a page; the "Customer
// Products" tab of the customer tab strip. Each description opens its
// holding's page with the customer, the product and the serial number, so
// that a product held under several serial numbers opens the line chosen;
// "Add Product" opens a new holding for technicians who may add one. It
// changes no data. One onetripex call answers the page, "SessionEnded" or
// the insufficient-rights page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/customer_tabs.h"
#include "records/records_page.h"

class nv_list_customer_products : public records_page {
public:
    // Not on the automation interface.
    int32_t il_cust_no = 0;
    int32_t il_user_id = 0;
    int16_t ii_user_type = 0;
    int16_t ii_current_tab = 2;

    // as_argstring: "cust_no\nconn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    int16_t of_translate() override;
    // of_get_technician_access_index: records_page.
    std::string of_getbuttonclickedjavascript();
    // Each description opens qvMntCustomerProduct.asp with cust_no, prod_no
    // and serial_no; "Add Product" carries the page's customer number.
    std::string of_setcolumnlinks();
    // of_check_rights, of_getcustomername: records_page.
    std::string of_getclickedjavascript();
    std::string of_getjavascript();
    // The list has no custom-field text: always "" (nothing to hide).
    std::string of_setcustomfields();
    // Hides "Add Product" without ADDCUSTPRODUCT: "" or the Modify's error.
    std::string of_generate_menuitems(int32_t al_user_id);
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // [customer products tab] tabname + " - " + the customer's name (HTML).
    std::string of_gettitle();

private:
    customer_tabs::request tab_request();
    std::string add_link() const;
    std::optional<std::optional<std::string>> custom_tab_;
};
