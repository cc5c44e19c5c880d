// The call header view's rule, asked through the view itself.
#include "calls/call_visibility.h"

#include <vector>

#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"

bool call_visible_to(platform::db::Transaction* trans, int32_t call_no, int32_t user_id, bool sql_server) {
    // A null transaction or a call number below 1 answers false without a query.
    if (!trans || call_no < 1) return false;
    platform::dw::DataStore view;
    // SQL Server uses its own variant of the view; a view that cannot be set answers false.
    if (!view.set_dataobject(sql_server ? "d_view_weblogged_call_header_info_ms" : "d_view_weblogged_call_header_info"))
        return false;
    if (view.set_trans_object(trans) < 0) return false;
    using platform::Value;
    using platform::db::Param;
    const std::vector<Param> args{Param(Value(call_no)), Param(Value(user_id)), Param(Value("")), Param(Value("")),
                                  Param(Value(0))};
    // Zero rows, or a negative result from the retrieve, gives false.
    return view.retrieve(args) > 0;
}
