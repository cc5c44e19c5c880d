// nv_mnt_customers: the customer details page (qvMntCustomers.asp for an
// existing customer, qvAddCustomer.asp for a new one), a record detail page
// (record_form_page) whose save goes through uo_customer_serviceclass. A
// new customer, or one that does not exist, is saved under a number from
// the key counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record_form_page.h"

class nv_mnt_customers : public record_form_page {
public:
    // ---- properties, in the interface's order --------------------------------
    // iv_logfile, il_logged_by, is_durationformat, ii_user_type, is_ini,
    // is_browsername: record_form_page
    std::optional<int32_t> il_cust_no = 0;  // null for a new customer
    bool ib_new_cust = false;
    bool ib_displayonly = false;
    // is_rights: records_page
    int16_t ii_custaddress = 0, ii_website = 0, ii_customer_group = 0, ii_customer_status = 0,
            ii_cust_reference = 0, ii_phone = 0, ii_fax = 0, ii_account_manager = 0;

    // ---- own methods, in the interface's order -------------------------------
    // onetripex (record_form_page), as_argstring: "conn\nuser" (a new
    // customer) or "cust_no\nconn\nuser".
    // Relabels the form from language.ini (blank texts keep the form's
    // labels) and the reference label from SYSPARAMS. Always 1.
    int16_t of_translate() override;
    // Creator and modifier of row ai_row are the user; the second setting's
    // result when not 1. The page sets them itself.
    int16_t of_setdefaults(int16_t ai_row);
    // of_setdropdown_value: record_form_page.
    // Fills the three drop-down lists: "" or the error that stopped a fill.
    std::string of_populatedddws();
    // Shows each drop-down at the row's code: 1, or -1 at the first failure.
    int16_t of_setdropdowns(int16_t ai_row);
    // The Submit and Delete buttons by the rights and the form's state.
    std::string of_generate_buttons() override;
    // Binds the editable or the read-only form by the rights: "" or the error.
    std::string of_init_dw(const std::string& as_objectname, const std::string& as_selflink,
                           const std::string& as_selflinkargs);
    // [customer details tab] tabname + " - " + the customer's name (HTML).
    std::string of_gettitle() override;
    // Reads the customer flags of SYSPARAMS.CUST_MANDATORY_FIELDS. Always 1.
    int16_t of_getmandatory();
    // SYSPARAMS.CUST_REF_LABEL, or "" without exactly one SYSPARAMS row.
    std::string of_get_cust_ref_label();

protected:
    const form_traits& of_traits() const override;
    void of_readfields(const std::vector<std::string>& as_own) override;
    bool of_isnew() const override { return ib_new_cust; }
    std::string of_bindform(const std::string& as_objectname, const std::string& as_selflink,
                            const std::string& as_selflinkargs) override;
    long of_retrieverecord() override;
    bool of_preparenewrow(int32_t al_row) override;
    bool of_prepareshownrow(int32_t al_row) override;
    // A customer not yet saved has no page of its own: back to a new one.
    std::string of_savelink() override;
    record_tabs::strip of_tabstrip() override;
    std::vector<record_script::check> of_submitchecks() override;
    record_script::form_data of_formscript() override;

private:
    std::string none_text();
};
