// The custom-field pages of the page table (bench/page_statements.h): a
// call's fields edited and viewed by the technician, a customer's edited,
// and a call's viewed by the customer user.
#include <vector>

#include "bench/page_steps.h"

namespace hdbench {

namespace {

using platform::Value;

// Shared by the three call-field pages, each binding its own call number to :al_no.
const char* const kCallClosed =
    "SELECT LOGGED_CALLS.CALL_CLOSED FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_NO = :al_no";
const char* const kDateFormat = "SELECT SYSPARAMS.SYSTEM_DATEFORMAT FROM SYSPARAMS";

// The date field's display format: its expression asks for the format twice.
Steps& date_format(Steps& s) { return s.sql(kDateFormat).sql(kDateFormat); }

// The demo's call fields: a list field (2) and a date field.
Steps& call_form(Steps& s, const char* form, long call) {
    // "L" matches system_type=L in the call pages' addresses. The customer-fields page calls its
    // definition directly with "C" instead.
    return s.def(form, {Value("L"), num(call)});
}

}  // namespace

void add_custom_field_pages(std::vector<PageCase>& c) {
    c.push_back({"call-fields", Who::technician, "GET", "qvCustomFields.asp?system_type=L&system_no={tech_call}", "",
                 "custom_fields_data", [](const Ids& ids) {
                     Steps s;
                     s.tech_checkin(ids).user_type(ids.tech_user);
                     // On the edit page, the rights come right after the closed check. On the view
                     // page they come after the date format.
                     s.sql(kCallClosed, {{"al_no", num(ids.tech_call)}}).rights(ids.tech_user);
                     call_form(s, "d_mnt_web_custom_fields", ids.tech_call);
                     // The drop-down values are read for field 2 of system type "L".
                     s.def("dddw_system_fields_dropdown_values", {Value("L"), num(2)});
                     return date_format(s).title().done();
                 }});
    c.push_back({"call-fields-view", Who::technician, "GET",
                 "qvViewCustomFields.asp?system_type=L&system_no={tech_call}", "", "custom_fields_view_data",
                 [](const Ids& ids) {
                     Steps s;
                     // The view page reads the details form rather than the edit form, and it has
                     // no drop-down values step.
                     s.tech_checkin(ids).user_type(ids.tech_user).sql(kCallClosed, {{"al_no", num(ids.tech_call)}});
                     call_form(s, "d_mnt_web_custom_fields_details", ids.tech_call);
                     return date_format(s).rights(ids.tech_user).title().done();
                 }});
    c.push_back({"customer-fields", Who::technician, "GET", "qvCustomFields.asp?system_type=C&system_no={cust_no}", "",
                 "custom_fields_data", [](const Ids& ids) {
                     Steps s;
                     s.tech_checkin(ids).user_type(ids.tech_user);
                     // The customer's existence is read first. Its name is read again after the
                     // custom fields.
                     s.sql("SELECT CUSTOMERS.CUST_NO FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_no",
                           {{"al_no", num(ids.cust_no)}});
                     s.rights(ids.tech_user).def("d_mnt_web_custom_fields", {Value("C"), num(ids.cust_no)});
                     s.sql("SELECT CUSTOMERS.CUST_NAME FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_no",
                           {{"al_no", num(ids.cust_no)}});
                     return s.title().done();
                 }});
    c.push_back({"call-fields-cust", Who::customer, "GET",
                 "qvViewCustomFields.asp?system_type=L&system_no={cust_call}", "", "custom_fields_view_data",
                 [](const Ids& ids) {
                     Steps s;
                     // The customer user's view checks in with the customer session and has no
                     // rights step.
                     s.cust_checkin(ids).user_type(ids.cust_user).sql(kCallClosed, {{"al_no", num(ids.cust_call)}});
                     // The header is read with the call number, the customer user, two empty texts
                     // and 0, as the page runs it.
                     s.def("d_view_weblogged_call_header_info",
                           {num(ids.cust_call), num(ids.cust_user), Value(""), Value(""), num(0)});
                     call_form(s, "d_mnt_web_custom_fields_details", ids.cust_call);
                     return date_format(s).title().done();
                 }});
}

}  // namespace hdbench
