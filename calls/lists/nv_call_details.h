// nv_call_details: the read-only page of one support call, as the call
// header (from the lists and the tab strips) or as the confirmation after a
// new call was logged, under the call tab strip. Technicians see every
// field; any other user sees only the fields his rights profile grants for
// the call's state (header) or that WEB_VIEWS shows (confirmation), and only
// calls the header view's rule lets him see. Answers the page,
// "SessionEnded", "CallNotFound", or a database error text inside the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/nv_remote_datawindow.h"

class nv_call_details : public nv_remote_datawindow {
public:
    nv_call_details() { ii_accessoption = 100; }

    // as_argstring: call number, user id, connection id, view name
    // ("d_view_weblogged_call_header_info" or "d_view_call_confirmation"),
    // time-zone offset in minutes. Only paging is taken of a posted action.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the views' labels from language.ini (text + ":"). 1.
    int16_t of_translate() override;
    // as_objects ordered by the "pos=" of their tags into as_returned: 1, or
    // -1 (as_returned = as_objects) when a position is missing, 0 or taken.
    int16_t of_sortobjects(const std::vector<std::string>& as_objects, std::vector<std::string>& as_returned);
    // Removes the fields a customer may not see: 1, or -1 when one is still
    // there to be seen.
    int16_t of_setpositions(const std::string& as_dataobject);
    // Hides a control and its label; false when either is still there to
    // be seen (one the form lacks counts as hidden).
    bool of_hide(const std::string& as_control);
    // SYSPARAMS.DISPLAY_ADDITIONAL_CALLS: 0 when the row is missing, -1 when
    // the value is null (which, like any number but 0, shows the tab).
    int16_t of_display_additional_calls();
    // Whether WEB_VIEWS shows the field to customers.
    bool of_isvisible(const std::string& as_field);
    // "Call Details - Call Number: N".
    std::string of_gettitle();
    int16_t of_gettabs(std::vector<std::string>& as_tabs);
    int16_t of_gettabsjava(std::vector<std::string>& as_tabsjava);

private:
    // WEB_VIEWS.VISIBLE_FIELDS of customers ("" when null or missing).
    std::string customer_view();
    // The call number of the tabs and the title.
    int32_t call_number();
    // Fills the tab labels and attributes together.
    void tabs(std::vector<std::string>& labels, std::vector<std::string>& attributes);

    int32_t il_call_no = 0;
    int16_t ii_user_type = 0;
    std::string is_rights;
    std::string is_ini;
};
