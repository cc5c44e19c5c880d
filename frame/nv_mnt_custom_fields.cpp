// The custom-field edit page: request cycle, controls, drop-downs and script.
#include "frame/nv_mnt_custom_fields.h"

#include <nlohmann/json.hpp>

#include "config/db_error_message.h"
#include "config/language.h"
#include "engine/page_class.h"
#include "engine/page_script.h"
#include "platform/automation/library.h"
#include "platform/dw/html/html.h"
#include "platform/text.h"
#include "platform/value.h"

namespace custom_fields_script {
// The edit page's script text. One text feeds the page script, the tab attributes and the
// item-error handler, so they stay in step.
std::string_view custom_fields_edit_js();
}

std::string nv_mnt_custom_fields::onetripex(const std::string& as_objectname, const std::string& as_argstring,
                                            const std::string& /*as_browsername*/, const std::string& as_selflink,
                                            const std::string& as_selflinkargs, const std::string& as_action,
                                            const std::string& as_context) {
    // A request whose arguments do not start a session gets the bare text "SessionEnded", not a
    // page.
    if (!of_beginrequest(as_argstring)) return "SessionEnded";
    // true asks for the edit check (the view page passes false). Any verdict but ok answers its
    // refusal page before anything is retrieved.
    if (const verdict v = of_checkrecord(true); v != verdict::ok) return of_refusalpage(v);
    // The page saves; it never deletes a values row.
    const std::string action = platform::text::lower(as_action) == "deleterow" ? std::string() : as_action;

    std::string error = of_init("d_mnt_web_custom_fields", as_objectname, "", as_selflink, as_selflinkargs);
    // Without its service class a save would go unchecked (the record's kind
    // and number, the values' length): no posted action then.
    bool checked = true;
    // Each step runs only while error is still empty. The retrieve argument is kind and number
    // joined by a newline: kind "C" and number 42 give "C\n42".
    if (error.empty()) {
        checked = setserverserviceclasses("uo_custom_fields_serviceclass") == 1;
        if (!checked)
            error = "The custom-field form's save checks are missing.";
        else if (retrieveex(is_system_type + "\n" + std::to_string(il_system_no)) < 0)
            error = getlasterrorstring();
    }
    // Escaped once here, so database and check messages show as text. The text of_failure returns
    // later is markup already and is not escaped again.
    error = platform::dw::html_escape(error);
    // The lists are filled before the posted action, which refuses a choice they do not offer.
    if (rowcount() > 0) of_init_dropdowns(1);
    // A form made for another record (its new row included) writes nothing.
    of_setformrecord("system_type", platform::Value(is_system_type));
    of_setformrecord("system_no", platform::Value(il_system_no));
    if (checked) {
        const int16_t rc = setaction(action, as_context);
        // Paging answers -4, which is not a failure. A posted "Update" counts only when setaction
        // returns exactly 1, so an Update answering 0 also shows the failure text. Without the
        // service class no action runs at all.
        if ((rc < 0 && rc != -4) || (action == "Update" && rc != 1)) error = of_failure();
    }

    // of_itemlong gives nullopt for a null column. A null or zero system_no in the current row is
    // taken as "no stored values".
    const std::optional<int32_t> stored = rowcount() > 0 ? of_itemlong(getrow(), "system_no") : std::nullopt;
    // Going through "NotModified!" first clears the default values' changed marks before the row
    // is marked "New!". A save with no field changed then inserts nothing.
    if (rowcount() > 0 && (!stored || *stored == 0)) {
        // No values row yet: a new, unchanged row, which a save inserts once a field is changed.
        of_setdefaults();
        (void)setitemstatusbycolnum(getrow(), 0, "Primary!", "NotModified!");
        (void)setitemstatusbycolnum(getrow(), 0, "Primary!", "New!");
    }
    // Runs after the row and its defaults are settled, since which controls go depends on the
    // current row's kinds and in-use flags.
    of_getpositions();

    // Page body order: escaped error text, generated form, submit button, then the page script
    // with its JSON data.
    std::string body = error + generate() + of_html().of_getsubmitbutton();
    // Today's date goes into the field data in ISO form for the item-error part of the script.
    // Tabs and the changes question come from the same helpers the tab attributes use.
    const nlohmann::json data = {
        {"fields", custom_fields::itemerror_fields(of_fields(getrow()), of_getlanguageinifile(),
                                                   platform::format_date_iso(platform::today_local()))},
        {"tabs", of_tabtargets()},
        {"changes", of_changestext()}};
    body += engine::page_script("custom_fields_data", data, {custom_fields_script::custom_fields_edit_js()});
    std::vector<std::string> tabsjava;
    of_gettabsjava(tabsjava);
    return of_page(body, tabsjava);
}

// A values row inserted by someone else since the form was made is a row
// changed by someone else, not a duplicate of the user's.
std::string nv_mnt_custom_fields::of_failure() {
    // Apart from the duplicate case, the DataStore's error markup is used. When that is empty, the
    // language file's savefailed text is used, escaped because it is plain text.
    if (config::db_error_class_of(getlasterror()) == config::db_error_class::duplicatevalue)
        return config::db_error_text(config::db_error_class::rowchanged);
    std::string text = of_geterrorhtml();
    if (text.empty())
        text = platform::dw::html_escape(config::language_text_not_blank(
            of_getlanguageinifile(), "common dialogs", "savefailed", "The changes could not be saved."));
    return "<P>" + text + "</P>";
}

