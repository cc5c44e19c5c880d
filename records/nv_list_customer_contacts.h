// nv_list_customer_contacts: the named contacts of one customer
// (qvListCustomerContacts.asp), a record list (record_list_page) under the
// customer tab strip ("Customer Contacts"): by name, each name opening its
// contact page, with "Add Contact" for technicians who may add contacts.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "records/record_list_page.h"

class nv_list_customer_contacts : public record_list_page {
public:
    nv_list_customer_contacts() { ii_current_tab = 3; }

    // onetripex (record_list_page), as_argstring: "cust_no\nconn\nuser".
    int16_t of_translate() override;
    // Each name opens qvMntCustomercontact.asp with cust_no and
    // contact_name; "Add Contact" carries the customer's number.
    std::string of_setcolumnlinks() override;
    // of_generate_menuitems (record_list_page): hides "Add Contact" without ADDCONTACT.
    // [customer contacts tab] tabname + " - " + the customer's name (HTML).
    std::string of_gettitle() override;

protected:
    const list_traits& of_traits() const override;
    // The contract's Clicked links: "Add Contact" and the customer's tabs.
    std::map<std::string, std::string> of_clickedlinks() override;
    record_tabs::strip of_tabstrip() override;
};
