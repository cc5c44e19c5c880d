// nv_logged_calls: the call form. A customer logs a new support call on it;
// a technician logs a new call for any customer or edits an existing one.
// One onetripex call turns one request into the page, "SessionEnded",
// "CallNotFound", the insufficient-rights page, the empty text after a new
// call was saved, or an error text alone. The save itself is prepared by
// uo_logcall_serviceclass; the client script comes from
// logged_calls_script.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calls/common/call_custom_tab.h"
#include "calls/form/logged_calls_script.h"
#include "engine/nv_remote_datawindow.h"

class nv_logged_calls : public nv_remote_datawindow {
public:
    // ---- properties, in the interface's order --------------------------------
    int16_t ii_user_type = 0;      // 1 technician, 2 customer
    int32_t il_logged_by = 0;      // the requesting user
    int32_t il_cust_no = 0;        // a customer's own customer number (USERS.CUST_NO)
    int32_t il_call_no = 0;        // the call the tab scripts know
    int32_t il_timezoneoffset = 0; // the browser's offset in seconds
    std::string is_ini;            // language.ini
    std::string is_durationformat; // SYSPARAMS.SYSTEM_DURATIONFORMAT of the form
    std::string is_rights;         // a technician's rights string
    std::string is_browsername;
    int16_t ii_contactname = 0, ii_product = 0, ii_serial_no = 0, ii_category = 0, ii_subcategory = 0,
            ii_assignedto = 0, ii_calltype = 0, ii_callduration = 0, ii_problem = 0, ii_solution = 0,
            ii_callstatus = 0, ii_callpriority = 0, ii_calldescription = 0, ii_customer_contract = 0,
            ii_totalduration = 0;
    bool ib_new_call = false;      // the argument string has the new-call layout

    // ---- request cycle (nv_logged_calls.cpp) ---------------------------------
    // as_argstring: "cust_no\nuser_id\nconn_id\ntz" for a new call,
    // "cust_no\nuser_id\nconn_id\ncall_no\ntz" for an existing one (tz in
    // minutes). See the class comment for the results.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the form from language.ini; blank entries keep the form's
    // texts. Always 1.
    int16_t of_translate() override;

    // ---- own members, in the interface's order -------------------------------
    std::string of_getupdatestartjavascript();
    // Reads SYSPARAMS.MANDATORY into the ii_ properties; always 1.
    int16_t of_getmandatory();
    std::string of_getmandatoryjavascript(int16_t ai_mandatory, const std::string& as_column,
                                          const std::string& as_html_column, const std::string& as_errmsg);
    // Fills the form's drop-down lists: "" or the database error that
    // stopped a fill.
    std::string of_populatedddws(int16_t ai_user_type, int32_t al_cust_no);
    // The customer view: hides the optional fields the organisation does not
    // show and closes the gaps. 0 for technicians, else 1.
    int16_t of_setpositions();
    std::string of_getitemchangedjavascript(const std::string& as_none);
    std::string of_getcalcdurationjavascript();
    std::string of_convertdurationsjavascript();
    std::string of_getonsubmitjavascript();
    std::string of_getitemerrorjavascript();
    // Binds the form of the user type: "" or the set-up's error text.
    std::string of_init_dw(const std::string& as_objectname, const std::string& as_browsername,
                           const std::string& as_selflink, const std::string& as_selflinkargs);
    // "" when the technician may log (new) or edit (existing) a call, else
    // the insufficient-rights message page.
    std::string of_check_rights(int32_t al_user_id, const std::string& as_objectname,
                                const std::string& as_browsername, const std::string& as_selflink,
                                const std::string& as_selflinkargs);
    std::string of_getsetfocusjavascript(const std::string& as_none);
    // Shows each drop-down at the row's code: 1, or -1 at the first failure.
    int16_t of_setdropdowns(int16_t ai_row);
    // A new row's defaults: 1, or the first failing setting's result.
    int16_t of_setdefaults(int16_t ai_row);
    int16_t of_convert_to_hhmmss(int32_t al_duration, int16_t& ai_hrs, int16_t& ai_mins, int16_t& ai_secs);
    // Date masks and duration controls of the technician form; always 1.
    int16_t of_setformats(int16_t ai_row);
    // Sets drop-down column as_dropdown_field to the code al_value (its
    // child gets a placeholder entry when empty): 1 or the failing result.
    int16_t of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field, const std::string& as_code,
                                 const std::string& as_description, int32_t al_value, int32_t al_default_value,
                                 const std::string& as_none);
    std::string of_getstopwatchjavascript();
    std::string of_getbuttonclickedjavascript();
    // [support menu] logcall, "Log a Support Call".
    std::string of_gettitle();
    // Tab captions: Call Details, (technicians) the custom-field tab when
    // visible and Additional Calls. Always 1.
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    // Tab attributes, one per caption; answers "".
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // The serial number's drop-down: only the row and the value are used.
    int16_t of_setdropdownstring_value(int16_t ai_row, const std::string& as_dropdown_field,
                                       const std::string& as_code, const std::string& as_description,
                                       const std::string& as_value, const std::string& as_default_value,
                                       const std::string& as_none);
    std::string of_getelementjavascript();
    std::string of_getjavascript();
    std::string of_getsubcategories();
    std::string of_getserialjavascript(const std::string& as_none);
    std::string of_getcontractjavascript(const std::string& as_none);

