// The work of the administration command (hdadmin): an install folder with
// its configuration files, secret and database, and the schema on a database
// named by a connection string. docs/schema.md and docs/configuration.md
// describe the files.
#pragma once

#include <string>
#include <vector>

namespace config {

struct InstallOptions {
    std::string dir;         // the install folder; created when missing
    std::string connect;     // ODBC connection string; "" = a SQLite file in dir
    bool demo = false;       // also load the demo data set
    std::string logins_ini;  // INI text whose [Logins] section is shipped
};

// What was done, one line per step, for the command to print. Never holds
// a connection string or a password.
using Steps = std::vector<std::string>;

// Creates or completes the install folder: database schema and seed rows
// (and the demo data), tressa.ini (0600), tressd.ini, language.ini (every
// text the pages read, in English), the context secret (0600),
// helpdesk.env and the registry value "Install Dir". Running it again keeps
// the secret, the rows, the texts and the settings an administrator changed
// (all but DBServer, DBMS and DBParm), and adds language keys that are new. Sets HD_SECRET_FILE for this
// process. False with error set on the first failure.
bool install_folder(const InstallOptions& options, Steps& steps, std::string* error);

// Creates the schema and seed rows (and the demo data) on the database the
// ODBC connection string names.
bool install_schema(const std::string& connect, bool demo, Steps& steps, std::string* error);

// The texts of the two configuration files. tressa.ini is existing (the
// file's text, or "") with the database settings replaced and the other
// settings added where missing.
std::string tressa_ini_text(const std::string& existing, const std::string& dbserver, const std::string& connect,
                            const std::string& logins_ini);
std::string tressd_ini_text();

// Why connect cannot be written into a DBParm ConnectString item ("" when
// it can): the item is quoted with "'" and items are separated by ",".
std::string connect_string_problem(const std::string& connect);

}  // namespace config
