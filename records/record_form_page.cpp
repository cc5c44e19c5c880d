// The record detail pages' request cycle: arguments, check-in, rights, form
// choice, the posted save or delete, the new row and the generated page.
#include "records/record_form_page.h"

#include <nlohmann/json.hpp>

#include "engine/page_log.h"
#include "engine/page_script.h"
#include "platform/dw/html/html.h"
#include "records/record_buttons.h"

std::string record_form_page::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                        const std::string& as_browsername, const std::string& as_selflink,
                                        const std::string& as_selflinkargs, const std::string& as_action,
                                        const std::string& as_context) {
    is_browsername = as_browsername;
    of_setappinifile();
    is_ini = of_getlanguageinifile();
    (void)of_settrans();  // a failed connect ends at the check-in

    const form_traits& t = of_traits();
    std::vector<std::string> own;
    int32_t connection = 0;
    if (of_readargs(as_argstring, t.min_fields, t.max_fields, own, connection, il_logged_by)) of_readfields(own);
    if (std::optional<std::string> answer = of_startrequest(connection, il_logged_by, true)) return *answer;
    // A save or a delete needs its right before anything is applied.
    action_rights needs;
    needs.save = of_isnew() ? std::vector<std::string>{t.add, t.edit} : std::vector<std::string>{t.edit};
    needs.del = {t.del};
    if (!of_actionallowed(il_logged_by, as_action, needs)) return of_norightspage(ii_user_type);

    const std::string error = bind_record(as_objectname, as_selflink, as_selflinkargs);
    if (!error.empty() && !t.error_before_form) return error;
    std::string refusal;
    if (error.empty())
        if (std::optional<std::string> answer = apply_action(as_action, as_context, refusal)) return *answer;
    return form_page(error + refusal);
}

std::string record_form_page::bind_record(const std::string& as_objectname, const std::string& as_selflink,
                                          const std::string& as_selflinkargs) {
    std::string error = of_bindform(as_objectname, as_selflink, as_selflinkargs);
    // Without its service class a save would go unchecked: no form then.
    if (error.empty() && setserverserviceclasses(of_traits().service_class) != 1)
        error = "The " + std::string(of_traits().noun) + " form's save checks are missing.";
    if (error.empty() && of_retrieverecord() < 0) {
        error = getlasterrorstring();
        engine::page_log(error);
    }
    // Texts returned alone are shown as the page: escaped here, once.
    return platform::dw::html_escape(error);
}

std::optional<std::string> record_form_page::apply_action(const std::string& as_action,
                                                          const std::string& as_context, std::string& as_refusal) {
    // A new record's creator and modifier are the session's user, whatever
    // a posted form holds. Its record (a contact's customer) is the one the
    // form was made for, sealed with it: the service class refuses a form
    // posted for another record.
    of_setsessionvalue("user_created", platform::Value(il_logged_by), true);
    of_setsessionvalue("user_modified", platform::Value(il_logged_by), true);
    const long errors = ids_datastore.dberror_count();
    const int16_t rc = setaction(as_action, as_context);
    // -4 is an action the engine does not know (or a read-only form): it
    // changed nothing. A save that did not succeed is never reported as one.
    if ((rc < 0 && rc != -4) || (as_action == "Update" && rc != 1)) {
        const std::string message = of_failuremessage(getlasterror(), of_failuretext(rc, errors));
        if (!of_saverefused()) return of_errorpage(message, of_savelink(), title());
        as_refusal = of_refusalhtml(message);
    } else if (as_action == "Update") {
        return "SUCCESS";
    }

    const std::string action = of_lower(as_action);
    if (rowcount() == 0 && action != "deleterow") {
        const int32_t row = insertrow(0);
        if (row < 1) engine::page_log("Error Inserting Row");
        else if (!of_preparenewrow(row)) return prepare_failure();
    } else if (!of_isnew() && as_refusal.empty() && (action == "update" || action == "deleterow")) {
        return action == "deleterow" ? delete_answer() : std::string();
    }
    if (const int32_t row = getrow(); row >= 1 && !of_prepareshownrow(row)) return prepare_failure();
    return std::nullopt;
}

std::string record_form_page::of_failuretext(int16_t /*ai_rc*/, long /*al_errorsbefore*/) {
    return getlasterrorstring();
}

