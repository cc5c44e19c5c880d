// nv_additional_call_details: one further call, read only, under the call's
// tab strip with the Additional Calls tab current. One onetripex call
// answers "SessionEnded", "CallNotFound" (no such further call, or one a
// customer may not see: a customer sees only further calls of his own
// calls that the further-calls list shows him) or the page, with an error
// text in front of the form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calls/common/call_custom_tab.h"
#include "engine/nv_remote_datawindow.h"

class nv_additional_call_details : public nv_remote_datawindow {
public:
    // ---- properties, in the interface's order --------------------------------
    int32_t il_logged_by = 0;       // the requesting user
    std::string is_durationformat;  // exposed; not used by the page
    int16_t ii_user_type = 0;       // 1 technician, 2 customer
    std::string is_ini;             // exposed; not used by the page
    int32_t il_call_no = 0;         // the call the further call belongs to

    // as_argstring: "additional_call_no\nuser_id\nconn_id\ntz" (tz in minutes).
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the form ("text:") from language.ini; always 1.
    int16_t of_translate() override;
    // "Additional Calls - Call Number: N".
    std::string of_gettitle();
    // One onClick attribute per tab; always 1.
    int16_t of_gettabsjava(std::vector<std::string>& as_tabsjava);
    // False when LOGGED_CALLS.CALL_CLOSED of the call is 1.
    bool of_iscallopen(int32_t al_call_no);
    // Call Details, (technicians) the custom-field tab when visible,
    // Additional Calls. Always 1.
    int16_t of_gettabs(std::vector<std::string>& as_tabs);

private:
    // Whether the call custom-field tab is shown ("" name: not visible).
    bool custom_fields_tab(std::string& as_tabname);
    std::string language_file();

    call_custom_tab custom_tab_;
    std::optional<bool> call_open_;
};
