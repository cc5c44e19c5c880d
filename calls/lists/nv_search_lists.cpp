/*
 * Answers one drop-down list of the search panel for the browser. It prepares the panel's criteria
 * form and checks the session first. The list is offered only to a technician who holds either
 * call-list right, and only for one of the panel's own columns. It then fills that list alone and
 * passes its choices to client_lists::answer.
 */
#include "calls/lists/nv_search_lists.h"

#include <optional>
#include <string_view>

#include "calls/common/client_lists.h"
#include "engine/page_class.h"
#include "platform/automation/library.h"

namespace {

constexpr std::string_view kSessionEnded = "SessionEnded";
constexpr std::string_view kNotOffered = "NotOffered";

}  // namespace

std::string nv_search_lists::onetripex(const std::string& /*as_objectname*/, const std::string& as_argstring,
                                       const std::string& /*as_browsername*/, const std::string& /*as_selflink*/,
                                       const std::string& /*as_selflinkargs*/, const std::string& /*as_action*/,
                                       const std::string& /*as_context*/) {
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    // A failed of_init is held back until the session, rights and column checks have passed, so
    // such users still get SessionEnded or NotOffered rather than the form error.
    const std::string failed = of_init("d_search_calls_criteria", "dwSearch", "", "", "");
    const std::optional<client_lists::request> req = client_lists::parse_request(as_argstring);
    if (!req || of_checkinuser(req->connection, req->user) != 1) return std::string(kSessionEnded);
    const int32_t user = req->user;

    // Whoever the panel is drawn for: a technician with either list's right.
    if (of_getusertype(user) != 1) return std::string(kNotOffered);
    const std::string rights = of_getrights(user);
    if (!of_allowaccess(of_get_technician_access_index("VIEWALLCALLS"), rights) &&
        !of_allowaccess(of_get_technician_access_index("VIEWOPENCALLS"), rights))
        return std::string(kNotOffered);
    if (!is_client_list(req->name)) return std::string(kNotOffered);
    if (!failed.empty()) return failed;
    // The asked list alone: the others would be read for nothing.
    if (const std::string error = populate_dddws(req->name); !error.empty()) return error;
    // When client_lists::answer gives no value, the answer falls back to NotOffered as well.
    return client_lists::answer(ids_datastore.html_choice_list(req->name)).value_or(std::string(kNotOffered));
}

using nv_search_lists_class = page_class<nv_search_lists>;

HD_REGISTER_CLASS(nv_search_lists_class("nv_search_lists")
                      .with_onetripex()
                      .build());
