// record_form_page: the request cycle of the record detail pages (customer,
// product, contact, customer product). A technician sees the record as a
// form, editable when he may add (a new record) or edit, else read only,
// and saves or deletes it by his rights; the page's service class checks
// a save. One onetripex call answers the page, "SessionEnded", "SUCCESS"
// after a save or delete, "" after another letter case of those actions,
// the error page of a failed save or delete, the insufficient-rights page,
// or an error text alone. Each page says what it is (of_traits), reads its
// own fields, binds and retrieves its record and draws what is its own:
// labels, title, tab strip, the delete prompt and the script's checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/nv_logfile.h"
#include "records/customer_details_script.h"
#include "records/records_page.h"

class record_form_page : public records_page {
public:
    // ---- properties every detail page has -------------------------------------------
    nv_logfile iv_logfile;  // the log writer (not on the automation interface)
    int32_t il_logged_by = 0;
    std::string is_durationformat;  // no effect
    std::string is_ini;
    std::string is_browsername;
    // is_rights, ii_user_type, ii_current_tab: records_page

    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) final;

    // ---- members that return script by contract (technicians only) --------------------
    // "<SCRIPT language=JavaScript>", dwClient_OnSubmit, dwClient_Clicked
    // (pages with links), dwClient_ItemChanged, f_setfocus, "\n</SCRIPT>".
    std::string of_getjavascript();
    // dwClient_OnSubmit with the page's checks; sets is_ini.
    std::string of_getonsubmitjavascript();
    std::string of_getitemchangedjavascript(const std::string& as_none);
    std::string of_getsetfocusjavascript();
    std::string of_getclickedjavascript();
    // The check of one field for flag 1; "" for any other flag.
    std::string of_getmandatoryjavascript(int16_t ai_mandatory, const std::string& as_column,
                                          const std::string& as_html_column, const std::string& as_errmsg);
    // The Submit and Delete buttons by the rights and the form's state.
    virtual std::string of_generate_buttons() = 0;
    // Shows a drop-down at the row's code (al_value; the default when the
    // list is empty): 1, or the failing setting's result
    // (records_page::of_dropdownvalue).
    int16_t of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field, const std::string& as_code,
                                 const std::string& as_description, int32_t al_value, int32_t al_default_value,
                                 const std::string& as_none);

protected:
    // What a page is.
    struct form_traits {
        int min_fields = 0, max_fields = 0;  // its own fields of the argument string
        // The rights: a new record's save needs add or edit, an existing
        // one's edit; the form is editable with them, Delete needs del.
        const char* add;
        const char* edit;
        const char* del;
        const char* service_class;            // the save checks registered with the form
        const char* editable;                 // the editable definition (a read-only form's delete)
        std::vector<record_guard::key> keys;  // what a read-only form's deleted rows must be
        const char* noun;                     // "customer": in the page's own failure texts
        const char* title_section;            // [title_section] tabname: the error pages' title
        const char* title_english;
        // A failure to bind or retrieve stands in front of the form, instead
        // of being the whole answer.
        bool error_before_form = false;
    };
    virtual const form_traits& of_traits() const = 0;

    // ---- the page's own steps, in the cycle's order ------------------------------------
    // Takes the page's own fields of the argument string (their number is
    // within the traits').
    virtual void of_readfields(const std::vector<std::string>& as_own) = 0;
    // True for a request for a new record.
    virtual bool of_isnew() const = 0;
    // Binds the editable form (of_editable) or the read-only one and sets
    // the page's display flag: "" or the error.
    virtual std::string of_bindform(const std::string& as_objectname, const std::string& as_selflink,
                                    const std::string& as_selflinkargs) = 0;
    // Retrieves the record: the retrieval's result (0 when there is none to read).
    virtual long of_retrieverecord() = 0;
    // The reason shown for a refused or failed save: the last error's text.
    virtual std::string of_failuretext(int16_t ai_rc, long al_errorsbefore);
    // Fills a new row al_row, and then the row shown (new or not): false
    // when a value that the save relies on did not take.
    virtual bool of_preparenewrow(int32_t al_row) = 0;
    virtual bool of_prepareshownrow(int32_t al_row) = 0;
    // The Return links of a failed save and of a failed delete.
    virtual std::string of_savelink() = 0;
    virtual std::string of_deletelink() { return of_savelink(); }
    // The submit checks in order, and the rest of the form's script data
    // (drop-down codes, the field focused first, Clicked links, the changes
    // question); checks and placeholder are the base's.
    virtual std::vector<record_script::check> of_submitchecks() = 0;
    virtual record_script::form_data of_formscript() = 0;

    // ---- for the pages ------------------------------------------------------------------
    // Whether the user gets the editable form.
    bool of_editable();
    // The button paragraph with the traits' rights, the row's state and the
    // delete prompt as record_buttons::delete_prompt gives it.
    std::string of_buttons(bool ab_delete_needs_row, bool ab_has_row, const std::string& as_prompt);
    // The placeholder of the drop-downs' script: [general items] notassigned.
    std::string of_notassigned();

private:
    // Binds, registers the service class and retrieves: "" or the error (HTML).
    std::string bind_record(const std::string& as_objectname, const std::string& as_selflink,
                            const std::string& as_selflinkargs);
    // Applies the posted action: the answer, or nothing when the form is
    // shown (after a refused save, as posted, with as_refusal at its head).
    std::optional<std::string> apply_action(const std::string& as_action, const std::string& as_context,
                                            std::string& as_refusal);
    std::string delete_answer();
    std::string prepare_failure();
    std::string title();
    // The form, its buttons and script below the title and tabs (as_text
    // first); or the error of a drop-down list that could not be read.
    std::string form_page(std::string as_text);
    // The page's script file with its data block (technicians).
    std::string page_script();
    // The script data with the checks and placeholder.
    record_script::form_data script_data();
};
