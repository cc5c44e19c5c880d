// The table of pages and their statements (bench/page_statements.h). The
// statements were taken from an ODBC driver-manager trace of one request of
// each page (bench/page_bench.sh with HD_BENCH_TRACE=1 prints it again);
// definitions are named, so a changed definition changes the case too.
#include "bench/page_statements.h"

#include <cctype>
#include <string_view>

#include "bench/page_steps.h"
#include "platform/canonical_name.h"

namespace hdbench {

namespace {

using platform::Value;

// The technician call form: check-in, rights, the ten drop-down lists, then
// (editing) the form itself. The serial numbers and contracts are those of
// the call's customer (and product): none for a new call (-1).
Steps& technician_call_start(Steps& s, const Ids& ids, long customer, long product) {
    // The check-in, user type and rights come first, in that order. Every technician call form
    // shares them, so a change here changes the new-call, edit-call and call-not-found cases
    // together.
    s.checkin(ids.tech_user, ids.tech_conn, ids.tech_session).user_type(ids.tech_user).rights(ids.tech_user);
    // Five of the lists take only kNone as their parameter. The loop adds them in the order of
    // this initializer list.
    for (const char* list :
         {"dddw_call_types", "dddw_call_categories", "dddw_sub_categories", "dddw_all_products", "dddw_call_status"})
        s.def(list, {kNone});
    s.def("dddw_users_with_null", {Value("(Not Assigned)")});
    // The serial-number list is keyed by customer and then product. A new call passes -1 for both,
    // as new-call-tech does.
    s.def("dddw_call_serial_nos", {num(customer), num(product), kNone});
    s.def("dddw_call_priority", {kNone}).def("dddw_customer", {Value("(Please Select)")});
    // Returns the same Steps so that callers can chain the next statement directly, as
    // edit-call-tech does with the call's own definition.
    return s.def("dddw_call_contracts", {num(customer), kNone});
}

// One customer's lists of the technician's call script, as the page and the
// host's answer for another customer read them.
Steps& customer_lists(Steps& s, const Ids& ids, long customer) {
    // The date is built once from ids.today and bound to both the current-contracts and the
    // warning definitions, so the two use the same day.
    const Value today(ids.today);
    return s.def("d_get_customer_serials", {num(customer)})
        .def("d_get_customer_current_contracts", {num(customer), today})
        .def("d_get_customer_contract_products", {num(customer)})
        .def("d_get_customer_warning", {num(customer), today});
}

// Closes the two technician call forms: the mandatory fields, the custom fields for system type
// "L" with -1, and then the title.
Steps& technician_call_end(Steps& s) {
    return s.def("d_mnt_mandatory_fields").def("d_mnt_web_custom_fields", {Value("L"), num(-1)}).title();
}

// Used verbatim by both new-call pages, technician and customer, after their respective start
// steps.
const char* const kWebDefaults =
    "SELECT WEB_DEFAULTS.CALL_TYPE , WEB_DEFAULTS.ASSIGNED_TO , WEB_DEFAULTS.CALL_CATEGORY , "
    "WEB_DEFAULTS.CALL_STATUS , SYSPARAMS.SYSTEM_DATEFORMAT , SYSPARAMS.SYSTEM_DURATIONFORMAT , "
    "SYSPARAMS.RECORD_CALL_ACTIVITY FROM WEB_DEFAULTS , SYSPARAMS WHERE ( WEB_DEFAULTS.SYSTEM_NO =0 ) "
    "AND ( WEB_DEFAULTS.SYSTEM_TYPE ='L' ) ";

// The customer call form: check-in, the customer, the lists it shows (the
// demo's customer view hides the technician), the view.
Steps& customer_call_start(Steps& s, const Ids& ids) {
    // Unlike the technician start, there is no rights step here.
    s.checkin(ids.cust_user, ids.cust_conn, ids.cust_session).user_type(ids.cust_user);
    // The customer user's firm is looked up by user id through the named parameter al_user_id.
    s.sql("SELECT USERS.CUST_NO FROM USERS WHERE USERS.USER_ID = :al_user_id", {{"al_user_id", num(ids.cust_user)}});
    s.def("dddw_call_types", {kNone}).def("dddw_call_categories", {kNone});
    s.def("dddw_customer_products", {num(ids.cust_no), kNone}).def("dddw_call_status", {kNone});
    // Ends the customer start, so each customer call case continues after the view's visible-field
    // query.
    return s.sql("SELECT WEB_VIEWS.VISIBLE_FIELDS FROM WEB_VIEWS WHERE WEB_VIEWS.USER_TYPE =2");
}

// Each entry gives the name, who, method, address, body, expect and statements builder in that
// order; captured_only keeps its default false. The vector's order is the table's order.
std::vector<PageCase> build() {
    std::vector<PageCase> c;
    // Nobody is logged on, so there is no check-in: only the title, and the answer must hold the
    // user-name field.
    c.push_back({"logon-page", Who::nobody, "GET", "qvLogon.asp", "", "sle_username",
                 [](const Ids&) { return Steps().title().done(); }});
    // The logon writes a session row; the bare run deletes it again (one
    // statement more than the page) so that it can repeat.
    c.push_back({"logon", Who::nobody, "POST", "qvValidateLogon.asp",
                 "hd_csrf={csrf}&sle_username=TECH&sle_password={password}", "", [](const Ids& ids) {
                     // The connection id that this case's SYS_CONNECTIONS row uses in the INSERT,
                     // its check-in and the DELETE.
                     constexpr long kBareConnection = 2000000000;
                     const Value name(kTechnicianName);
                     // The user lookups below are keyed by the canonical-name key of the logon
                     // name, not by the name itself.
                     const Value key(platform::text::canonical_name_key(kTechnicianName));
                     Steps s;
                     s.sql("SELECT USER_ID FROM USERS WHERE USER_NAME_KEY IS NULL");
                     s.def("d_get_webuser_info_by_name", {key}).def("d_get_webuser_info", {key, num(ids.tech_user)});
                     // The login date is written between BEGIN and COMMIT. platform::now_local()
                     // is read each time the statements are built, so each build binds its own
                     // time.
                     s.sql("BEGIN").sql("UPDATE USERS SET LOGIN_DATE = :login WHERE USER_ID = :id",
                                        {{"login", Value(platform::now_local())}, {"id", num(ids.tech_user)}});
                     s.sql("COMMIT").sql("EXECUTE SP_CHECKIN(0)").def("d_get_db_connections");
                     // Binds the user name, the user type 1 and web flag 1, a single-space
                     // computer name, two current times and a fixed session token.
                     s.sql(
                         "INSERT INTO SYS_CONNECTIONS ( CONNECTION_ID , USER_NAME , USER_TYPE , COMPUTER_NAME , "
                         "LOGIN_DATE , LAST_CHECKIN , WEB_CONNECTION , SESSION_TOKEN ) VALUES ( :id , :name , :type , "
                         ":computer , :login , :checkin , :web , :session )",
                         {{"id", num(kBareConnection)},
                          {"name", name},
                          {"type", num(1)},
                          {"computer", Value(" ")},
                          {"login", Value(platform::now_local())},
                          {"checkin", Value(platform::now_local())},
                          {"web", num(1)},
                          {"session", Value("0123456789abcdef0123456789abcdef")}});
                     // This check-in's number is spliced into the SQL text rather than bound, so
                     // the statement text carries kBareConnection itself.
                     s.sql("EXECUTE SP_CHECKIN(" + std::to_string(kBareConnection) + ")");
                     return s
                         .sql("DELETE FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id", {{"id", num(kBareConnection)}})
                         .done();
                 }});
    // Only the check-in and the title run; there is no user type or rights step.
    c.push_back({"about", Who::technician, "GET", "qvAbout.asp", "", "LayerMenu", [](const Ids& ids) {
                     Steps s;
                     s.checkin(ids.tech_user, ids.tech_conn, ids.tech_session);
                     return s.title().done();
                 }});
    c.push_back(
        {"new-call-tech", Who::technician, "GET", "qvLogACall.asp", "", "logged_calls_data", [](const Ids& ids) {
             Steps s;
             // Passing -1, -1 gives the list steps of a new call. The web defaults follow the
             // form's lists.
             technician_call_start(s, ids, -1, -1).sql(kWebDefaults);
             s.def("d_get_all_sub_categories");
             return technician_call_end(s).done();
         }});
    c.push_back({"edit-call-tech", Who::technician, "GET", "qvEditACall.asp?call_no={tech_call}", "",
                 "logged_calls_data", [](const Ids& ids) {
                     Steps s;
                     // Editing uses the call's own customer and product for the serial-number and
                     // contract lists. The call's definition is then read with the call number and
                     // 0.
                     technician_call_start(s, ids, ids.tech_call_cust, ids.tech_call_product)
                         .def("d_mnt_weblogged_call_tech", {num(ids.tech_call), num(0)});
                     // s.def returns the Steps, so the sub-categories definition runs before the
                     // customer lists of the call's customer.
                     customer_lists(s.def("d_get_all_sub_categories"), ids, ids.tech_call_cust);
                     // Reads the earliest and latest logged date of the call's further calls.
                     s.sql(
                         "SELECT MIN(ADDITIONAL_CALLS.DATE_LOGGED), MAX(ADDITIONAL_CALLS.DATE_LOGGED) FROM "
                         "ADDITIONAL_CALLS WHERE ADDITIONAL_CALLS.CALL_NO = :call_no",
                         {{"call_no", num(ids.tech_call)}});
                     return technician_call_end(s).done();
                 }});
    c.push_back({"new-call-cust", Who::customer, "GET", "qvLogACall.asp", "", "logged_calls_data", [](const Ids& ids) {
                     Steps s;
                     // Unlike the technician new call, the customer form reads the contact name
                     // and sub-categories, then the title, with no end step.
                     customer_call_start(s, ids).sql(kWebDefaults);
                     s.sql("SELECT USERS.CONTACT_NAME FROM USERS WHERE USERS.USER_ID = :il_logged_by",
                           {{"il_logged_by", num(ids.cust_user)}});
                     return s.def("d_get_all_sub_categories").title().done();
                 }});
    c.push_back({"edit-call-cust", Who::customer, "GET", "qvEditACall.asp?call_no={cust_call}", "", "logged_calls_data",
                 [](const Ids& ids) {
                     Steps s;
                     // The customer's call definition takes only the call number, unlike the
                     // technician's, which also passes 0.
                     customer_call_start(s, ids).def("d_mnt_weblogged_call", {num(ids.cust_call)});
                     return s.def("d_get_all_sub_categories").title().done();
                 }});
    c.push_back(
        {"call-router", Who::technician, "GET", "qvCheckCall.asp?call_no={tech_call}", "", "", [](const Ids& ids) {
             // The router only checks in, reads the user type and reads whether the call is
             // closed; it has no title and no rights step.
             return Steps()
                 .checkin(ids.tech_user, ids.tech_conn, ids.tech_session)
                 .user_type(ids.tech_user)
                 .sql("SELECT LOGGED_CALLS.CALL_CLOSED FROM LOGGED_CALLS WHERE LOGGED_CALLS.CALL_NO = :call_no",
                      {{"call_no", num(ids.tech_call)}})
                 .done();
         }});
    // The router sends a technician to the edit page, which finds no call.
    c.push_back({"call-not-found", Who::technician, "GET", "qvEditACall.asp?call_no={missing_call}", "",
                 "cannot be displayed", [](const Ids& ids) {
                     Steps s;
                     // The form's lists still run with -1, -1. The call's definition is then asked
                     // for a number that does not exist, and the page ends with the title.
                     technician_call_start(s, ids, -1, -1)
                         .def("d_mnt_weblogged_call_tech", {num(ids.missing_call), num(0)});
                     return s.title().done();
                 }});
    // The lists of a customer picked on the new-call form: the customer
    // user's firm, as a technician asks for them.
    c.push_back({"call-customer-lists", Who::technician, "GET", "qvCallCustomerLists.asp?cust_no={cust_no}", "",
                 "\"contracts\"", [](const Ids& ids) {
                     Steps s;
                     s.checkin(ids.tech_user, ids.tech_conn, ids.tech_session)
                         .user_type(ids.tech_user)
                         .rights(ids.tech_user);
                     // Counts the customer only while OUT_OF_USE is 0, before the lists are read
                     // for it.
                     s.sql("SELECT COUNT(1) FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_cust_no AND "
                           "CUSTOMERS.OUT_OF_USE = 0",
                           {{"al_cust_no", num(ids.cust_no)}});
                     return customer_lists(s, ids, ids.cust_no).done();
                 }});
    // The pages from the other files are appended after these, in this order.
    add_further_call_pages(c);
    add_home_pages(c);
    add_customer_pages(c);
    add_frame_pages(c);
    add_product_pages(c);
    add_custom_field_pages(c);
    add_customer_product_pages(c);
    add_list_pages(c);
    return c;
}

}  // namespace

const std::vector<PageCase>& page_cases() {
    // A function-local static: build() runs once on the first call. The reference stays valid for
    // the rest of the program.
    static const std::vector<PageCase> cases = build();
    return cases;
}

std::string page_address(const PageCase& c, const Ids& ids) {
    // Percent-encodes every byte except letters, digits and - . _ ~. Each byte is read as unsigned
    // so that std::isalnum and the shifts never see a negative value. For example, a space (0x20)
    // becomes %20 and "/" (0x2F) becomes %2F.
    auto encode = [](const std::string& text) {
        std::string out;
        for (const unsigned char ch : text) {
            static const char hex[] = "0123456789ABCDEF";
            if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
                out += static_cast<char>(ch);
            } else {
                out += '%';
                out += hex[ch >> 4];
                out += hex[ch & 15];
            }
        }
        return out;
    };
    // Only the contact and the serial number are encoded. The other keys are numbers from
    // std::to_string, whose digits and "-" are never encoded.
    const std::pair<const char*, std::string> keys[] = {
        {"{tech_call}", std::to_string(ids.tech_call)},   {"{cust_call}", std::to_string(ids.cust_call)},
        {"{missing_call}", std::to_string(ids.missing_call)}, {"{cust_no}", std::to_string(ids.cust_no)},
        {"{entry_call}", std::to_string(ids.entry_call)}, {"{entry}", std::to_string(ids.entry)},
        {"{contact}", encode(ids.contact)},               {"{cust_product}", std::to_string(ids.cust_product)},
        {"{cust_serial}", encode(ids.cust_serial)}};
    std::string out = c.address;
    // Each occurrence of a key is replaced. The next search starts just after the inserted value,
    // so text inside a value is never searched again. For example, with tech_call 42,
    // "qvEditACall.asp?call_no={tech_call}" becomes "qvEditACall.asp?call_no=42".
    for (const auto& [key, value] : keys)
        for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
            out.replace(at, std::string_view(key).size(), value);
    return out;
}

}  // namespace hdbench
