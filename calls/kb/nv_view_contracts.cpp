// The contracts panel: the customer's current contracts, or the warning.
#include "calls/kb/nv_view_contracts.h"

#include <string>
#include <vector>

#include "calls/common/call_args.h"
#include "engine/page_browser.h"
#include "engine/page_class.h"
#include "platform/automation/library.h"
#include "platform/dw/modify_parser.h"
#include "platform/value.h"

namespace {

using platform::Value;
using platform::db::Param;

}  // namespace

// The form's own set-up error does not stop the check-in. When the retrieval finds no current
// contract, the panel either shows the warning or is "" and does not appear at all.
std::string nv_view_contracts::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                         const std::string& as_browsername, const std::string& as_selflink,
                                         const std::string& as_selflinkargs, const std::string& as_action,
                                         const std::string& as_context) {
    of_setappinifile();
    const std::string browser = engine::page_browser(as_browsername);
    std::string result = of_init("d_list_customer_contracts", as_objectname, browser, as_selflink, as_selflinkargs);
    std::vector<std::string> fields = call_args::split(as_argstring);
    if (fields.size() != 2) fields.assign(2, "");
    const int32_t user_id = call_args::to_long(fields[0]);
    // The connection id is read straight from the second field.
    if (of_checkinuser(call_args::to_long(fields[1]), user_id) != 1) return "SessionEnded";

    if (result.empty() && setaction(as_action, as_context) < 0) result = getlasterrorstring();
    // -1 stands for "not retrieved". Only a retrieval that ran and found no rows reaches the
    // warning branch, while a failed one still generates the form.
    long found = -1;
    if (result.empty()) {
        // Today as a date value: a contract ending today is current.
        const std::vector<Param> args = {Param(Value(user_id)), Param(Value(platform::today_local()))};
        // Returns the number of rows it found, or a negative value on error.
        found = ids_datastore.retrieve(args);
        if (found < 0) result = getlasterrorstring();
    }
    of_translate();
    if (found == 0) {
        // When the customer does not want the warning, the home page shows nothing after its
        // "<BR>".
        if (!of_displaycontractwarning(user_id)) return "";
        // Unset, the form's own warning shows.
        (void)modify("contract_msg_t.text='" + platform::dw::modify_quoted(of_contractmessage(user_id)) + "'");
    }
    return generate();
}

// The panel keeps the form's own texts.
int16_t nv_view_contracts::of_translate() { return 1; }

// With no transaction there is no warning.
bool nv_view_contracts::of_displaycontractwarning(int32_t al_user_id) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return false;
    // One slot for the one selected column.
    std::vector<Value> row{Value()};
    const Param id("al_user_id", Value(al_user_id));
    // Unread, no warning: the contract list above is shown either way.
    const long rc = sqlca->select_into(
        "SELECT CUSTOMERS.CONTRACT_WARNING_OPTION FROM CUSTOMERS INNER JOIN USERS ON ( USERS.CUST_NO "
        "=CUSTOMERS.CUST_NO ) WHERE USERS.USER_ID = :al_user_id",
        {&id, 1}, row, std::vector<platform::db::Want>{platform::db::Want::Number});
    // A NULL option, a value of 2, or a failed read all give false. Only the number 1 gives true.
    return rc == 0 && row[0].kind() == platform::Kind::Number && row[0].num() == 1;
}

// This counts every contract of the customer, not only the current ones. For example, 3 contracts
// that are all expired give the panel no rows but a count of 3, so the message is "out of
// contract".
std::string nv_view_contracts::of_contractmessage(int32_t aluserid) {
    platform::db::Transaction* sqlca = of_sqlca();
    double count = 0;
    if (sqlca) {
        std::vector<Value> row{Value()};
        const Param id("al_user_id", Value(aluserid));
        // Unread, the customer is told he has none: the list shows what he has.
        const long rc = sqlca->select_into(
            "SELECT count ( 1 ) FROM CUSTOMER_CONTRACTS WHERE CUSTOMER_CONTRACTS.CUST_NO =( SELECT CUSTOMERS.CUST_NO "
            "FROM CUSTOMERS INNER JOIN USERS ON ( USERS.CUST_NO =CUSTOMERS.CUST_NO ) WHERE ( USERS.USER_ID = "
            ":al_user_id ) )",
            {&id, 1}, row, std::vector<platform::db::Want>{platform::db::Want::Number});
        if (rc == 0 && row[0].kind() == platform::Kind::Number) count = row[0].num();
    }
    // With no transaction, count stays 0 and the message is "no contracts".
    return count == 0 ? "You have no contracts." : "You are currently out of contract.";
}

using nv_view_contracts_class = page_class<nv_view_contracts>;

// Made only by the home page (of_embedpage), never by name from outside.
HD_REGISTER_CLASS(nv_view_contracts_class("nv_view_contracts")
                      .not_creatable()
                      .method("onetripex", &nv_view_contracts::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs",
                               "as_action", "as_context"})
                      .method("of_translate", &nv_view_contracts::of_translate)
                      .method("of_displaycontractwarning", &nv_view_contracts::of_displaycontractwarning,
                              {"al_user_id"})
                      .method("of_contractmessage", &nv_view_contracts::of_contractmessage, {"aluserid"})
                      .build());
