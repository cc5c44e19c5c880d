// nv_list_customers: the customer list (qvListCustomers.asp): every
// customer by name, 20 to a page, each name linking to its details page,
// with a "New" link for technicians who may add customers. It changes no
// data. One onetripex call answers the page, "SessionEnded", the
// insufficient-rights page or an error text alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "records/records_page.h"

class nv_list_customers : public records_page {
public:
    int16_t ii_user_type = 0;
    // is_rights: records_page

    // as_argstring: "conn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the headings, "New" and the page counter. Always 1.
    int16_t of_translate() override;
    // The paging script of a list with Prior and Next buttons of its own
    // (this list has none, so the page does not emit it).
    std::string of_getbuttonclickedjavascript();
    // Each name links to qvMntCustomers.asp?cust_no=: "" or the error.
    std::string of_setcolumnlinks();
    // The dwClient_Clicked script: "New" opens qvAddCustomer.asp.
    std::string of_getclickedjavascript();
    // Hides "New" without ADDCUSTOMER: "" or the Modify's error.
    std::string of_generate_menuitems(int32_t al_user_id);
    // [toolbar buttons] customers.
    std::string of_gettitle();
};

namespace record_lists {

// The page counter's expression: "Page 2 / 5" with [common report items] page.
std::string page_counter(const std::string& as_page_text);
// The "New" link's script file of the lists and the paging script file of
// the lists with buttons of their own (compiled in).
std::string_view list_new_js();
// The "New" link's script with its data: the object as_object opens as_page.
std::string new_link_script(const std::string& as_object, const std::string& as_page);
std::string_view list_buttons_js();
// What the lists' contract members return: dwClient_Clicked as a call of
// list_new.js's opener with the links {object: address} as a literal
// (escaped for a script element), and dwClient_ButtonClicked as a call of
// list_buttons.js's pager. Each ends with a line feed.
std::string clicked_call(const std::map<std::string, std::string>& as_links);
std::string buttonclicked_call();

}  // namespace record_lists
