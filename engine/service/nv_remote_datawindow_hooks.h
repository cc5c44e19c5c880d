// The configuration service's hooks into the page engine: the engine's log
// (engine::page_log) writes Pelto.log through nv_logfile, its language
// texts (engine::page_text) come from language.ini, and DataWindow
// expressions know of_profilestring and f_getdateformat.
//
// They are installed once, when a library or program that links the page
// engine (hdengine) loads: its link option pulls in the object file that
// installs them (engine/CMakeLists.txt). No entry point needs to call
// install_page_hooks().
#pragma once

namespace config {

// Installs the three hooks once per library; safe from any thread, a no-op
// after the first call.
void install_page_hooks();

}  // namespace config
