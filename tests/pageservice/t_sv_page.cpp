// Test component library "hdtest_pageservice": one page that runs the
// service steps of a request in the order the pages do (configuration,
// connection, check-in for the request's user, user type, a technician
// right), and reads a language text without any other step first.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/page_class.h"
#include "engine/page_text.h"
#include "platform/automation/library.h"

class t_sv_page : public nv_remote_datawindow {
public:
    // as_argstring: user id "\n" connection id "\n" access name (may be empty).
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override {
        of_setappinifile();
        std::string ls_result = of_settrans();
        if (!ls_result.empty()) return ls_result;
        std::vector<std::string> args(3);
        size_t start = 0;
        for (size_t i = 0; i < args.size() && start <= as_argstring.size(); ++i) {
            size_t end = as_argstring.find('\n', start);
            args[i] = as_argstring.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? as_argstring.size() + 1 : end + 1;
        }
        int32_t ll_user = std::atoi(args[0].c_str()), ll_connection = std::atoi(args[1].c_str());
        if (of_checkinuser(ll_connection, ll_user) != 1) return "SessionEnded";
        int16_t li_type = of_getusertype(ll_user);
        if (!args[2].empty()) {
            of_getlanguageinifile();
            ls_result = of_check_access_rights(ll_user, args[2], "", as_objectname, as_browsername, as_selflink,
                                               as_selflinkargs, "");
            if (!ls_result.empty()) return ls_result;
        }
        return "granted, user type " + std::to_string(li_type);
    }

    // A language text through the engine's hook, before any other call.
    std::string of_text(const std::string& as_section, const std::string& as_key, const std::string& as_default) {
        return engine::page_text(of_getlanguageinifile(), as_section, as_key, as_default);
    }
};

HD_REGISTER_CLASS(page_class<t_sv_page>("t_sv_page")
                      .method("onetripex", &t_sv_page::onetripex,
                              {"as_objectname", "as_argstring", "as_browsername", "as_selflink",
                               "as_selflinkargs", "as_action", "as_context"})
                      .method("of_text", &t_sv_page::of_text, {"as_section", "as_key", "as_default"})
                      .build());

HD_DEFINE_LIBRARY({"hdtest_pageservice", "hdcalls", {"t_sv_page"}});
