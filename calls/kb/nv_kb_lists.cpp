/*
 * Answers a browser's request for the knowledge-base form's product choice list. After the
 * check-in, only users the knowledge-base page is open to, and only the product_no list, get an
 * answer. The form is loaded under the name dwSearch and its product list filled as the search
 * form does, and the list's HTML choices are returned. Otherwise the answer is "SessionEnded",
 * "NotOffered" or an error text.
 */
#include "calls/kb/nv_kb_lists.h"

#include <optional>
#include <string_view>

#include "calls/common/client_lists.h"
#include "engine/page_class.h"
#include "platform/automation/library.h"

namespace {

constexpr std::string_view kSessionEnded = "SessionEnded";
constexpr std::string_view kNotOffered = "NotOffered";

}  // namespace

std::string nv_kb_lists::onetripex(const std::string& /*as_objectname*/, const std::string& as_argstring,
                                   const std::string& /*as_browsername*/, const std::string& /*as_selflink*/,
                                   const std::string& /*as_selflinkargs*/, const std::string& /*as_action*/,
                                   const std::string& /*as_context*/) {
    of_setappinifile();
    (void)of_settrans();  // a failed connect ends at the check-in
    const std::optional<client_lists::request> req = client_lists::parse_request(as_argstring);
    // A request that cannot be parsed answers the same as a failed check-in.
    if (!req || of_checkinuser(req->connection, req->user) != 1) return std::string(kSessionEnded);
    const int32_t user = req->user;

    // Those the knowledge-base page is open to: customers, and technicians
    // with its right (technician rights count only on a technician's string).
    const int16_t user_type = of_getusertype(user);
    if (user_type != 2 &&
        !of_allowaccess(of_get_technician_access_index("KNOWLEDGEBASE"), of_gettechnicianrights(user)))
        return std::string(kNotOffered);
    // Every list name except product_no answers "NotOffered".
    if (req->name != "product_no") return std::string(kNotOffered);
    if (std::string error = of_init("d_knowledgebase_criteria", "dwSearch", "", "", ""); !error.empty())
        return error;
    if (of_populatedddw("product_no", all_text()) < 0) return getlasterrorstring();
    // When there is no choice list to answer with, the answer is "NotOffered".
    return client_lists::answer(ids_datastore.html_choice_list(req->name)).value_or(std::string(kNotOffered));
}

using nv_kb_lists_class = page_class<nv_kb_lists>;

HD_REGISTER_CLASS(nv_kb_lists_class("nv_kb_lists")
                      .with_onetripex()
                      .build());
