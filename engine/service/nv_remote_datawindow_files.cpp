// The page base's service half: the install folder, tressa.ini and
// language.ini paths, the database server kind, the bound of posted texts
// and the relabelling hook.
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/dbparm.h"
#include "config/nv_inifile.h"
#include "engine/nv_remote_datawindow.h"
#include "engine/page_log.h"
#include "platform/text.h"
#include "platform/value.h"

namespace {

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

// The registry stand-in's "Install Dir", read anew; "" when unset.
std::string nv_remote_datawindow::of_getinifilepath() { return nv_inifile::of_getinifilepath(); }

// Always 1, also without an install folder: the paths then name files that
// do not exist and every setting takes its default. Every page request
// starts here, so this is also where "this request" begins for
// of_databaseunreachable.
int16_t nv_remote_datawindow::of_setappinifile() {
    is_appinifile = of_getinifilepath() + "/tressa.ini";
    ib_sessionuserknown = false;
    if (platform::db::Transaction* sqlca = of_sqlca()) {
        of_markrequest();
        // Versions read by an earlier request are not this one's.
        sqlca->set_table_versions(nullptr);
        // A kept connection must not carry a transaction into the next
        // request: it would hold its locks (and SQLite's log) meanwhile.
        if (sqlca->in_transaction()) {
            engine::page_log("A transaction left open by an earlier request was rolled back");
            // A failed rollback ends the server's transaction all the same;
            // this request's own statements report their errors.
            (void)sqlca->rollback();
        }
    }
    return 1;
}

std::string nv_remote_datawindow::of_getappinifile() { return is_appinifile; }

// A missing language file is logged once per process (and again when the
// install folder moves); every text then shows its English default.
int16_t nv_remote_datawindow::of_setlanguageinifile() {
    is_languageinifile = of_getinifilepath() + "/language.ini";
    if (::access(is_languageinifile.c_str(), R_OK) != 0 && first_report_of_missing(is_languageinifile))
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

// A whole number of characters from 1 to 16 MiB; anything else (missing,
// blank, no number) is the engine's default.
long nv_remote_datawindow::of_gettextlimit() {
    constexpr double most = 16 << 20;
    const std::optional<double> n = platform::parse_number(
        nv_inifile::of_getprofilestring(of_getappinifile(), "Application", "MaxTextLength", ""));
    if (!n || *n < 1 || *n > most || *n != static_cast<double>(static_cast<long>(*n)))
        return platform::dw::kDefaultTextLimit;
    return static_cast<long>(*n);
}

int16_t nv_remote_datawindow::of_translate() { return 1; }
