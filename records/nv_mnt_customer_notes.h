// nv_mnt_customer_notes: the free notes of one customer
// (qvMntCustomerNotes.asp), the last tab of the customer tab strip. A
// technician with EDITNOTES edits them, others read them; a save writes
// CUSTOMERS.NOTES of that customer and shows the page again with the saved
// text (never "SUCCESS"). A customer that does not exist gets a read-only,
// empty page without Submit: the page never inserts a customer. One
// onetripex call answers the page, "SessionEnded" or the insufficient-rights
// page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/customer_tabs.h"
#include "records/records_page.h"

class nv_mnt_customer_notes : public records_page {
public:
    int16_t ii_user_type = 0;
    int16_t ii_current_tab = 4;
    int32_t il_cust_no = 0;
    // is_rights: records_page
    std::string is_ini;
    int32_t il_logged_by = 0;
    bool ib_display_only = false;

    // as_argstring: "cust_no\nconn\nuser".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // [notes dialog] title relabels notes_t. Always 1.
    int16_t of_translate() override;
    // Puts il_cust_no into cust_no of the current row: that setting's result.
    int16_t of_setdefaults();
    // of_getcustomername, of_check_rights: records_page.
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // [customer notes tab] tabname + " - " + the customer's name (HTML).
    std::string of_gettitle();

private:
    customer_tabs::request tab_request();
    std::optional<std::optional<std::string>> custom_tab_;
};
