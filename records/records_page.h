// records_page: what every page of hdrecords shares (the customer,
// contact, product and customer-product pages, their lists and notes): the
// start of a request (argument string, check-in, user type), the
// maintenance rights lookup (of_get_technician_access_index,
// of_check_rights), the database error message of tressd.ini
// (of_geterrormessage), the customer's and product's names of the titles,
// the labels, the tab strips, the drop-down lists, the refusal and error
// pages, the mandatory flags of SYSPARAMS.CUST_MANDATORY_FIELDS and the
// writing of a posted delete. record_form_page, record_list_page and
// record_notes_page build the pages' request cycles on it.
//
// These pages are for technicians: a user of any other type gets the
// insufficient-rights page, and a right counts only on a technician's
// rights string. A posted action is checked against the rights before it
// reaches the engine (of_refuseaction), so nothing is written without them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/nv_html.h"
#include "engine/nv_remote_datawindow.h"
#include "records/customer_tabs.h"
#include "records/product_tabs.h"
#include "records/record_guard.h"

class records_page : public nv_remote_datawindow {
public:
    // ---- members every record page exposes ---------------------------------
    // 40 + N for the first visible detail column mntN of
    // d_mnt_maintenance_profile whose tag is as_access (exact case); 0 when
    // none. Replaces the base's lookup of support rights, also inside it.
    int16_t of_get_technician_access_index(const std::string& as_access) override;
    // Whether the user holds the maintenance right as_access; is_rights is
    // the user's rights string afterwards ("" for a user who is not a
    // technician). The automation member takes a 16-bit id; the pages use
    // of_hasright, which takes the whole id.
    bool of_check_rights(int16_t al_user_id, const std::string& as_access);
    // The message of tressd.ini's class of the database error number (HTML);
    // "" when the number is not classified.
    std::string of_geterrormessage(int32_t sqldbcode);
    // CUSTOMERS.CUST_NAME of the customer; "" when there is none (or null).
    std::string of_getcustomername(int32_t al_custno);
    // PRODUCTS.DESCRIPTION of the product; "" when there is none (or null).
    std::string of_productdescription(int32_t al_prodno);

    // The tab labels and their click attributes of the page's strip
    // (of_tabstrip); of_gettabs sets ii_current_tab. Always 1 and "".
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    std::string of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // The page's title (HTML).
    virtual std::string of_gettitle() { return ""; }

    std::string is_rights;      // the rights string of the last rights test
    int16_t ii_user_type = 0;   // the request's user type
    int16_t ii_current_tab = 1;  // the page's tab in its strip

protected:
    // ---- one request ------------------------------------------------------------
    // Splits the argument string "own fields\nconnection\nuser": true with
    // as_own, al_connection and al_user set when it holds ai_min to ai_max
    // own fields; else false with none set (the check-in then fails).
    static bool of_readargs(const std::string& as_argstring, int ai_min, int ai_max, std::vector<std::string>& as_own,
                            int32_t& al_connection, int32_t& al_user);
    // Checks the user in and reads his type (ii_user_type): "SessionEnded"
    // for a session that is not there, the insufficient-rights page for a
    // user who is not a technician where ab_technicians_only, else nothing:
    // the page goes on.
    std::optional<std::string> of_startrequest(int32_t al_connection, int32_t al_user_id, bool ab_technicians_only);
    // Starts a request of user al_user_id of type ai_user_type: rights read
    // before are forgotten. Call after the check-in.
    void of_beginrequest(int32_t al_user_id, int16_t ai_user_type);
    // of_check_rights with a 32-bit user id; the rights string is read once
    // per request and user.
    bool of_hasright(int32_t al_user_id, const std::string& as_access);

    // ---- pages --------------------------------------------------------------------
    nv_html of_html();
    // A text of language.ini (the request's file) with its English default;
    // a blank entry is blank.
    std::string of_text(std::string_view as_section, std::string_view as_key, std::string_view as_default);
    // The insufficient-rights page: the refusal form inside the chrome of
    // the request's user type ([common dialogs] norights, a Return link).
    std::string of_norightspage(int16_t ai_user_type);
    // The error page of a failed save or delete (of_displaymessage): the
    // message (HTML), a Return link to as_link and the title (HTML).
    std::string of_errorpage(const std::string& as_message, const std::string& as_link,
                             const std::string& as_title);
    // The message of a failed save: the tressd.ini message of al_code, else
    // as_text escaped (the engine's or database's text), else [common
    // dialogs] savefailed.
    std::string of_failuremessage(int32_t al_code, const std::string& as_text);

    // ---- the rights of a posted action -------------------------------------------
    // The rights a posted action needs, any one of each list: the exact
    // "Update" (a save) needs one of save, "deleterow" (any case) one of
    // del. Other actions write nothing and need none.
    struct action_rights {
        std::vector<std::string> save;
        std::vector<std::string> del;
    };
    // True when the posted action may run: it writes nothing, or the user
    // holds a right it needs.
    bool of_actionallowed(int32_t al_user_id, const std::string& as_action, const action_rights& a_rights);

