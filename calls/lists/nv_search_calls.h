// nv_search_calls: the technicians' call search panel. The call list pages
// run it inside their request as "dwSearch" (page in page) and put its
// answer above the list; GO sends the choice as query keys back to the list
// page. It answers its script and form, "SessionEnded", the
// insufficient-rights page, or an error text alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/nv_remote_datawindow.h"
#include "platform/value.h"

class nv_search_calls : public nv_remote_datawindow {
public:
    // ---- properties, in the interface's order ------------------------------
    std::string is_ini;          // language.ini, set at every request
    std::string is_dateformat;   // SYSPARAMS.SYSTEM_DATEFORMAT
    bool ib_all_calls = true;    // false: the panel serves the open-calls list
    int16_t ii_selection = 1;    // shown first: 1 customer, 2 customer group, 3 account manager

    nv_search_calls() { ii_accessoption = 100; }

    // as_argstring: user, connection, the twelve criteria and the call count
    // (15 fields). as_selflink decides all calls or open calls.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // The range choices always; the other labels when language.ini has them. 1.
    int16_t of_translate() override;
    std::string of_getitemchangedjavascript(const std::string& as_none);
    std::string of_getsetfocusjavascript();
    // Reads the site's date format and gives it to both date fields. 1.
    int16_t of_setdateformat(int16_t ai_row);
    std::string of_getitemerrorjavascript();
    // The data block and the panel's script.
    std::string of_getjavascript();
    // Fills the drop-downs: "" or the database error that stopped it.
    std::string of_populatealldddws();
    std::string of_getbuttonclickedjavascript();
    // All calls or open calls by the self link, with the title: "" or the
    // Modify's error.
    std::string of_settitle(const std::string& as_selflink);
    // Appends a placeholder row to the drop-down of as_column. 1.
    int16_t of_insert_blank_row(const std::string& as_column, const std::string& as_child_column,
                                const std::string& as_child_description, int16_t ai_default_value,
                                const std::string& as_default_desc);
    // "" when the user has the viewing right of the list served, else the
    // insufficient-rights page.
    std::string of_getaccess(const std::string& as_objectname, const std::string& as_browsername,
                             const std::string& as_selflink, const std::string& as_selflinkargs,
                             int32_t al_user_id);
    // Fills row ai_row from the request; the exclusive field given decides
    // ii_selection (customer over group over account manager). 1.
    int16_t of_setdefaults(int16_t ai_row, int32_t al_range, platform::Date adt_date_from,
                           platform::Date adt_date_to, int32_t al_call_from, int32_t al_call_to,
                           int32_t al_logged_by, int32_t al_account_manager, int32_t al_customer_group_no,
                           int32_t al_customer, int32_t al_product, int32_t al_assigned_to, int32_t al_call_status,
                           int32_t al_call_count);
    std::string of_getfieldswitchedjavascript();

protected:
    // Whether as_column is one of the panel's drop-downs.
    static bool is_client_list(std::string_view as_column);
    // Lets the browser fill the drop-downs from their list addresses, keyed
    // by the lists' version: "" or the Modify's error. Nothing without
    // versions (list cache off).
    std::string of_setclientlists();
    // Fills the drop-down of column as_only, or every one when it is "":
    // "" or the database error that stopped it.
    std::string populate_dddws(std::string_view as_only);

private:
    // Empties the call range's ends that the request's 15 fields leave
    // blank (call from, call to): the range is open there. False when one
    // could not be set.
    bool open_call_range_ends(int16_t ai_row, const std::vector<std::string>& fields);
    // What the script reads: texts, labels, the list page and the selection.
    nlohmann::json script_data();
    // Sets the call-number range's fields of row ai_row, each one 0 or
    // more (any number a call can have): whether every value set took.
    bool set_call_range(int16_t ai_row, int64_t from, int64_t to);
};
