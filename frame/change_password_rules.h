// The rules a new password must meet on the change-password page, and the
// texts that tell the user, shared by the service class (which refuses a
// save) and the page's browser check (which stops the post first).
#pragma once

#include <string>
#include <string_view>

namespace change_password {

// The [change password] texts of language.ini, each its English default
// when the file's entry is missing or blank.
struct texts {
    std::string enter_old;      // message01
    std::string enter_new;      // message02
    std::string enter_confirm;  // message03
    std::string differ;         // message04
    std::string old_incorrect;  // message05
    std::string changed;        // message06
    std::string too_long;       // toolong
    std::string control;        // control
};
texts read_texts(const std::string& as_ini);

// "" when as_new may become the password, else why not: blank (after
// trimming), a blank confirmation, a confirmation that differs, longer than
// the logon accepts (config::kMaxPasswordLength bytes), or holding a
// control character the logon refuses (below U+0020, DEL, U+0080 to
// U+009F); the first that applies.
std::string new_password_problem(const std::string& as_ini, std::string_view as_new,
                                 std::string_view as_confirmation);

}  // namespace change_password
