// custom_field_page: what the custom-field edit and view pages share
// (qvCustomFields.asp, qvViewCustomFields.asp): the argument string (kind,
// number, connection, user), the record check, who may edit or view which
// record, the title, the record's tab strip and the refusal pages.
//
// Record kinds are "L" (a call), "C" (a customer) and "P" (a product). The
// pages check on the server, before anything is read or written, that the
// kind is one of these and that the record exists; then the rights:
//   edit  "L" a technician with EDITCALLDETAILS on an open call,
//         "C" a technician with EDITCUSTOMER, "P" one with EDITPRODUCT;
//   view  "L" a technician, or a customer user for a call he may see
//         (call_visible_to), "C" and "P" technicians only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nv_html.h"
#include "engine/nv_remote_datawindow.h"

class custom_field_page : public nv_remote_datawindow {
public:
    int16_t ii_user_type = 0;
    int32_t il_system_no = 0;
    int32_t il_user_id = 0;
    std::string is_system_type;

    // False when the call is closed; true otherwise, also when it is not found.
    bool of_iscallopen(int32_t al_system_no);
    // Writes is_system_type and il_system_no into the current row: the
    // result of the second write.
    int16_t of_setdefaults();
    // The tab labels (HTML): the record kind's strip with the custom-field
    // tab at position 2. Always 1.
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    // sys_fields_tabname + " - " + the record's call number, customer name
    // or product description (HTML); "" for another kind.
    std::string of_gettitle();
    // PRODUCTS.DESCRIPTION of the product; "" when there is none.
    std::string of_getproductname(int32_t al_prodno);
    // CUSTOMERS.CUST_NAME of the customer; "" when there is none.
    std::string of_getcustomername(int32_t al_custno);

protected:
    // The record kinds and how a request for one may go on.
    enum class verdict { ok, bad_kind, no_record, no_rights };

    // Starts a request: reads the argument string (four fields, else none,
    // and the check-in is made with connection 0), checks in and reads the
    // user type. False when the session has ended.
    bool of_beginrequest(const std::string& as_argstring);
    // Whether the request's user may edit (ab_edit) or view the request's
    // record; the record check comes first.
    verdict of_checkrecord(bool ab_edit);
    // The page answering a verdict other than ok: a message in the chrome.
    std::string of_refusalpage(verdict a_verdict);

    // The target of tab n (1, 3, 4, 5) of the request's kind, followed by
    // the record number; "" when the kind has no such tab.
    std::string of_tabtarget(int ai_tab);
    // The targets of the strip's tabs in order; "" at position 2.
    std::vector<std::string> of_tabtargets();
    // The text of language.ini (the request's file) with its English default.
    std::string of_text(std::string_view as_section, std::string_view as_key, std::string_view as_default);
    nv_html of_html();
    // The page: "\n" and the chrome around the title, the tabs and as_body.
    std::string of_page(const std::string& as_body, const std::vector<std::string>& as_tabsjava);
    // sys_fields_tabname of row 1 ("" without a row).
    std::string of_tabname();
    // A long item of the current row; nullopt when null or not a number.
    std::optional<int32_t> of_itemlong(int32_t al_row, const std::string& as_column);
    bool of_sqlserver();

private:
    bool of_exists();
    // of_iscallopen of the request's call, read once per request.
    bool of_requestcallopen();
    std::optional<bool> call_open_;
    bool of_hasright(const std::string& as_access, bool ab_maintenance);
    std::optional<std::string> rights_;
};

namespace custom_fields {

// The record kinds the pages serve.
bool known_kind(std::string_view as_kind);
// A field of an argument string as a long: surrounding blanks allowed,
// anything else (or beyond 32 bits) gives 0.
int32_t to_long(std::string_view as_text);
// The strip's cell attributes for as_targets (of_tabtargets), from the
// page's script file as_script (its template "tab"): a cell with a target
// calls the script's hd_custom_fields_tab with its position, whose target
// the script takes from its data block ("tabs"); "" without.
std::vector<std::string> tab_attributes(std::string_view as_script, const std::vector<std::string>& as_targets);

}  // namespace custom_fields
