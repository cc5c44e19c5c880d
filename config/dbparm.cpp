// The DBParm rule over nv_string's keyword functions.
#include "config/dbparm.h"

#include "config/nv_inifile.h"
#include "config/nv_string.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace config {
namespace {

// Looks up prefix + "_uid" and prefix + "_pwd" in [Logins]; for prefix "sqlserver" these are
// sqlserver_uid and sqlserver_pwd.
std::optional<Login> read_login(const std::string& text, std::string_view prefix) {
    const std::string uid_key = std::string(prefix) + "_uid";
    const std::string pwd_key = std::string(prefix) + "_pwd";
    std::optional<std::string> uid = platform::ini::find_value(text, "Logins", uid_key);
    // Only spaces count as blank here: a uid of "   " gives no login.
    if (!uid || uid->find_first_not_of(' ') == std::string::npos) return std::nullopt;
    std::optional<std::string> pwd = platform::ini::find_value(text, "Logins", pwd_key);
    // A missing pwd becomes the empty password, so the pair still reads "PWD=" with nothing after
    // it.
    return Login{std::move(*uid), pwd ? std::move(*pwd) : std::string()};
}

Logins logins_from_text(const std::string& text) {
    Logins logins;
    logins.interbase = read_login(text, "interbase");
    logins.sql_server = read_login(text, "sqlserver");
    logins.other = read_login(text, "other");
    return logins;
}

}  // namespace

// The name is lower-cased but not trimmed, so "SQL Server " with a trailing space is Other.
ServerKind server_kind(std::string_view as_dbserver) {
    const std::string kind = platform::text::lower(as_dbserver);
    if (kind == "interbase") return ServerKind::Interbase;
    if (kind == "sql server") return ServerKind::SqlServer;
    return ServerKind::Other;
}

// Any value that is not Interbase or SqlServer falls through to the other login.
const std::optional<Login>& Logins::for_kind(ServerKind kind) const {
    switch (kind) {
        case ServerKind::Interbase: return interbase;
        case ServerKind::SqlServer: return sql_server;
        case ServerKind::Other: break;
    }
    return other;
}

// A file that cannot be read yields Logins with no login, so the rule returns DBParm unchanged.
Logins read_logins(const std::string& as_appinifile) {
    std::optional<std::string> text = platform::ini::read_file(as_appinifile);
    return text ? logins_from_text(*text) : Logins{};
}

std::string of_getdbserver(const std::string& as_appinifile, std::string_view as_default) {
    return nv_inifile::of_getprofilestring(as_appinifile, "Application", "DBServer", as_default);
}

std::string of_getdbparm_rule(std::string_view as_dbparm, std::string_view as_dbserver,
                              const Logins& logins) {
    std::string p(as_dbparm);
    // Both markers need a leading semicolon, so "UID=a;PWD=b" at the very start lacks ";uid=" and
    // still gets the configured login added.
    const std::string lower = platform::text::lower(p);
    if (lower.find(";uid=") != std::string::npos && lower.find(";pwd=") != std::string::npos)
        return p;
    const std::optional<Login>& login = logins.for_kind(server_kind(as_dbserver));
    if (!login) return p;
    const std::string pair = "UID=" + login->uid + ";PWD=" + login->pwd;
    std::string c = nv_string::of_getkeyvalue(p, "connectstring", ",");
    // An item that is missing or has an empty value is handled alike. An empty text becomes just
    // ConnectString='UID=u;PWD=w'.
    if (c.empty()) {
        if (!p.empty()) p += ",";
        p += "ConnectString='" + pair + "'";
        return p;
    }
    // Quotes are stripped before rewrapping, so ConnectString='DSN=x' becomes 'DSN=x;UID=u;PWD=w'.
    c = nv_string::of_globalreplace(c, "'", "");
    nv_string::of_setkeyvalue(p, "ConnectString", "'" + c + ";" + pair + "'", ",");
    return p;
}

std::string of_getdbparm(const std::string& as_appinifile, std::string_view as_database,
                         std::string_view as_default_dbserver) {
    // One read of the file for all three settings.
    std::optional<std::string> text = platform::ini::read_file(as_appinifile);
    // dbserver starts at the default, so a missing file or DBServer key keeps it.
    std::string dbparm, dbserver(as_default_dbserver);
    Logins logins;
    if (text) {
        dbparm = platform::ini::find_value(*text, as_database, "dbparm").value_or("");
        dbserver =
            platform::ini::find_value(*text, "Application", "DBServer").value_or(dbserver);
        logins = logins_from_text(*text);
    }
    return of_getdbparm_rule(dbparm, dbserver, logins);
}

}  // namespace config
