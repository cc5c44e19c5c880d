// Pages of their own, without the menu: a message with an optional link,
// session ended, call not found, the logon form and the logon failure.
#include <string>
#include <string_view>

#include "engine/nv_html.h"
#include "platform/dw/html/html.h"

namespace {

// A frame or window name that can stand unquoted as an attribute value.
bool plain_target(std::string_view target) {
    // Accepts only letters, digits, _ and -. "_top" passes and is written bare; "main frame" fails
    // on its blank and is quoted and escaped.
    for (char c : target) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string nv_html::of_displaymessage(std::string_view as_msg, bool ab_displaylink,
                                       std::string_view as_linktext, std::string_view as_link,
                                       std::string_view as_linktarget,
                                       std::string_view as_title) const {
    std::string out = of_getbasetop();
    // An empty title writes neither the title nor its rule, so the message follows the header
    // directly.
    if (!as_title.empty()) out += of_getbasepagetitle(as_title);
    out += "<BR><H1><FONT STYLE=\"FONT-WEIGHT: bold;FONT-SIZE: medium;FONT-FAMILY: Verdana, Arial, "
           "Helvetica, sans-serif;\">";
    // as_msg, like as_linktext below, goes in unchanged; the pages in this file pass language
    // texts here.
    out += as_msg;
    out += "</FONT></H1>";
    // Without a link the page ends with the message, and the link arguments are not read.
    if (!ab_displaylink) return out;

    // The address is a URL, not markup: escaped so that it cannot leave the
    // attribute, whatever a caller put in it.
    out += "<H1><A href=\"";
    out += platform::dw::html_escape(as_link);
    out += "\"";
    if (!as_linktarget.empty()) {
        out += " target=";
        // A plain name stays bare; any other name is quoted and escaped so that it cannot end the
        // attribute.
        if (plain_target(as_linktarget)) {
            out += as_linktarget;
        } else {
            out += "\"" + platform::dw::html_escape(as_linktarget) + "\"";
        }
    }
    out += " id=A1><FONT size=3>";
    out += as_linktext;
    out += "</FONT></A></H1>";
    return out;
}

// The link targets _top so that the whole window, not only one frame, goes back to the logon page.
std::string nv_html::of_sessionended() const {
    const std::string file = language_file();
    return of_displaymessage(text(file, "web items", "sessionended", "Your session has been terminated."),
                             true, text(file, "web items", "reenter", "Re-Enter"), "qvLogon.asp",
                             "_top", "");
}

// Titled with the Call Details tab name, and linked back to the user information page in the same
// frame.
std::string nv_html::of_getcallnotfound() const {
    const std::string file = language_file();
    return of_displaymessage(text(file, "web items", "nodisplay", "Call details cannot be displayed."),
                             true, text(file, "web items", "tryagain", "Try Again"),
                             "qvUserInfoPage.asp", "",
                             text(file, "call details tab", "tabname", "Call Details"));
}

// as_title is ignored: the failure page has no title, only as_msg and a link back to the logon
// page.
std::string nv_html::of_getlogonfailure(std::string_view as_msg, std::string_view /*as_title*/) const {
    return of_displaymessage(as_msg, true, text(language_file(), "web items", "tryagain", "Try Again"),
                             "qvLogon.asp", "", "");
}

std::string nv_html::of_getlogonpage() const {
    const std::string file = language_file();
    // Only the header comes before the form, with no menu; the form posts to qvValidateLogon.asp.
    std::string out = of_getbasetop();
    out += "\n<DIV align=center>&nbsp;</DIV>"
           "\n<DIV align=center>&nbsp;</DIV>"
           "\n<DIV align=center>"
           "\n    <IMG id=IMG1 src=\"Graphics/passwords.gif\" style=\"LEFT: 263px; TOP: 77px\">"
           "\n</DIV>"
           "\n<DIV align=center>"
           "\n <FORM action=qvValidateLogon.asp method=post>"
           "\n      <TABLE align=center border=0 cellPadding=0 cellSpacing=0 class=qvLogon frame=void "
           "id=TABLE1 rules=none>"
           "\n           <TBODY id=TBODY1>"
           "\n            <TR id=TR1>"
           "\n\t\t\t\t    <TD>"
           "\n                    <P align=right>"
           "\n                    <STRONG> ";
    // Each caption is followed in the markup by a colon and a non-breaking space.
    out += text(file, "logon", "username", "Username");
    // The username box shows letters in capitals through its style alone; the posted value stays
    // as typed.
    out += ":&nbsp;</STRONG> "
           "\n                    </P>"
           "\n                </TD>"
           "\n                <TD id=TD1>"
           "\n                    <INPUT id=SLE_USERNAME name=sle_username style=\"HEIGHT: 19px; "
           "TEXT-TRANSFORM: uppercase; WIDTH: 143px\" PSBINDATTRIBUTE=\"username\" "
           "PSBINDCOMPONENT=\"<Session Variable>\">"
           "\n                </TD>"
           "\n            </TR>"
           "\n           <TR id=TR2>"
           "\n                <TD>"
           "\n                    <P align=right>"
           "\n                    <STRONG> ";
    out += text(file, "logon", "password", "Password");
    out += ":&nbsp;</STRONG> "
           "\n                    </P>"
           "\n                </TD>"
           "\n                <TD id=TD2>"
           "\n                    <INPUT id=INPUT2 name=sle_password style=\"HEIGHT: 19px; WIDTH: "
           "143px\" type=password>"
           "\n                </TD>"
           "\n            </TR>"
           "\n            </TBODY>"
           "\n        </TABLE>"
           "\n        <P align=center>"
           "\n        <INPUT id=INPUT1 style=\"LEFT: 232px; TOP: 253px\" type=submit value=";
    // The Login caption becomes the value of the submit button.
    out += text(file, "web buttons", "login", "Login");
    out += ">&nbsp;"
           "\n        </P>"
           "\n    </FORM>"
           "\n</DIV>";
    return out;
}
