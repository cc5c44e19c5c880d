// nv_change_password: the logged-on user changes the password they log on
// with (qvChangePass.asp). The form is the user's own USERS row with three
// empty password boxes; a save goes through uo_changepass_serviceclass,
// which checks the old password and stores the new one, and ends the user's
// other web sessions in the same transaction. Users whose CHANGE_PASSWORD
// is not 1 get a refusal without fields. No password, stored or typed, is
// ever sent back to the browser. One onetripex call answers the page or
// "SessionEnded".
#pragma once

#include <cstdint>
#include <string>

#include "engine/nv_remote_datawindow.h"

class nv_change_password : public nv_remote_datawindow {
public:
    // as_argstring: "user_id\nconn_id". Only the action "Update" writes;
    // any other posted action is ignored.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // The labels and messages of language.ini. Always 1.
    int16_t of_translate() override;
    // The data block and the browser check of the three boxes
    // (frame/change_password.js).
    std::string of_getjavascript();

private:
    // Runs the posted save and ends the user's other sessions with it: ""
    // when saved, else the error text (HTML) the page shows; bad_password
    // is set when the old password was blank or wrong.
    std::string save(const std::string& as_context, bool& bad_password);
    int32_t il_user_id = 0;
};
