// The DBParm rule: the configured database parameter string completed with
// the built-in login of the database server kind when it carries no complete
// login of its own. The logins are settings, not code: section [Logins] of
// tressa.ini (docs/configuration.md); a kind without a setting gets none.
// Nothing here writes to the log: DBParm texts and passwords never go there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace config {

// The three server kinds of tressa.ini [Application] DBServer, compared
// lower-cased: "interbase", "sql server", and every other text (the SQL
// Anywhere kind, also "sqlite" and "postgresql").
enum class ServerKind { Interbase, SqlServer, Other };
ServerKind server_kind(std::string_view as_dbserver);

struct Login {
    std::string uid;
    std::string pwd;
};

// The built-in login of each kind, as configured.
struct Logins {
    std::optional<Login> interbase;
    std::optional<Login> sql_server;
    std::optional<Login> other;
    const std::optional<Login>& for_kind(ServerKind kind) const;
};

// [Logins] of the file: interbase_uid/interbase_pwd, sqlserver_uid/
// sqlserver_pwd, other_uid/other_pwd. A kind whose uid is missing or blank
// has no login; a missing pwd is the empty password.
Logins read_logins(const std::string& as_appinifile);

// [Application] DBServer of the file as stored; as_default when the file or
// the key is missing. Each caller passes its own default ("Interbase" for
// the page base).
std::string of_getdbserver(const std::string& as_appinifile, std::string_view as_default);

// The rule on a DBParm text:
// 1. a text holding both ";uid=" and ";pwd=" (any case) is returned as is;
// 2. otherwise the login of the kind of as_dbserver is added (none
//    configured: the text is returned as is):
//    - with no ConnectString item: ",ConnectString='UID=u;PWD=w'" is
//      appended (without the comma when the text is empty);
//    - with one: its value loses every "'" and every ConnectString item
//      becomes 'value;UID=u;PWD=w'.
std::string of_getdbparm_rule(std::string_view as_dbparm, std::string_view as_dbserver,
                              const Logins& logins);

// The rule on the file: key "dbparm" of section as_database (default ""),
// the kind from DBServer (default as_default_dbserver), the logins of the
// same file. The file is read on every call.
std::string of_getdbparm(const std::string& as_appinifile, std::string_view as_database,
                         std::string_view as_default_dbserver);

}  // namespace config
