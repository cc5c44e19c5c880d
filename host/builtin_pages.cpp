/*
 * Builds the host's own fallback fragments. Each message page passes fixed wording, a link text, a
 * target page and an optional frame target to one formatter, which writes a bold heading followed
 * by a link. The logon form is a fixed form that posts sle_username and sle_password to
 * qvValidateLogon.asp. No fragment carries an html, head or body element.
 */
#include "host/builtin_pages.h"

namespace host {

namespace {

std::string message(std::string_view msg, std::string_view link_text, std::string_view link,
                    std::string_view target) {
    std::string out = "\n<BR><H1><FONT STYLE=\"FONT-WEIGHT: bold;FONT-SIZE: medium;FONT-FAMILY: Verdana, "
                      "Arial, Helvetica, sans-serif;\">";
    out += msg;
    out += "</FONT></H1><H1><A href=\"";
    out += link;
    out += "\"";
    // The target attribute is written unquoted, and only when one is given. "_top" makes the link
    // replace the whole window rather than the frame the message sits in.
    if (!target.empty()) out += " target=" + std::string(target);
    out += " id=A1><FONT size=3>";
    out += link_text;
    out += "</FONT></A></H1>";
    return out;
}

}  // namespace

std::string builtin_session_ended() {
    return message("Your session has been terminated.", "Re-Enter", "qvLogon.asp", "_top");
}

std::string builtin_call_not_found() {
    return message("Call details cannot be displayed.", "Try Again", "qvUserInfoPage.asp", "");
}

std::string builtin_database_unreachable() {
    return message("The database cannot be reached; try again shortly.", "Try Again", "qvUserInfoPage.asp", "");
}

std::string builtin_database_busy() {
    return message("The database is busy; try again shortly.", "Try Again", "qvUserInfoPage.asp", "");
}

std::string builtin_logged_off_here() {
    return message("You have been logged off here, but the database could not record it.", "Re-Enter",
                   "qvLogon.asp", "_top");
}

std::string builtin_logon_form() {
    return "\n<FORM action=qvValidateLogon.asp method=post><TABLE class=qvLogon id=TABLE1><TBODY>"
           "<TR><TD>Username</TD><TD><INPUT id=SLE_USERNAME name=sle_username></TD></TR>"
           "<TR><TD>Password</TD><TD><INPUT id=INPUT2 name=sle_password type=password></TD></TR>"
           "<TR><TD></TD><TD><INPUT id=INPUT1 type=submit value=Login></TD></TR>"
           "</TBODY></TABLE></FORM>";
}

// msg goes in without escaping, so whatever the caller passes must already be valid HTML.
std::string builtin_logon_failure(std::string_view msg) { return message(msg, "Try Again", "qvLogon.asp", ""); }

}  // namespace host
