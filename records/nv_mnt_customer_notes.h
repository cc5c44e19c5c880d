// nv_mnt_customer_notes: the free notes of one customer
// (qvMntCustomerNotes.asp), the last tab of the customer tab strip; a
// notes page (record_notes_page) whose right is EDITNOTES and whose save
// writes CUSTOMERS.NOTES.
#pragma once

#include <cstdint>
#include <string>

#include "records/record_notes_page.h"

class nv_mnt_customer_notes : public record_notes_page {
public:
    nv_mnt_customer_notes() { ii_current_tab = 4; }

    // ii_user_type, ii_current_tab: records_page
    int32_t il_cust_no = 0;
    // is_rights: records_page; is_ini, il_logged_by, ib_display_only: record_notes_page

    // onetripex, of_translate, of_setdefaults: record_notes_page;
    // of_getcustomername, of_check_rights: records_page.
    // [customer notes tab] tabname + " - " + the customer's name (HTML).
    std::string of_gettitle() override;

protected:
    const notes_traits& of_traits() const override;
    int32_t& of_recordno() override { return il_cust_no; }
    record_tabs::strip of_tabstrip() override;
};