    // ---- the delete flow -----------------------------------------------------------
    // After setaction("deleterow"): writes the deletion of the rows in the
    // delete buffer. An updatable form saves itself (update()); a read-only
    // form has no update table, so the rows go through a DataStore on the
    // editable definition as_editable, holding each row as it was read, so
    // that a row changed since is refused ("row changed") all the same;
    // they must be the requested record first (a_keys, record_guard.h),
    // which the updatable forms' service classes check themselves.
    // 1 deleted, -1 failed with al_code and as_text set.
    int16_t of_writedelete(const std::string& as_editable, const std::vector<record_guard::key>& a_keys,
                           int32_t& al_code, std::string& as_text);

    // ---- what the pages draw ---------------------------------------------------------
    // A form's label: its language text (section, key, English default) and
    // what follows it (":" for the forms' labels).
    struct record_label {
        const char* control;
        const char* section;
        const char* key;
        const char* english;
        const char* suffix = "";
    };
    // Relabels each control; a blank text keeps the form's own label.
    void of_relabel(std::span<const record_label> a_labels);
    // [as_section] tabname (default as_english) + " - " + as_name HTML-escaped.
    std::string of_recordtitle(std::string_view as_section, std::string_view as_english, std::string_view as_name);
    // The page's tab strip; none by default.
    virtual record_tabs::strip of_tabstrip() { return {}; }
    // The customer and product strips of the page a_which: a record number
    // below 1 (none yet) is read from the current row's column instead, and
    // al_user's EDITCUSTOMER (EDITPRODUCT) chooses the custom-field tab.
    customer_tabs::request of_customertabs(customer_tabs::page a_which, bool ab_editable,
                                           std::optional<int32_t> al_cust_no, int32_t al_user);
    product_tabs::request of_producttabs(product_tabs::page a_which, bool ab_editable,
                                         std::optional<int32_t> al_prod_no, int32_t al_user);
    // The page: as_text under the title and the tab strip, in the chrome.
    std::string of_tabbedpage(const std::string& as_text);

    // ---- helpers ------------------------------------------------------------------
    // The mandatory flags of SYSPARAMS.CUST_MANDATORY_FIELDS by the column
    // names of d_mnt_customer_mandatory_fields (custaddress, website, ...,
    // contact_fax): the digit at the position its tag "col=N" names; a
    // missing or non-digit character, or no single SYSPARAMS row, gives 0.
    std::map<std::string, int16_t> of_mandatoryflags();
    // Stamps al_row of a customer's record before it is shown: a new row gets
    // its creator, customer and creation date; every row a modification date
    // after the one read, so that two saves within one second still differ.
    // False when a stamp did not take.
    [[nodiscard]] bool of_stamprow(int32_t al_row, bool ab_new, int32_t al_logged_by, int32_t al_cust_no);
    // Fills the drop-down lists of the columns (of_populatedddw with each
    // column's placeholder, {column, placeholder}): "" or the database error
    // that stopped a fill.
    std::string of_populatedropdowns(std::span<const std::pair<std::string, std::string>> a_lists);
    // The page's text (HTML) when a drop-down list read for the form could
    // not be read, "" when every one could; call after generate().
    std::string of_listfailure();
    // Shows the drop-down as_dropdown_field of row ai_row at al_value as
    // text; an empty list gets the placeholder row (as_code al_default_value,
    // as_description as_none) and shows it. 1, or the failing setting's
    // result; 1 at once when the field is not visible.
    int16_t of_dropdownvalue(int16_t ai_row, const std::string& as_dropdown_field, const std::string& as_code,
                             const std::string& as_description, int32_t al_value, int32_t al_default_value,
                             const std::string& as_none);
    // The text column as_column of the first row of the one-row definition
    // as_dataobject (a site's reference label); "" without exactly one row.
    std::string of_onerowtext(const std::string& as_dataobject, const std::string& as_column);
    // Sets the text of control as_control to as_text (quoted for Modify) or,
    // with as_expression, applies that Modify as it stands. A relabelling
    // that fails leaves the form's own label, which is all the pages need.
    void of_relabel(const std::string& as_control, const std::string& as_text);
    void of_modifylabel(const std::string& as_expression);
    // A number item of the page's row as a long; null or no whole number: nullopt.
    std::optional<int32_t> of_itemlong(int32_t al_row, const std::string& as_column);
    // The action in lower case.
    static std::string of_lower(std::string_view as_text);
    // A key field of an argument string (platform::text::to_key): any other
    // spelling (blanks, "+", leading zeros) or a value beyond 32 bits gives 0.
    static int32_t of_tolong(std::string_view as_text);

private:
    // The custom-field tab's label of a record kind ("C", "P") when shown,
    // read once a request.
    std::optional<std::string> custom_tab(const char* as_kind);
    // [web items] newrecord and changesdetected.
    record_tabs::guard_texts guard_texts();
    // The record's number as asked, else as the current row's column holds
    // it; none below 1.
    std::optional<int32_t> record_number(std::optional<int32_t> al_asked, const char* as_column);

    std::optional<std::optional<std::string>> custom_tab_;
    std::optional<int32_t> request_user_;
    int16_t request_user_type_ = 0;
    std::optional<int32_t> rights_user_;
    std::string rights_;
};

namespace records {

// A text for a single-quoted script literal inside a double-quoted HTML
// attribute: escaped for the script, then for the attribute.
std::string attr_script_text(std::string_view s);
// A text for a single-quoted script literal in a script element.
std::string js_inner(std::string_view s);

}  // namespace records
