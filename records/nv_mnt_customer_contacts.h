// nv_mnt_customer_contacts: one named contact of a customer
// (qvMntCustomercontact.asp and qvMntCustomerContacts.asp for an existing
// contact, qvAddCustomerContact.asp for a new one). A technician sees the
// contact as a form, editable when he may add (a new contact) or edit,
// else read only, and saves or deletes it by his rights. The page stamps
// the row before it is shown; uo_contact_serviceclass checks a save. One
// onetripex call answers the page, "SessionEnded", "SUCCESS" after a save
// or delete, "" after another letter case of those actions, the error page
// of a failed save or delete, or the insufficient-rights page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/nv_logfile.h"
#include "records/customer_details_script.h"
#include "records/customer_tabs.h"
#include "records/records_page.h"

class nv_mnt_customer_contacts : public records_page {
public:
    // ---- properties, in the interface's order --------------------------------
    nv_logfile iv_logfile;  // the log writer (not on the automation interface)
    int32_t il_logged_by = 0;
    std::string is_durationformat;  // never used
    int16_t ii_user_type = 0;
    int16_t ii_current_tab = 3;
    std::string is_ini;
    int32_t il_cust_no = 0;
    std::string is_browsername;
    bool ib_new_contact = false;
    bool ib_display_only = false;
    // is_rights: records_page
    int16_t ii_contact_title = 0, ii_contact_email = 0, ii_contact_phone = 0, ii_contact_mobile = 0,
            ii_contact_fax = 0;
    std::string is_contact_name;

    // ---- own methods, in the interface's order -------------------------------
    // as_argstring: "cust_no\nconn\nuser" (a new contact) or
    // "cust_no\ncontact name\nconn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    int16_t of_translate() override;
    // of_get_technician_access_index: records_page.
    // Creator and modifier of row ai_row are the user: 0, or the second
    // setting's result when not 1. The page stamps rows itself.
    int16_t of_setdefaults(int16_t ai_row);
    std::string of_getjavascript();
    std::string of_getonsubmitjavascript();
    std::string of_getitemchangedjavascript(const std::string& as_none);
    std::string of_getsetfocusjavascript();
    // of_check_rights, of_geterrormessage: records_page.
    std::string of_generate_buttons();
    // of_getcustomername: records_page.
    std::string of_getclickedjavascript();
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // [contact dialog] contactdetails + " - " + the trimmed name (HTML).
    std::string of_gettitle();
    std::string of_getmandatoryjavascript(int16_t ai_mandatory, const std::string& as_column,
                                          const std::string& as_html_column, const std::string& as_errmsg);
    // Reads the contact flags of SYSPARAMS.CUST_MANDATORY_FIELDS. Always 1.
    int16_t of_getmandatory();

private:
    customer_tabs::request tab_request();
    std::vector<record_script::check> submit_checks();
    std::string page_script();
    // [web items] changesdetected: asked before a link leaves a changed row.
    std::string changes_text();
    // The error page of a failed save or delete with its Return link.
    std::string failure_page(int32_t al_code, const std::string& as_text, const std::string& as_link);
    // Stamps the row shown: a new row's creator, customer and dates; the
    // modification date of any row. False when a stamp did not take.
    [[nodiscard]] bool stamp_row(int32_t al_row, bool ab_new);
    // The page shown when stamp_row failed.
    std::string stamp_failure();

    std::optional<std::optional<std::string>> custom_tab_;
};
