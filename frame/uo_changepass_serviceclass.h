// uo_changepass_serviceclass: the server-side half of the change-password
// form's save. Everything it decides on comes from the database or from the
// request, never from the posted form: the user is the one the page
// retrieved for its session, CHANGE_PASSWORD and the stored password are
// read when it saves.
#pragma once

#include <optional>

#include "engine/nv_serviceclass.h"

class uo_changepass_serviceclass : public nv_serviceclass {
public:
    // 0 lets the save go on with the new password's stored form in
    // user_password and the row's stamp moved. 1 stops it: silently for a
    // blank or wrong old password (the page shows its "incorrect" text),
    // after raising a readable error on the DataStore for everything else
    // (a form of another user, a user who may not change the password, a
    // blank, differing, over-long or control-character new password, a
    // database error).
    std::optional<long> updatestart(nv_datastore& ds) override;
};
