// The configuration service's hooks into the page engine: the engine's log
// (engine::page_log) writes Pelto.log through nv_logfile, its language
// texts (engine::page_text) come from language.ini, and DataWindow
// expressions know of_profilestring and f_getdateformat.
//
// The page base's service half installs them when a library that holds a
// page class loads, and again on each request (a no-op after the first).
// Components that do not derive from the page base but use the page chrome
// or the page log (the logon, session-ended and call-router components) call
// install_page_hooks() themselves before their first text.
#pragma once

namespace config {

// Installs the three hooks once per library; safe from any thread.
void install_page_hooks();

}  // namespace config
