// nv_list_customer_contacts: the named contacts of one customer
// (qvListCustomerContacts.asp), by name, 20 to a page, each name opening its
// contact page, with "Add Contact" for technicians who may add contacts; the
// "Customer Contacts" tab of the customer tab strip. It changes no data. One
// onetripex call answers the page, "SessionEnded" or the insufficient-rights
// page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/customer_tabs.h"
#include "records/records_page.h"

class nv_list_customer_contacts : public records_page {
public:
    // Not on the automation interface.
    int32_t il_cust_no = 0;
    int32_t il_user_id = 0;
    int16_t ii_user_type = 0;
    int16_t ii_current_tab = 3;

    // as_argstring: "cust_no\nconn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    int16_t of_translate() override;
    std::string of_getbuttonclickedjavascript();
    // Each name opens qvMntCustomercontact.asp with cust_no and
    // contact_name; "Add Contact" carries the customer's number.
    std::string of_setcolumnlinks();
    std::string of_getclickedjavascript();
    std::string of_getjavascript();
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    std::string of_gettitle();
    // Hides "Add Contact" without ADDCONTACT: "" or the Modify's error.
    std::string of_generate_menuitems(int32_t al_user_id);

private:
    customer_tabs::request tab_request();
    std::optional<std::optional<std::string>> custom_tab_;
};
