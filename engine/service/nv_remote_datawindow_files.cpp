// The page base's service half: the install folder, tressa.ini and
// language.ini paths, the database server kind and the relabelling hook.
#include <unistd.h>

#include <string>
#include <string_view>

#include "config/dbparm.h"
#include "config/nv_inifile.h"
#include "engine/nv_remote_datawindow.h"
#include "engine/page_log.h"
#include "platform/text.h"

// The registry stand-in's "Install Dir", read anew; "" when unset.
std::string nv_remote_datawindow::of_getinifilepath() { return nv_inifile::of_getinifilepath(); }

// Always 1, also without an install folder: the paths then name files that
// do not exist and every setting takes its default.
int16_t nv_remote_datawindow::of_setappinifile() {
    is_appinifile = of_getinifilepath() + "/tressa.ini";
    return 1;
}

std::string nv_remote_datawindow::of_getappinifile() { return is_appinifile; }

// A missing language file is logged (once per page object: the path is
// taken once); every text then shows its English default.
int16_t nv_remote_datawindow::of_setlanguageinifile() {
    is_languageinifile = of_getinifilepath() + "/language.ini";
    if (::access(is_languageinifile.c_str(), R_OK) != 0)
        engine::page_log("Language file not found or unreadable: \"" + is_languageinifile +
                         "\"; texts take their English defaults");
    return 1;
}

std::string nv_remote_datawindow::of_getlanguageinifile() {
    if (platform::text::trim_spaces(is_languageinifile).empty()) of_setlanguageinifile();
    return is_languageinifile;
}

// Returned as stored; callers lower-case it before comparing.
std::string nv_remote_datawindow::of_getdbserver() {
    return config::of_getdbserver(of_getappinifile(), "Interbase");
}

int16_t nv_remote_datawindow::of_translate() { return 1; }
