#include "calls/form/nv_call_lists.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "calls/common/client_lists.h"
#include "engine/page_class.h"
#include "platform/automation/library.h"

namespace {

constexpr std::string_view kSessionEnded = "SessionEnded";
constexpr std::string_view kNotOffered = "NotOffered";

}  // namespace

std::string nv_call_lists::onetripex(const std::string& /*as_objectname*/, const std::string& as_argstring,
                                     const std::string& /*as_browsername*/, const std::string& /*as_selflink*/,
                                     const std::string& /*as_selflinkargs*/, const std::string& /*as_action*/,
                                     const std::string& /*as_context*/) {
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    (void)of_settrans();  // a failed connect ends at the check-in
    const std::optional<client_lists::request> req = client_lists::parse_request(as_argstring);
    if (!req || of_checkinuser(req->connection, req->user) != 1) return std::string(kSessionEnded);
    const int32_t user = req->user;
    if (!offered(user, req->name)) return std::string(kNotOffered);
    // The asked list alone: the others would be read for nothing.
    if (std::string error = populate_dddws(ii_user_type, il_cust_no, req->name); !error.empty()) return error;
    return client_lists::answer(ids_datastore.html_choice_list(req->name)).value_or(std::string(kNotOffered));
}

bool nv_call_lists::offered(int32_t al_user_id, const std::string& as_column) {
    ii_user_type = of_getusertype(al_user_id);
    const auto columns = client_list_columns(ii_user_type);
    if (std::find(columns.begin(), columns.end(), as_column) == columns.end()) return false;
    if (ii_user_type == 1) {
        // Either call page draws the list: new calls or edits.
        is_rights = of_getrights(al_user_id);
        auto right = [&](const char* name) { return of_allowaccess(of_get_technician_access_index(name), is_rights); };
        if (!right("LOGSUPPORTCALL") || !(right("LOGNEWSUPPORTCALL") || right("EDITCALLDETAILS"))) return false;
    }
    if (!of_init_dw("dwClient", "", "", "").empty()) return false;
    // The customer's form shows only the fields the organisation lets him see.
    if (ii_user_type == 2) of_setpositions();
    return describe(as_column + ".visible") == "1";
}

using nv_call_lists_class = page_class<nv_call_lists>;

HD_REGISTER_CLASS(nv_call_lists_class("nv_call_lists")
                      .with_onetripex()
                      .build());
