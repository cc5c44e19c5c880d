/*
 * Answers the call page's script with one customer's lists as JSON, for when a technician picks
 * another customer on a new call. onetripex sets up the ini file and transaction, parses the
 * argument string and checks the user in. It then requires a technician holding both call-logging
 * rights and an in-use customer that offered_customer confirms. Only after those checks does it
 * fill a script context and serialize the lists, so a refusal reads no list.
 */
#include "calls/form/nv_call_customer_lists.h"

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/common/client_lists.h"
#include "calls/form/logged_calls_script.h"
#include "engine/page_class.h"
#include "engine/page_script.h"
#include "platform/automation/library.h"
#include "platform/text.h"

namespace {

constexpr std::string_view kSessionEnded = "SessionEnded";
constexpr std::string_view kNotOffered = "NotOffered";

}  // namespace

std::string nv_call_customer_lists::onetripex(const std::string& /*as_objectname*/,
                                              const std::string& as_argstring,
                                              const std::string& /*as_browsername*/,
                                              const std::string& /*as_selflink*/,
                                              const std::string& /*as_selflinkargs*/,
                                              const std::string& /*as_action*/,
                                              const std::string& /*as_context*/) {
    of_setappinifile();
    (void)of_settrans();  // a failed connect ends at the check-in
    const std::optional<client_lists::request> req = client_lists::parse_request(as_argstring);
    // A malformed argument string and a failed check-in both answer SessionEnded, since the
    // check-in also catches a failed connect.
    if (!req || of_checkinuser(req->connection, req->user) != 1) return std::string(kSessionEnded);
    const int32_t user = req->user;

    // Those who may log a new call, as the call page checks them.
    if (of_getusertype(user) != 1) return std::string(kNotOffered);
    const std::string rights = of_getrights(user);
    if (!of_allowaccess(of_get_technician_access_index("LOGSUPPORTCALL"), rights) ||
        !of_allowaccess(of_get_technician_access_index("LOGNEWSUPPORTCALL"), rights))
        return std::string(kNotOffered);
    const std::optional<int32_t> customer = platform::text::to_key(req->name);
    // A name that is no key, is below 1, or is not an in-use customer answers NotOffered before
    // any list is read.
    if (!customer || *customer < 1 || !offered_customer(*customer)) return std::string(kNotOffered);

    logged_calls_script_context ctx;
    // Type 1 is fixed here because only technicians pass the check above.
    ctx.user_type = 1;
    ctx.trans = of_sqlca();
    ctx.customer = customer;
    return engine::script_json(logged_calls_script::customer_lists(ctx));
}

bool nv_call_customer_lists::offered_customer(int32_t al_cust_no) {
    platform::db::Transaction* sqlca = of_sqlca();
    if (!sqlca) return false;
    std::vector<platform::Value> row{platform::Value()};
    platform::db::Param customer("al_cust_no", platform::Value(al_cust_no));
    // The customers the new-call form lists (dddw_customer).
    const long rc = sqlca->select_into(
        "SELECT COUNT(1) FROM CUSTOMERS WHERE CUSTOMERS.CUST_NO = :al_cust_no AND CUSTOMERS.OUT_OF_USE = 0",
        {&customer, 1}, row, std::vector<platform::db::Want>{platform::db::Want::Number});
    // A failed select, a non-number result or a count of 0 all mean not offered.
    return rc == 0 && row[0].kind() == platform::Kind::Number && row[0].num() > 0;
}

using nv_call_customer_lists_class = page_class<nv_call_customer_lists>;

// Registers the class under its own name with onetripex as its only entry point.
HD_REGISTER_CLASS(nv_call_customer_lists_class("nv_call_customer_lists")
                      .with_onetripex()
                      .build());