// One entry per field, 1 through ii_additional_fields. With no current row (al_row below 1) every
// field is blank, kind 0 and not in use. A null choose_field_N reads as 0, so only a stored 1
// marks field N in use.
std::vector<custom_fields::field> nv_mnt_custom_fields::of_fields(int32_t al_row) {
    std::vector<custom_fields::field> out;
    for (int n = 1; n <= ii_additional_fields; ++n) {
        custom_fields::field f;
        f.n = n;
        const std::string k = std::to_string(n);
        f.label = al_row >= 1 ? getitemstring(al_row, "label_" + k).value_or("") : "";
        f.kind = al_row >= 1 ? of_itemlong(al_row, "sys_fields_datatype_" + k).value_or(0) : 0;
        f.in_use = al_row >= 1 && of_itemlong(al_row, "choose_field_" + k).value_or(0) == 1;
        out.push_back(std::move(f));
    }
    return out;
}

// false selects the edit form's set of controls to remove (the view page passes true). The results
// of modify are ignored, so the method answers 1 whatever happens.
int16_t nv_mnt_custom_fields::of_getpositions() {
    for (const custom_fields::field& f : of_fields(getrow()))
        for (const std::string& control : custom_fields::removed_controls(f, false))
            (void)modify("DESTROY " + control);
    return 1;
}

// Only in-use fields of kind custom_fields::kList get their drop-down. Entries are chosen by
// record kind and field number: kind "P", field 7 fills dddw_value_7 from "P\n7". With no rows
// nothing is filled.
int16_t nv_mnt_custom_fields::of_init_dropdowns(int16_t ai_row) {
    if (rowcount() < 1) return 1;
    for (const custom_fields::field& f : of_fields(ai_row))
        if (f.in_use && f.kind == custom_fields::kList)
            (void)of_populatedddw("dddw_value_" + std::to_string(f.n), is_system_type + "\n" + std::to_string(f.n));
    return 1;
}

// The tabs call the page's script, which asks first when the form holds changes.
int16_t nv_mnt_custom_fields::of_gettabsjava(std::vector<std::string>& as_tabsjava) {
    // Built from the same script text and tab targets as the page script data, so tab cells and
    // script agree.
    as_tabsjava = custom_fields::tab_attributes(custom_fields_script::custom_fields_edit_js(), of_tabtargets());
    return 1;
}

std::string nv_mnt_custom_fields::of_changestext() {
    // The default is used when the language file gives no text.
    return of_text("web items", "changesdetected",
                   "Changes have been detected,if you continue you will lose these changes. Continue?");
}

std::string nv_mnt_custom_fields::of_getitemerrorjavascript() {
    // The same fields and ISO date as the page data, so the standalone handler matches the
    // embedded one.
    return custom_fields::itemerror_script(custom_fields_script::custom_fields_edit_js(), of_fields(getrow()),
                                           of_getlanguageinifile(), platform::format_date_iso(platform::today_local()));
}

std::string nv_mnt_custom_fields::of_getjavascript() {
    return "<SCRIPT language=JavaScript>\r\n" + of_getitemerrorjavascript() + "\n</SCRIPT>";
}

using nv_mnt_custom_fields_class = page_class<nv_mnt_custom_fields>;

// Makes the four properties and the listed methods, with their argument names, reachable through
// the automation library under the class name "nv_mnt_custom_fields".
HD_REGISTER_CLASS(
    nv_mnt_custom_fields_class("nv_mnt_custom_fields")
        .property("ii_user_type", &nv_mnt_custom_fields::ii_user_type)
        .property("il_system_no", &nv_mnt_custom_fields::il_system_no)
        .property("il_user_id", &nv_mnt_custom_fields::il_user_id)
        .property("is_system_type", &nv_mnt_custom_fields::is_system_type)
        .method("onetripex", &nv_mnt_custom_fields::onetripex,
                {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
                 "as_context"})
        .method("of_getjavascript", &nv_mnt_custom_fields::of_getjavascript)
        .method("of_setdefaults", &nv_mnt_custom_fields::of_setdefaults)
        .method("of_getitemerrorjavascript", &nv_mnt_custom_fields::of_getitemerrorjavascript)
        .method("of_getpositions", &nv_mnt_custom_fields::of_getpositions)
        .method("of_gettabs", &nv_mnt_custom_fields::of_gettabs, {"as_tabs"})
        .method("of_gettitle", &nv_mnt_custom_fields::of_gettitle)
        .method("of_gettabsjava", &nv_mnt_custom_fields::of_gettabsjava, {"as_tabsjava"})
        .method("of_iscallopen", &nv_mnt_custom_fields::of_iscallopen, {"al_system_no"})
        .method("of_getproductname", &nv_mnt_custom_fields::of_getproductname, {"al_prodno"})
        .method("of_getcustomername", &nv_mnt_custom_fields::of_getcustomername, {"al_custno"})
        .method("of_init_dropdowns", &nv_mnt_custom_fields::of_init_dropdowns, {"ai_row"})
        .build());