protected:
    // The drop-downs of the user type's form that the browser fills from
    // their shared list address: lists of cached tables that depend on
    // neither the customer nor the script.
    static std::span<const std::string_view> client_list_columns(int16_t ai_user_type);
    // Names each client list's address on the form: "" or the Modify's
    // error. Nothing without versions (list cache off).
    std::string of_setclientlists();
    // of_populatedddws for the drop-down of column as_only, or every one
    // when it is "".
    std::string populate_dddws(int16_t ai_user_type, int32_t al_cust_no, std::string_view as_only);
    // The technician form's lists that the browser rebuilds (sub-category by
    // category, serial number by customer and product, contract by
    // customer): a posted choice must be such a row of the database.
    bool of_offeredchoice(int32_t al_row, const std::string& as_column, const platform::Value& a_value,
                          bool ab_listed) override;

private:
    // The drop-down setter with a null code (the placeholder).
    int16_t set_dropdown(int32_t row, const std::string& dropdown, const std::string& code,
                         const std::string& description, std::optional<int32_t> value, int32_t default_value,
                         const std::string& placeholder);
    // Sets the drop-downs that hold one customer's rows (serial numbers of
    // the row's customer and product, the customer's contracts) up for the
    // row, unless they are set up for those already: 1, or -1.
    int16_t of_customerdropdowns(int32_t al_row);
    // A number item of a row as a long; null, no number or out of range: nullopt.
    std::optional<int32_t> item_long(int32_t row, const std::string& column);
    // What the script builders read of this request.
    logged_calls_script_context script_context();
    // Takes back what a script builder learnt (call number, mandatory levels).
    void take_script_context(const logged_calls_script_context& ctx);
    // Whether the call custom-field tab is shown ("" name: not visible).
    bool custom_fields_tab(std::string& as_tabname);
    // The requesting customer's own customer number (USERS.CUST_NO), 0 when none.
    int32_t of_usercustomer(int32_t al_user_id);
    // The page around a generated form: submit button, script, tabs, chrome.
    std::string of_page(const std::string& as_generated);
    // The page's text when a drop-down list could not be read: the database's reason.
    std::string list_error();
    // The page's own script files with their data block (docs/page-scripts.md);
    // nullopt when the required fields could not be read.
    std::optional<std::string> page_script();
    // [general items] none, "(None)".
    std::string none_text();

    // The custom-field tab test of this request, read once (null: not yet).
    call_custom_tab custom_tab_;
    // The customer and product of_customerdropdowns set the lists up for.
    std::optional<std::pair<int32_t, int32_t>> customer_dropdowns_;
};