std::string record_form_page::delete_answer() {
    int32_t code = 0;
    std::string text;
    const int16_t rc = of_writedelete(of_traits().editable, of_traits().keys, code, text);
    if (rc == 1) return "SUCCESS";
    if (rc != -1) return "";
    return of_errorpage(of_failuremessage(code, text), of_deletelink(), title());
}

// A row saved without what the page puts in it would be stored wrong, or
// look unchanged to the next save: no form then.
std::string record_form_page::prepare_failure() {
    engine::page_log("Error Setting Defaults");
    return platform::dw::html_escape("The " + std::string(of_traits().noun) + " form could not be prepared.");
}

std::string record_form_page::title() {
    return of_text(of_traits().title_section, "tabname", of_traits().title_english);
}

std::string record_form_page::form_page(std::string as_text) {
    of_translate();
    as_text += generate() + of_generate_buttons() + page_script();
    if (std::string list_failure = of_listfailure(); !list_failure.empty()) return list_failure;
    return of_tabbedpage(as_text);
}

// ---- for the pages ------------------------------------------------------------------------

bool record_form_page::of_editable() {
    const form_traits& t = of_traits();
    const bool edit = of_hasright(il_logged_by, t.edit);
    return edit || (of_isnew() && of_hasright(il_logged_by, t.add));
}

std::string record_form_page::of_buttons(bool ab_delete_needs_row, bool ab_has_row, const std::string& as_prompt) {
    const form_traits& t = of_traits();
    record_buttons::state s;
    s.add = of_hasright(il_logged_by, t.add);
    s.edit = of_hasright(il_logged_by, t.edit);
    s.del = of_hasright(il_logged_by, t.del);
    s.new_record = of_isnew();
    s.delete_needs_row = ab_delete_needs_row;
    s.has_row = ab_has_row;
    record_buttons::texts texts;
    texts.submit = of_text("web buttons", "submit", "Submit");
    texts.del = of_text("toolbar buttons", "delete", "Delete");
    texts.prompt = as_prompt;
    return record_buttons::paragraph(s, texts);
}

int16_t record_form_page::of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field,
                                               const std::string& as_code, const std::string& as_description,
                                               int32_t al_value, int32_t al_default_value,
                                               const std::string& as_none) {
    return of_dropdownvalue(ai_row, as_dropdown_field, as_code, as_description, al_value, al_default_value, as_none);
}

std::string record_form_page::of_notassigned() { return of_text("general items", "notassigned", "(Not Assigned)"); }

// ---- the client script ---------------------------------------------------------------------

record_script::form_data record_form_page::script_data() {
    record_script::form_data data = of_formscript();
    data.checks = of_submitchecks();
    data.none = of_notassigned();
    return data;
}

std::string record_form_page::page_script() {
    if (ii_user_type != 1) return "";
    return engine::page_script(record_script::kDataBlockId, record_script::page_data(script_data()),
                               {record_script::record_form_js()});
}

std::string record_form_page::of_getjavascript() {
    if (ii_user_type != 1) return "";
    const bool links = !of_formscript().links.empty();
    return "<SCRIPT language=JavaScript>" + of_getonsubmitjavascript() + (links ? of_getclickedjavascript() : "") +
           of_getitemchangedjavascript(of_notassigned()) + of_getsetfocusjavascript() + "\n</SCRIPT>";
}

std::string record_form_page::of_getonsubmitjavascript() {
    is_ini = of_getlanguageinifile();
    return record_script::onsubmit_function(of_submitchecks());
}

std::string record_form_page::of_getitemchangedjavascript(const std::string& as_none) {
    return record_script::itemchanged_function(as_none, of_formscript().codes);
}

std::string record_form_page::of_getsetfocusjavascript() {
    return record_script::setfocus_function(of_formscript().focus);
}

std::string record_form_page::of_getclickedjavascript() {
    const record_script::form_data data = of_formscript();
    return record_script::clicked_function(data.links, data.changes);
}

std::string record_form_page::of_getmandatoryjavascript(int16_t ai_mandatory, const std::string& as_column,
                                                        const std::string& as_html_column,
                                                        const std::string& as_errmsg) {
    return record_script::mandatory_block(ai_mandatory, as_column, as_html_column, as_errmsg);
}
