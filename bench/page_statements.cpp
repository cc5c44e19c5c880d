// The table of pages and their statements (bench/page_statements.h). The
// statements were taken from an ODBC driver-manager trace of one request of
// each page (bench/page_bench.sh with HD_BENCH_TRACE=1 prints it again);
// definitions are named, so a changed definition changes the case too.
#include "bench/page_statements.h"

#include "platform/dw/definition/registry.h"

namespace hdbench {

namespace {

using platform::Value;

Value num(long n) { return Value(static_cast<double>(n)); }

// A definition's SELECT with its arguments in declared order; false when
// the definition is missing or takes other arguments.
bool definition(std::vector<Step>& steps, const char* name, std::vector<Value> values) {
    const platform::dw::Definition* def = platform::dw::find_definition(name);
    if (!def || def->select.empty() || def->arguments.size() != values.size()) return false;
    Step step{def->select, {}};
    for (size_t i = 0; i < values.size(); ++i) step.params.emplace_back(def->arguments[i].name, std::move(values[i]));
    steps.push_back(std::move(step));
    return true;
}

// Builds a case's statements; a missing definition empties the list, which
// the bench and the test report.
class Steps {
public:
    Steps& sql(std::string text, std::vector<platform::db::Param> params = {}) {
        steps_.push_back({std::move(text), std::move(params)});
        return *this;
    }
    Steps& def(const char* name, std::vector<Value> values = {}) {
        ok_ = definition(steps_, name, std::move(values)) && ok_;
        return *this;
    }
    // The check-in of a page request: the procedure for the session's row,
    // then the session row check (config/web_session.cpp).
    Steps& checkin(long user, long conn, const std::string& session) {
        sql("EXECUTE SP_CHECKIN(" + std::to_string(conn) + ")", {{"session", Value(session)}});
        return sql(
            "SELECT COUNT ( 1 ), SUM ( CASE WHEN SYS_CONNECTIONS.WEB_CONNECTION = 1 AND COALESCE ( "
            "SYS_CONNECTIONS.SESSION_TOKEN, '' ) = :as_session AND SYS_CONNECTIONS.USER_NAME = ( SELECT "
            "USERS.USER_NAME FROM USERS WHERE USERS.USER_ID = :al_user_id ) THEN 1 ELSE 0 END ), SUM ( CASE WHEN "
            "COALESCE ( SYS_CONNECTIONS.SESSION_TOKEN, '' ) = :as_session AND ( SELECT USERS.OUT_OF_USE FROM USERS "
            "WHERE USERS.USER_ID = :al_user_id ) = 1 THEN 1 ELSE 0 END ) FROM SYS_CONNECTIONS WHERE "
            "SYS_CONNECTIONS.CONNECTION_ID = :al_connectionid",
            {{"al_connectionid", num(conn)}, {"al_user_id", num(user)}, {"as_session", Value(session)}});
    }
    Steps& user_type(long user) {
        return sql("SELECT USERS.USER_TYPE FROM USERS WHERE USERS.USER_ID = :al_user_id", {{"al_user_id", num(user)}});
    }
    Steps& rights(long user) {
        return sql(
            "SELECT PROFILES.ACCESS_RIGHTS FROM USERS, PROFILES WHERE ( USERS.PROFILE_NO = "
            "PROFILES.PROFILE_NO ) AND ( USERS.USER_ID = :al_user_id )",
            {{"al_user_id", num(user)}});
    }
    Steps& title() { return sql("SELECT SYSPARAMS.WEB_TITLE FROM SYSPARAMS "); }
    std::vector<Step> done() { return ok_ ? std::move(steps_) : std::vector<Step>{}; }

private:
    std::vector<Step> steps_;
    bool ok_ = true;
};

const Value kNone("(None)");

// The technician call form: check-in, rights, the ten drop-down lists, then
// (editing) the form itself.
Steps& technician_call_start(Steps& s, const Ids& ids) {
    s.checkin(ids.tech_user, ids.tech_conn, ids.tech_session).user_type(ids.tech_user).rights(ids.tech_user);
    for (const char* list :
         {"dddw_call_types", "dddw_call_categories", "dddw_sub_categories", "dddw_all_products", "dddw_call_status"})
        s.def(list, {kNone});
    s.def("dddw_users_with_null", {Value("(Not Assigned)")}).def("dddw_serial_nos", {kNone});
    s.def("dddw_call_priority", {kNone}).def("dddw_customer", {Value("(Please Select)")});
    return s.def("dddw_customer_contracts", {kNone});
}

// The script's lists of the technician form.
Steps& technician_script_lists(Steps& s, const Ids& ids) {
    const Value today(ids.today);
    return s.def("d_get_all_sub_categories")
        .def("d_get_all_serials")
        .def("d_get_all_current_cust_contracts", {today})
        .def("d_get_all_current_contract_products")
        .def("d_get_customers_with_warning", {today});
}

Steps& technician_call_end(Steps& s) {
    return s.def("d_mnt_mandatory_fields").def("d_mnt_web_custom_fields", {Value("L"), num(-1)}).title();
}

const char* const kWebDefaults =
    "SELECT WEB_DEFAULTS.CALL_TYPE , WEB_DEFAULTS.ASSIGNED_TO , WEB_DEFAULTS.CALL_CATEGORY , "
    "WEB_DEFAULTS.CALL_STATUS , SYSPARAMS.SYSTEM_DATEFORMAT , SYSPARAMS.SYSTEM_DURATIONFORMAT , "
    "SYSPARAMS.RECORD_CALL_ACTIVITY FROM WEB_DEFAULTS , SYSPARAMS WHERE ( WEB_DEFAULTS.SYSTEM_NO =0 ) "
    "AND ( WEB_DEFAULTS.SYSTEM_TYPE ='L' ) ";

// The customer call form: check-in, the customer, five lists, the view.
Steps& customer_call_start(Steps& s, const Ids& ids) {
    s.checkin(ids.cust_user, ids.cust_conn, ids.cust_session).user_type(ids.cust_user);
    s.sql("SELECT USERS.CUST_NO FROM USERS WHERE USERS.USER_ID = :al_user_id", {{"al_user_id", num(ids.cust_user)}});
    s.def("dddw_call_types", {kNone}).def("dddw_call_categories", {kNone});
    s.def("dddw_customer_products", {num(ids.cust_no), kNone}).def("dddw_call_status", {kNone});
    s.def("dddw_users_with_null", {Value("(Not Assigned)")});
    return s.sql("SELECT WEB_VIEWS.VISIBLE_FIELDS FROM WEB_VIEWS WHERE WEB_VIEWS.USER_TYPE =2");
}

std::vector<PageCase> build() {
    std::vector<PageCase> c;
    c.push_back({"logon-page", Who::nobody, "GET", "qvLogon.asp", "", "sle_username",
                 [](const Ids&) { return Steps().title().done(); }});
    // The logon writes a session row; the bare run deletes it again (one
    // statement more than the page) so that it can repeat.
    c.push_back({"logon", Who::nobody, "POST", "qvValidateLogon.asp",
                 "hd_csrf={csrf}&sle_username=TECH&sle_password={password}", "", [](const Ids& ids) {
                     constexpr long kBareConnection = 2000000000;
                     const Value name(kTechnicianName);
                     Steps s;
                     s.def("d_get_webuser_info_by_name", {name}).def("d_get_webuser_info", {name, num(ids.tech_user)});
                     s.sql("BEGIN").sql("UPDATE USERS SET LOGIN_DATE = :login WHERE USER_ID = :id",
                                        {{"login", Value(platform::now_local())}, {"id", num(ids.tech_user)}});
                     s.sql("COMMIT").sql("EXECUTE SP_CHECKIN(0)").def("d_get_db_connections");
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
                     s.sql("EXECUTE SP_CHECKIN(" + std::to_string(kBareConnection) + ")");
                     return s
                         .sql("DELETE FROM SYS_CONNECTIONS WHERE CONNECTION_ID = :id", {{"id", num(kBareConnection)}})
                         .done();
                 }});
    c.push_back({"about", Who::technician, "GET", "qvAbout.asp", "", "LayerMenu", [](const Ids& ids) {
                     Steps s;
                     s.user_type(ids.tech_user).checkin(ids.tech_user, ids.tech_conn, ids.tech_session);
                     return s.title().done();
                 }});
    c.push_back(
        {"new-call-tech", Who::technician, "GET", "qvLogACall.asp", "", "logged_calls_data", [](const Ids& ids) {
             Steps s;
             technician_call_start(s, ids).sql(kWebDefaults);
             technician_script_lists(s, ids);
             return technician_call_end(s).done();
         }});
    c.push_back({"edit-call-tech", Who::technician, "GET", "qvEditACall.asp?call_no={tech_call}", "",
                 "logged_calls_data", [](const Ids& ids) {
                     Steps s;
                     technician_call_start(s, ids).def("d_mnt_weblogged_call_tech", {num(ids.tech_call), num(0)});
                     technician_script_lists(s, ids);
                     s.sql(
                         "SELECT MIN(ADDITIONAL_CALLS.DATE_LOGGED), MAX(ADDITIONAL_CALLS.DATE_LOGGED) FROM "
                         "ADDITIONAL_CALLS WHERE ADDITIONAL_CALLS.CALL_NO = :call_no",
                         {{"call_no", num(ids.tech_call)}});
                     return technician_call_end(s).done();
                 }});
    c.push_back({"new-call-cust", Who::customer, "GET", "qvLogACall.asp", "", "logged_calls_data", [](const Ids& ids) {
                     Steps s;
                     customer_call_start(s, ids).sql(kWebDefaults);
                     s.sql("SELECT USERS.CONTACT_NAME FROM USERS WHERE USERS.USER_ID = :il_logged_by",
                           {{"il_logged_by", num(ids.cust_user)}});
                     return s.def("d_get_all_sub_categories").title().done();
                 }});
    c.push_back({"edit-call-cust", Who::customer, "GET", "qvEditACall.asp?call_no={cust_call}", "", "logged_calls_data",
                 [](const Ids& ids) {
                     Steps s;
                     customer_call_start(s, ids).def("d_mnt_weblogged_call", {num(ids.cust_call)});
                     return s.def("d_get_all_sub_categories").title().done();
                 }});
    c.push_back(
        {"call-router", Who::technician, "GET", "qvCheckCall.asp?call_no={tech_call}", "", "", [](const Ids& ids) {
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
                     technician_call_start(s, ids).def("d_mnt_weblogged_call_tech", {num(ids.missing_call), num(0)});
                     return s.title().done();
                 }});
    return c;
}

}  // namespace

const std::vector<PageCase>& page_cases() {
    static const std::vector<PageCase> cases = build();
    return cases;
}

std::string page_address(const PageCase& c, const Ids& ids) {
    std::string out = c.address;
    const std::pair<const char*, long> keys[] = {
        {"{tech_call}", ids.tech_call}, {"{cust_call}", ids.cust_call}, {"{missing_call}", ids.missing_call}};
    for (const auto& [key, value] : keys)
        for (size_t at = out.find(key); at != std::string::npos; at = out.find(key))
            out.replace(at, std::string_view(key).size(), std::to_string(value));
    return out;
}

}  // namespace hdbench
