#include "calls/kb/nv_kb_lists.h"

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

std::string nv_kb_lists::onetripex(const std::string& /*as_objectname*/, const std::string& as_argstring,
                                   const std::string& /*as_browsername*/, const std::string& /*as_selflink*/,
                                   const std::string& /*as_selflinkargs*/, const std::string& /*as_action*/,
                                   const std::string& /*as_context*/) {
    of_setappinifile();
    (void)of_settrans();  // a failed connect ends at the check-in
    std::vector<std::string> args;
    // An empty list name is the last field, and dropped.
    const int fields = nv_string::of_parsetoarray(as_argstring, "\n", args);
    if (fields != 2 && fields != 3) return std::string(kSessionEnded);
    args.resize(3);
    const int32_t user = platform::text::to_key(args[0]).value_or(0);
    const int32_t connection = platform::text::to_key(args[1]).value_or(0);
    if (of_checkinuser(connection, user) != 1) return std::string(kSessionEnded);

    // Those the knowledge-base page is open to: customers, and technicians
    // with its right (technician rights count only on a technician's string).
    const int16_t user_type = of_getusertype(user);
    if (user_type != 2 &&
        !of_allowaccess(of_get_technician_access_index("KNOWLEDGEBASE"), of_gettechnicianrights(user)))
        return std::string(kNotOffered);
    if (args[2] != "product_no") return std::string(kNotOffered);
    if (std::string error = of_init("d_knowledgebase_criteria", "dwSearch", "", "", ""); !error.empty())
        return error;
    if (of_populatedddw("product_no", all_text()) < 0) return getlasterrorstring();
    return client_lists::answer(ids_datastore.html_choice_list(args[2])).value_or(std::string(kNotOffered));
}

using nv_kb_lists_class = page_class<nv_kb_lists>;

HD_REGISTER_CLASS(nv_kb_lists_class("nv_kb_lists")
                      .method("onetripex", &nv_kb_lists::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink",
                               "as_selflinkargs", "as_action", "as_context"})
                      .build());
