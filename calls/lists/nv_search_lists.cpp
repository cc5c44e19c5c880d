#include "calls/lists/nv_search_lists.h"

#include <optional>
#include <string_view>
#include <vector>

#include "calls/common/client_lists.h"
#include "config/nv_string.h"
#include "engine/page_class.h"
#include "platform/automation/library.h"
#include "platform/text.h"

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
    const std::string failed = of_init("d_search_calls_criteria", "dwSearch", "", "", "");
    std::vector<std::string> args;
    // An empty list name is the last field, and dropped.
    const int fields = nv_string::of_parsetoarray(as_argstring, "\n", args);
    if (fields != 2 && fields != 3) return std::string(kSessionEnded);
    args.resize(3);
    const int32_t user = platform::text::to_long(args[0]).value_or(0);
    const int32_t connection = platform::text::to_long(args[1]).value_or(0);
    if (of_checkinuser(connection, user) != 1) return std::string(kSessionEnded);

    // Whoever the panel is drawn for: a technician with either list's right.
    if (of_getusertype(user) != 1) return std::string(kNotOffered);
    const std::string rights = of_getrights(user);
    if (!of_allowaccess(of_get_technician_access_index("VIEWALLCALLS"), rights) &&
        !of_allowaccess(of_get_technician_access_index("VIEWOPENCALLS"), rights))
        return std::string(kNotOffered);
    if (!is_client_list(args[2])) return std::string(kNotOffered);
    if (!failed.empty()) return failed;
    // The asked list alone: the others would be read for nothing.
    if (const std::string error = populate_dddws(args[2]); !error.empty()) return error;
    return client_lists::answer(ids_datastore.html_choice_list(args[2])).value_or(std::string(kNotOffered));
}

using nv_search_lists_class = page_class<nv_search_lists>;

HD_REGISTER_CLASS(nv_search_lists_class("nv_search_lists")
                      .method("onetripex", &nv_search_lists::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink",
                               "as_selflinkargs", "as_action", "as_context"})
                      .build());
