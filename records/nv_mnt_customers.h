// nv_mnt_customers: the customer details page (qvMntCustomers.asp for an
// existing customer, qvAddCustomer.asp for a new one). A technician sees one
// customer as a form, editable when he may add (a new customer) or edit,
// else read only, and saves or deletes it by his rights; the save goes
// through uo_customer_serviceclass. One onetripex call answers the page,
// "SessionEnded", "SUCCESS" after a save or delete, "" after a lower-case
// "update", the error page of a failed save or delete, the
// insufficient-rights page, or an error text alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/nv_logfile.h"
#include "records/customer_details_script.h"
#include "records/customer_tabs.h"
#include "records/records_page.h"

class nv_mnt_customers : public records_page {
public:
    // ---- properties, in the interface's order --------------------------------
    nv_logfile iv_logfile;  // the log writer (not on the automation interface)
    int32_t il_logged_by = 0;
    std::string is_durationformat;  // no effect
    int16_t ii_user_type = 0;
    std::string is_ini;
    std::optional<int32_t> il_cust_no = 0;  // null for a new customer
    std::string is_browsername;
    bool ib_new_cust = false;
    bool ib_displayonly = false;
    // is_rights: records_page
    int16_t ii_custaddress = 0, ii_website = 0, ii_customer_group = 0, ii_customer_status = 0,
            ii_cust_reference = 0, ii_phone = 0, ii_fax = 0, ii_account_manager = 0;

    // ---- own methods, in the interface's order -------------------------------
    // as_argstring: "conn\nuser" (a new customer) or "cust_no\nconn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the form from language.ini (blank texts keep the form's
    // labels) and the reference label from SYSPARAMS. Always 1.
    int16_t of_translate() override;
    // of_get_technician_access_index: records_page.
    // Creator and modifier of row ai_row are the user; the second setting's
    // result when not 1. The page sets them itself.
    int16_t of_setdefaults(int16_t ai_row);
    // The script block of a technician's page by contract (empty for others).
    std::string of_getjavascript();
    std::string of_getonsubmitjavascript();
    std::string of_getitemchangedjavascript(const std::string& as_none);
    // Shows a drop-down at the row's code (al_value, null: the default):
    // 1, or the failing setting's result.
    int16_t of_setdropdown_value(int16_t ai_row, const std::string& as_dropdown_field, const std::string& as_code,
                                 const std::string& as_description, int32_t al_value, int32_t al_default_value,
                                 const std::string& as_none);
    // Fills the three drop-down lists: "" or the error that stopped a fill.
    std::string of_populatedddws();
    // Shows each drop-down at the row's code: 1, or -1 at the first failure.
    int16_t of_setdropdowns(int16_t ai_row);
    std::string of_getsetfocusjavascript();
    // of_check_rights, of_geterrormessage: records_page.
    // The Submit and Delete buttons by the rights and the form's state.
    std::string of_generate_buttons();
    // Binds the editable or the read-only form by the rights: "" or the error.
    std::string of_init_dw(const std::string& as_objectname, const std::string& as_selflink,
                           const std::string& as_selflinkargs);
    // [customer details tab] tabname + " - " + the customer's name (HTML).
    std::string of_gettitle();
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    std::string of_getmandatoryjavascript(int16_t ai_mandatory, const std::string& as_column,
                                          const std::string& as_html_column, const std::string& as_errmsg);
    // Reads the customer flags of SYSPARAMS.CUST_MANDATORY_FIELDS. Always 1.
    int16_t of_getmandatory();
    // SYSPARAMS.CUST_REF_LABEL, or "" without exactly one SYSPARAMS row.
    std::string of_get_cust_ref_label();
    // of_getcustomername: records_page.

private:
    // The customer tab strip as this page draws it.
    customer_tabs::request tab_request();
    // The submit checks in order (reads the mandatory flags).
    std::vector<record_script::check> submit_checks();
    // The page's own script files with their data block (technicians).
    std::string page_script();
    // The delete answer: "SUCCESS", the error page or "".
    std::string delete_answer();
    std::string error_link() const;
    std::string none_text();

    std::optional<std::optional<std::string>> custom_tab_;  // read once a request
};
