// The further-call and activity pages of the page table
// (bench/page_statements.h).
#include <vector>

#include "bench/page_steps.h"

namespace hdbench {

namespace {

using platform::Value;

// What the further-call and activity pages run first: the check-in, the
// user type and the call's facts.
Steps call_head(const Ids& ids) {
    // Returned by value, so each page takes its own copy and extends it.
    Steps s;
    s.tech_checkin(ids).user_type(ids.tech_user);
    // The call's facts are read for entry_call, which is the call that has a further call.
    return s.sql(
        "SELECT LOGGED_CALLS.CALL_CLOSED, LOGGED_CALLS.PUBLISH_TO_WEB, LOGGED_CALLS.DATE_LOGGED FROM LOGGED_CALLS "
        "WHERE LOGGED_CALLS.CALL_NO = :call_no",
        {{"call_no", num(ids.entry_call)}});
}

// ... and last: the call's custom-field tab and the web title.
Steps& call_tail(Steps& s) { return s.def("d_mnt_web_custom_fields", {Value("L"), num(-1)}).title(); }

}  // namespace

void add_further_call_pages(std::vector<PageCase>& c) {
    c.push_back({"further-call", Who::technician, "GET",
                 "qvEditAdditionalCall.asp?call_no={entry_call}&additional_call_no={entry}", "", "dwClient_OnSubmit",
                 [](const Ids& ids) {
                     // After the head, the further call is looked up by its own number (entry) to
                     // find its call.
                     Steps s = call_head(ids);
                     s.sql("SELECT ADDITIONAL_CALLS.CALL_NO FROM ADDITIONAL_CALLS WHERE "
                           "ADDITIONAL_CALLS.ADDITIONAL_CALL_NO = :additional_call_no",
                           {{"additional_call_no", num(ids.entry)}});
                     // Here the rights follow the call facts, unlike the call forms, where they
                     // come right after the check-in.
                     s.rights(ids.tech_user).def("dddw_users_with_null", {Value("(Not Assigned)")});
                     // The further call's definition is read with entry and 0.
                     s.def("d_mnt_webadditional_call_tech", {num(ids.entry), num(0)});
                     return call_tail(s).done();
                 }});
    c.push_back({"activity", Who::technician, "GET", "qvCallActivity.asp?activity_id=0&call_no={entry_call}", "",
                 "dwClient_OnSubmit", [](const Ids& ids) {
                     Steps s = call_head(ids);
                     // Both parameters are 0, matching activity_id=0 in the address.
                     s.def("d_mnt_call_activity", {num(0), num(0)});
                     s.sql("SELECT SYSPARAMS.SYSTEM_DATEFORMAT, SYSPARAMS.SYSTEM_DURATIONFORMAT FROM SYSPARAMS");
                     // The logged-on technician's name and full name are read by user id.
                     s.sql("SELECT USERS.USER_NAME, USERS.USER_FULLNAME FROM USERS WHERE USERS.USER_ID = :il_user_id",
                           {{"il_user_id", num(ids.tech_user)}});
                     return call_tail(s).done();
                 }});
}

// The home pages read their call counts from the kept per-customer counts.
void add_home_pages(std::vector<PageCase>& c) {
    c.push_back({"home-tech", Who::technician, "GET", "qvUserInfoPage.asp", "", "user_info_page_data",
                 [](const Ids& ids) {
                     Steps s;
                     s.tech_checkin(ids).user_type(ids.tech_user);
                     s.def("d_userinfo_page", {num(ids.tech_user)});
                     // On the technician's home page, the rights come after the title.
                     return s.title().rights(ids.tech_user).done();
                 }});
    c.push_back({"home-cust", Who::customer, "GET", "qvUserInfoPage.asp", "", "user_info_page_data",
                 [](const Ids& ids) {
                     Steps s;
                     s.cust_checkin(ids).user_type(ids.cust_user);
                     s.def("d_userinfo_page", {num(ids.cust_user)});
                     // The customer's home page has no rights step. Instead it reads the user's
                     // contracts as of ids.today.
                     s.def("d_list_customer_contracts", {num(ids.cust_user), Value(ids.today)});
                     return s.title().done();
                 }});
}

}  // namespace hdbench
