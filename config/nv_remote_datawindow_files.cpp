// The page base's service half: the install folder, tressa.ini and
// language.ini paths, the database server kind, the relabelling hook, and
// the hooks that route the engine's log and texts to the configuration.
#include <unistd.h>

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/dbparm.h"
#include "config/f_getdateformat.h"
#include "config/ini_cache.h"
#include "config/language.h"
#include "config/nv_inifile.h"
#include "config/nv_logfile.h"
#include "config/nv_remote_datawindow_hooks.h"
#include "engine/nv_remote_datawindow.h"
#include "engine/page_log.h"
#include "engine/page_text.h"

namespace config {

namespace {

int log_to_pelto(std::span<const std::string_view> as_lines) { return nv_logfile().of_loglines(as_lines); }

std::optional<std::string> language_file_text(std::string_view as_file, std::string_view as_section,
                                              std::string_view as_key) {
    return config::cached_ini_value(std::string(as_file), as_section, as_key);
}

// Whether a missing language file at path is still to be logged: once per
// path and process, since every request of every page takes the path.
bool first_report_of_missing(const std::string& path) {
    static std::mutex mu;
    static std::string reported;
    std::lock_guard lock(mu);
    if (reported == path) return false;
    reported = path;
    return true;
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
// do not exist and every setting takes its default. Every page request
// starts here, so this is also where "this request" begins for
// of_databaseunreachable.
int16_t nv_remote_datawindow::of_setappinifile() {
    config::install_page_hooks();
    is_appinifile = of_getinifilepath() + "/tressa.ini";
    if (platform::db::Transaction* sqlca = of_sqlca()) {
        il_unreachable_mark = sqlca->unreachable_count();
        // A kept connection must not carry a transaction into the next
        // request: it would hold its locks (and SQLite's log) meanwhile.
        if (sqlca->in_transaction()) {
            engine::page_log("A transaction left open by an earlier request was rolled back");
            sqlca->rollback();
        }
    }
    return 1;
}

std::string nv_remote_datawindow::of_getappinifile() { return is_appinifile; }

// A missing language file is logged once per process (and again when the
// install folder moves); every text then shows its English default.
int16_t nv_remote_datawindow::of_setlanguageinifile() {
    config::install_page_hooks();
    is_languageinifile = of_getinifilepath() + "/language.ini";
    if (::access(is_languageinifile.c_str(), R_OK) != 0 && config::first_report_of_missing(is_languageinifile))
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
