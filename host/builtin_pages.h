// Plain message fragments the host shows itself when the component that
// normally draws the page is not installed, so that a user is never left
// without a way back to the logon.
#pragma once

#include <string>
#include <string_view>

namespace host {

std::string builtin_session_ended();
std::string builtin_call_not_found();
std::string builtin_logon_form();
// "The database cannot be reached; try again shortly.", with a link back to
// the home page.
std::string builtin_database_unreachable();
// "The database is busy; try again shortly.", with the same link: another's
// lock was held too long and nothing of the request was stored.
std::string builtin_database_busy();
// A log-off the database could not record: ended on this host only, with a
// link to the logon.
std::string builtin_logged_off_here();
// msg is HTML already (the logon component's text).
std::string builtin_logon_failure(std::string_view msg);

}  // namespace host
