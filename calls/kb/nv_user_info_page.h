// nv_user_info_page: the home page. Greets the user, shows the user's
// customer, counts the user's open calls and all the user's calls (links to
// the two call lists) and offers a call-number box whose Go opens the call;
// customers also get the contracts panel (nv_view_contracts) below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/nv_remote_datawindow.h"

class nv_user_info_page : public nv_remote_datawindow {
public:
    // as_argstring: user id, connection id; any other number of fields
    // leaves both 0. The page or "SessionEnded".
    std::string onetripex(const std::string& as_objectname, const std::string& as_argstring,
                          const std::string& as_browsername, const std::string& as_selflink,
                          const std::string& as_selflinkargs, const std::string& as_action,
                          const std::string& as_context) override;
    // Relabels the form from language.ini; blank texts keep its own. Always 1.
    int16_t of_translate() override;
    // dwClient_ButtonClicked: Go opens the typed call (digits only) on the
    // page of_gotarget names; it reads that page from the data block.
    std::string of_getbuttonclickedjavascript(int32_t al_user_id);
    // The data block and the script element of the page.
    std::string of_getjavascript(int32_t al_user_id);
    // The contracts panel of a customer ("" when there is nothing to show).
    std::string of_generate_contracts(int32_t al_user_id, int32_t al_connection_id, const std::string& as_browser,
                                      const std::string& as_selflink, const std::string& as_action,
                                      const std::string& as_context);
    // The page Go opens for this user: technicians with LOGSUPPORTCALL
    // "qvCheckCall.asp" (with EDITCALLDETAILS) or "qvViewACall.asp";
    // customers "qvViewACall.asp"; anyone else "" (the home page again).
    std::string of_gotarget(int32_t al_user_id);

private:
    // The user type this request read for its user, so Go's target does not
    // read it again.
    std::optional<std::pair<int32_t, int16_t>> known_user_type_;
};
