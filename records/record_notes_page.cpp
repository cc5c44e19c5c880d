// The notes pages' request cycle, label and defaults.
#include "records/record_notes_page.h"

#include "platform/dw/html/html.h"
#include "platform/text.h"

std::string record_notes_page::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                         const std::string& /*as_browsername*/, const std::string& as_selflink,
                                         const std::string& as_selflinkargs, const std::string& as_action,
                                         const std::string& as_context) {
    is_ini = of_getlanguageinifile();
    of_setappinifile();
    (void)of_settrans();  // a failed connect ends at the check-in
    std::vector<std::string> own;
    int32_t connection = 0;
    if (of_readargs(as_argstring, 1, 1, own, connection, il_logged_by)) of_recordno() = of_tolong(own[0]);
    if (std::optional<std::string> answer = of_startrequest(connection, il_logged_by, true)) return *answer;
    // The only posted action that writes is a save of the notes; a delete
    // is no action of this page and is never handed to the engine.
    const bool notes_right = of_hasright(il_logged_by, of_traits().right);
    if (as_action == "Update" && !notes_right) return of_norightspage(ii_user_type);
    const std::string action = of_lower(as_action) == "deleterow" ? std::string() : as_action;

    ib_display_only = !notes_right;
    std::string result = bind(as_objectname, as_selflink, as_selflinkargs, ib_display_only);
    // No record, no notes to edit: the read-only form, which cannot insert one.
    if (result.empty() && !ib_display_only && rowcount() == 0) {
        ib_display_only = true;
        result = bind(as_objectname, as_selflink, as_selflinkargs, true);
    }
    const int16_t rc = setaction(action, as_context);
    // A save that did not succeed is never shown as one.
    if ((rc < 0 && rc != -4) || (action == "Update" && rc != 1))
        result = of_failuremessage(getlasterror(), getlasterrorstring());

    of_translate();
    result += generate();
    if (!ib_display_only)
        result += "<P></P><BR><P align=center><INPUT id=INPUT1 onclick=\"dwClient.Update();\" type=button value=\"" +
                  platform::dw::html_escape(of_text("web buttons", "submit", "Submit")) + "\"></P>";
    return of_tabbedpage(result);
}

std::string record_notes_page::bind(const std::string& as_objectname, const std::string& as_selflink,
                                    const std::string& as_selflinkargs, bool ab_display) {
    const notes_traits& t = of_traits();
    const bool ms = platform::text::iequals(of_getdbserver(), "sql server");
    const std::string form = std::string(t.form) + (ab_display ? "_display" : "") + (ms ? "_ms" : "");
    std::string error = of_init(form, as_objectname, "", as_selflink, as_selflinkargs);
    if (error.empty()) {
        // Without its service class a save would go unchecked.
        if (setserverserviceclasses(t.service_class) != 1) error = "The notes form's save checks are missing.";
        else if (retrieveex(std::to_string(of_recordno())) < 0) error = getlasterrorstring();
    }
    return platform::dw::html_escape(error);
}

int16_t record_notes_page::of_translate() {
    const std::string text = of_text("notes dialog", "title", "Notes");
    // A heading the form lacks keeps its default text.
    if (!platform::text::trim(text).empty()) of_relabel("notes_t", text);
    return 1;
}

int16_t record_notes_page::of_setdefaults() {
    return setitemnumber(getrow(), of_traits().key_column, of_recordno());
}
