// nv_about: the about page, the only page of the hdinfo library. It shows
// the product's name, version and picture inside the page chrome of the
// user's type. No state of its own beyond the page base.
#pragma once

#include <cstdint>
#include <string>

#include "engine/nv_remote_datawindow.h"

class nv_about : public nv_remote_datawindow {
public:
    // as_argstring is "user id\nconnection id". Answers the page, or
    // "SessionEnded" when the check-in fails, or the DataStore's bare error
    // text when the form's row cannot be inserted.
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Sets the title from language.ini [about] title ("%s" is the product
    // name); a blank text keeps the definition's title. Always 1.
    int16_t of_translate() override;
};
