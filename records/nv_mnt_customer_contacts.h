// nv_mnt_customer_contacts: one named contact of a customer
// (qvMntCustomercontact.asp and qvMntCustomerContacts.asp for an existing
// contact, qvAddCustomerContact.asp for a new one), a record detail page
// (record_form_page). The page stamps the row before it is shown;
// uo_contact_serviceclass checks a save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/record_form_page.h"

class nv_mnt_customer_contacts : public record_form_page {
public:
    nv_mnt_customer_contacts() { ii_current_tab = 3; }

    // ---- properties, in the interface's order --------------------------------
    // iv_logfile, il_logged_by, is_durationformat (never used), ii_user_type,
    // ii_current_tab, is_ini, is_browsername: record_form_page
    int32_t il_cust_no = 0;
    bool ib_new_contact = false;
    bool ib_display_only = false;
    // is_rights: records_page
    int16_t ii_contact_title = 0, ii_contact_email = 0, ii_contact_phone = 0, ii_contact_mobile = 0,
            ii_contact_fax = 0;
    std::string is_contact_name;

    // ---- own methods, in the interface's order -------------------------------
    // onetripex (record_form_page), as_argstring: "cust_no\nconn\nuser" (a
    // new contact) or "cust_no\ncontact name\nconn\nuser".
    int16_t of_translate() override;
    // Creator and modifier of row ai_row are the user: 0, or the second
    // setting's result when not 1. The page stamps rows itself.
    int16_t of_setdefaults(int16_t ai_row);
    std::string of_generate_buttons() override;
    // [contact dialog] contactdetails + " - " + the trimmed name (HTML).
    std::string of_gettitle() override;
    // Reads the contact flags of SYSPARAMS.CUST_MANDATORY_FIELDS. Always 1.
    int16_t of_getmandatory();

protected:
    const form_traits& of_traits() const override;
    void of_readfields(const std::vector<std::string>& as_own) override;
    bool of_isnew() const override { return ib_new_contact; }
    std::string of_bindform(const std::string& as_objectname, const std::string& as_selflink,
                            const std::string& as_selflinkargs) override;
    long of_retrieverecord() override;
    // The stamps travel to the browser with the row and are written by the
    // next save.
    bool of_preparenewrow(int32_t al_row) override { return of_stamprow(al_row, true, il_logged_by, il_cust_no); }
    bool of_prepareshownrow(int32_t al_row) override { return of_stamprow(al_row, false, il_logged_by, il_cust_no); }
    std::string of_savelink() override;
    std::string of_deletelink() override;
    record_tabs::strip of_tabstrip() override;
    std::vector<record_script::check> of_submitchecks() override;
    record_script::form_data of_formscript() override;
};
