// The customer pages of the page table (bench/page_statements.h), for a
// technician on the customer user's customer and one of its contacts.
#include <vector>

#include "bench/page_steps.h"

namespace hdbench {

namespace {

using platform::Value;

// The check-in, the user type and the rights string: every customer page.
Steps start(const Ids& ids) {
    Steps s;
    s.tech_checkin(ids).user_type(ids.tech_user).rights(ids.tech_user);
    return s;
}

// The tab strip's custom-field test, the title's customer name and the
// chrome's title.
Steps& end(Steps& s, const Ids& ids, bool customer_name) {
    s.def("d_mnt_web_custom_fields", {Value("C"), num(-1)});
    if (customer_name)
        s.sql("SELECT CUSTOMERS.CUST_NAME FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_custno",
              {{"al_custno", num(ids.cust_no)}});
    return s.title();
}

}  // namespace

void add_customer_pages(std::vector<PageCase>& c) {
    c.push_back({"customers", Who::technician, "GET", "qvListCustomers.asp", "", "qvMntCustomers.asp",
                 [](const Ids& ids) { return start(ids).def("d_list_customers_web").title().done(); }});
    c.push_back({"customer", Who::technician, "GET", "qvMntCustomers.asp?cust_no={cust_no}", "", "cust_name",
                 [](const Ids& ids) {
                     Steps s = start(ids);
                     s.def("dddw_customer_status", {kNone}).def("dddw_customer_group", {kNone});
                     s.def("dddw_users_with_null", {Value("(Not Assigned)")});
                     s.def("d_mnt_customer_detail_web", {num(ids.cust_no)}).def("d_get_cust_ref_label");
                     s.def("d_mnt_customer_mandatory_fields");
                     return end(s, ids, true).done();
                 }});
    c.push_back({"contacts", Who::technician, "GET", "qvListCustomerContacts.asp?cust_no={cust_no}", "",
                 "contact_name", [](const Ids& ids) {
                     // The list comes before the rights that its links need.
                     Steps s;
                     s.tech_checkin(ids).user_type(ids.tech_user);
                     s.def("d_list_customer_contacts_web", {num(ids.cust_no)}).rights(ids.tech_user);
                     return end(s, ids, true).done();
                 }});
    c.push_back({"contact", Who::technician, "GET", "qvMntCustomerContacts.asp?cust_no={cust_no}&contact_name={contact}",
                 "", "contact_name", [](const Ids& ids) {
                     Steps s = start(ids);
                     s.def("d_mnt_customer_contacts_web", {num(ids.cust_no), Value(ids.contact)});
                     s.def("d_mnt_customer_mandatory_fields");
                     return end(s, ids, false).done();
                 }});
    c.push_back({"customer-notes", Who::technician, "GET", "qvMntCustomerNotes.asp?cust_no={cust_no}", "", "notes",
                 [](const Ids& ids) {
                     Steps s = start(ids);
                     s.def("d_mnt_customer_notes", {num(ids.cust_no)});
                     return end(s, ids, true).done();
                 }});
}

}  // namespace hdbench
