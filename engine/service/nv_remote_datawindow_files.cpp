// The page base's service half: the install folder, tressa.ini and
// language.ini paths, the database server kind, the relabelling hook, and
// the hooks that route the engine's log and texts to the configuration.
#include <unistd.h>

#include <mutex>
#include <string>
#include <string_view>

#include "config/dbparm.h"
#include "config/f_getdateformat.h"
#include "config/language.h"
#include "config/nv_inifile.h"
#include "config/nv_logfile.h"
#include "engine/service/nv_remote_datawindow_hooks.h"
#include "engine/nv_remote_datawindow.h"
#include "engine/page_log.h"
#include "engine/page_text.h"

namespace config {

namespace {

int log_to_pelto(std::string_view as_msg) { return nv_logfile().of_log(as_msg); }

std::string language_file_text(std::string_view as_file, std::string_view as_section,
                               std::string_view as_key) {
    return config::language_text(std::string(as_file), as_section, as_key, "");
}

}  // namespace

void install_page_hooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        engine::set_page_log_writer(&log_to_pelto);
        engine::set_page_text_reader(&language_file_text);
        register_language_functions();
        register_date_functions();
    });
}

}  // namespace config

namespace {

// This object file defines members that every page class's interface
// refers to, so it is linked into each library that holds a page, and this
// runs when the library loads, before any component exists.
[[maybe_unused]] const bool g_hooks_installed = [] {
    config::install_page_hooks();
    return true;
}();

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

// The registry stand-in's "Install Dir", read anew; "" when unset.
std::string nv_remote_datawindow::of_getinifilepath() { return nv_inifile::of_getinifilepath(); }

// Always 1, also without an install folder: the paths then name files that
// do not exist and every setting takes its default.
int16_t nv_remote_datawindow::of_setappinifile() {
    config::install_page_hooks();
    is_appinifile = of_getinifilepath() + "/tressa.ini";
    return 1;
}

std::string nv_remote_datawindow::of_getappinifile() { return is_appinifile; }

// A missing language file is logged (once per page object: the path is
// taken once); every text then shows its English default.
int16_t nv_remote_datawindow::of_setlanguageinifile() {
    config::install_page_hooks();
    is_languageinifile = of_getinifilepath() + "/language.ini";
    if (::access(is_languageinifile.c_str(), R_OK) != 0)
        engine::page_log("Language file not found or unreadable: \"" + is_languageinifile +
                         "\"; texts take their English defaults");
    return 1;
}

std::string nv_remote_datawindow::of_getlanguageinifile() {
    if (blank(is_languageinifile)) of_setlanguageinifile();
    return is_languageinifile;
}

// Returned as stored; callers lower-case it before comparing.
std::string nv_remote_datawindow::of_getdbserver() {
    return config::of_getdbserver(of_getappinifile(), "Interbase");
}

int16_t nv_remote_datawindow::of_translate() { return 1; }
