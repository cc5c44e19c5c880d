// The call header view's rule, asked through the view itself.
#include "calls/common/call_visibility.h"

#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"

bool call_visible_to(platform::db::Transaction* trans, int32_t call_no, int32_t user_id, bool sql_server) {
    // A null transaction or a call number below 1 answers false without a query.
    if (!trans || call_no < 1) return false;
    platform::dw::DataStore view;
    if (!view.set_dataobject(sql_server ? "d_view_weblogged_call_header_info_ms" : "d_view_weblogged_call_header_info"))
        return false;
    if (view.set_trans_object(trans) < 0) return false;
    using platform::Value;
    using platform::db::Param;
    // Five arguments in the view's order: call, user, two empty strings, then 0.
    const std::vector<Param> args{Param(Value(call_no)), Param(Value(user_id)), Param(Value("")), Param(Value("")),
                                  Param(Value(0))};
    // Zero rows or a negative result gives false.
    return view.retrieve(args) > 0;
}

std::optional<std::vector<platform::Value>> customer_rule_values(platform::db::Transaction* trans, int32_t user_id) {
    using platform::db::Want;
    // No transaction counts as a failed read.
    if (!trans) return std::nullopt;
    const platform::db::Param id("user", platform::Value(user_id));
    // Three numbers, then the contact name as a string, in the SELECT's column order.
    const Want wants[] = {Want::Number, Want::Number, Want::Number, Want::String};
    std::vector<platform::Value> row;
    // The user id is bound by name to :user; {&id, 1} passes that single parameter.
    const long rc = trans->select_into(
        "SELECT users.cust_no, users.web_calls, users.user_calls, users.contact_name FROM users "
        "WHERE users.user_id = :user",
        {&id, 1}, row, wants);
    // A negative code is a failed read, the only case that returns nullopt.
    if (rc < 0) return std::nullopt;
    // Code 100 (no row) or a row without all four columns gives four default values, so a missing
    // user is not reported as a failure.
    if (rc == 100 || row.size() != 4) return std::vector<platform::Value>(4);
    return row;
}
