// The change-password page: request cycle, the save with its session
// ending, labels and the browser check.
#include "frame/nv_change_password.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "config/language.h"
#include "config/nv_string.h"
#include "config/web_session.h"
#include "engine/nv_html.h"
#include "engine/page_browser.h"
#include "engine/page_class.h"
#include "engine/page_log.h"
#include "engine/page_script.h"
#include "frame/change_password_rules.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/dw/modify_parser.h"
#include "platform/text.h"

namespace change_password {
std::string_view change_password_js();
}

std::string nv_change_password::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                          const std::string& as_browsername, const std::string& as_selflink,
                                          const std::string& as_selflinkargs, const std::string& as_action,
                                          const std::string& as_context) {
    const std::string browser = engine::page_browser(as_browsername);
    of_setappinifile();
    (void)of_settrans();  // a failed connect ends at the check-in
    std::string error =
        platform::dw::html_escape(of_init("d_mnt_user_password", as_objectname, browser, as_selflink, as_selflinkargs));
    std::vector<std::string> args;
    int32_t connection = 0;
    il_user_id = 0;
    if (nv_string::of_parsetoarray(as_argstring, "\n", args) == 2) {
        il_user_id = platform::text::to_long(args[0]).value_or(0);
        connection = platform::text::to_long(args[1]).value_or(0);
    }
    if (of_checkinuser(connection, il_user_id) != 1) return "SessionEnded";

    // The form is always the session's own user's row.
    auto retrieve_own = [&] {
        if (error.empty() && retrieveex(std::to_string(il_user_id)) < 0)
            error = platform::dw::html_escape(getlasterrorstring());
    };
    retrieve_own();
    if (error.empty() && setserverserviceclasses("uo_changepass_serviceclass") != 1)
        error = "The password check could not be set up.";
    bool bad_password = false, saved = false;
    if (error.empty() && as_action == "Update") {
        error = save(as_context, bad_password);
        saved = error.empty() && !bad_password;
        // What was typed never goes back, nor the new stored form: the form
        // is read again, whatever the save's outcome.
        (void)reset();
        if (retrieveex(std::to_string(il_user_id)) < 0 && error.empty())
            error = platform::dw::html_escape(getlasterrorstring());
    } else if (error.empty()) {
        // Only a save writes; no other action reaches the engine. The
        // request's session still seals the form.
        (void)setaction("", as_context);
    }
    if (bad_password) (void)modify("t_msg.visible='1'");
    if (saved) (void)modify("t_updatemsg.visible='1'");
    of_translate();

    std::string page = error;
    if (rowcount() >= 1 && getitemnumber(1, "change_password") == 1) {
        page += generate();
        // change_password.js gives the button its click.
        page += "<P></P><BR><P align=center><INPUT id=INPUT1 type=button value=\"" +
                platform::dw::html_escape(config::language_text(of_getlanguageinifile(), "web buttons", "submit",
                                                                "Submit")) +
                "\"></P>";
    } else {
        // The picture and the refusal only.
        (void)modify("datawindow.detail.height = '48'");
        page += generate();
    }
    nv_html html({[this] { return of_getinifilepath(); }, {}, of_sqlca()});
    return of_getjavascript() + html.of_getbasepage(page, of_getusertype(il_user_id));
}

std::string nv_change_password::save(const std::string& as_context, bool& bad_password) {
    platform::db::Transaction* t = of_sqlca();
    if (!t) return "The password could not be changed: no database connection.";
    // The service class hashes first and then opens the transaction, which
    // the engine leaves to its caller: the password and the end of the
    // other sessions are committed together here.
    const long errors_before = ids_datastore.dberror_count();
    const int16_t rc = setaction("Update", as_context);
    if (rc == 1) {
        std::string why;
        const std::string name = getitemstring(1, "user_name").value_or("");
        if (config::end_user_sessions(*t, name, is_sessiontoken, &why)) return "";
        // Rolled back with the new password.
        return platform::dw::html_escape("The password could not be changed. " + why);
    }
    if (t->in_transaction()) (void)t->rollback();
    // A blank or wrong old password (the service class counted it).
    if (rc == -1 && ids_datastore.dberror_count() == errors_before) {
        bad_password = true;
        return "";
    }
    if (rc != -1) {
        const std::string text = getlasterrorstring();
        engine::page_log_lines({"ErrorCode : " + std::to_string(rc), "ErrorString : " + text});
    }
    return of_geterrorhtml();
}

int16_t nv_change_password::of_translate() {
    const std::string ini = of_getlanguageinifile();
    struct Label {
        const char* control;
        const char* section;
        const char* key;
        const char* suffix;
    };
    static constexpr Label labels[] = {
        {"oldpass_t", "change password", "old", ":"},
        {"newpass_t", "change password", "new", ":"},
        {"confirmpass_t", "change password", "confirm", ":"},
        {"t_noaccess", "common dialogs", "norights", ""},
        {"t_msg", "change password", "message05", ""},
        {"t_updatemsg", "change password", "message06", ""},
    };
    for (const Label& l : labels) {
        const std::string text = config::language_text(ini, l.section, l.key, "");
        if (platform::text::trim(text).empty()) continue;
        (void)modify(std::string(l.control) + ".text = '" + platform::dw::modify_quoted(text + l.suffix) + "'");
    }
    return 1;
}

std::string nv_change_password::of_getjavascript() {
    const change_password::texts t = change_password::read_texts(of_getlanguageinifile());
    const nlohmann::json data = {{"enter_old", t.enter_old},
                                 {"enter_new", t.enter_new},
                                 {"enter_confirm", t.enter_confirm},
                                 {"differ", t.differ}};
    return engine::page_script("change_password_data", data, {change_password::change_password_js()});
}

using nv_change_password_class = page_class<nv_change_password>;

HD_REGISTER_CLASS(nv_change_password_class("nv_change_password")
                      .with_onetripex()
                      .with_inherited("is_default_library_list")
                      .method("of_translate", &nv_change_password::of_translate)
                      .method("of_getjavascript", &nv_change_password::of_getjavascript)
                      .build());
