// Files are written whole to a temporary name and renamed into place with
// their final mode already set, so no reader ever sees a half-written file
// or a secret with loose permissions.
#include "config/admin/admin_install.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config/language_defaults.h"
#include "config/schema/schema.h"
#include "config/schema/schema_kept_counts.h"
#include "config/schema/user_name_keys.h"
#include "platform/db/transaction.h"
#include "platform/dw/html/html.h"
#include "platform/ini.h"
#include "platform/install_secret.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace config {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRegistryKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvelan\\Calvora";
constexpr const char* kRegistryValue = "Install Dir";
// These are the [Logins] keys copied from logins_ini into tressa.ini when tressa.ini lacks them.
constexpr const char* kLoginKeys[] = {"interbase_uid", "interbase_pwd", "sqlserver_uid",
                                      "sqlserver_pwd", "other_uid",     "other_pwd"};

// Always returns false, so a caller can set the message and fail in one return; error may be null.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Reads errno when it is called, so it must run before any call that could change errno;
// write_file restores errno for this reason.
std::string sys_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool write_all(int fd, std::string_view s) {
    // write may take fewer bytes than asked. The loop writes the rest, retries calls interrupted
    // by a signal, and treats 0 bytes as failure so it cannot spin.
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool write_file(const std::string& path, std::string_view text, mode_t mode, std::string* error) {
    // The temporary file lies beside the target on the same file system, so the rename replaces
    // the target in one step.
    std::string tmp = path + ".XXXXXX";
    // mkstemp fills in the X's of tmp in place and opens a new file, so tmp then names the file to
    // rename or remove.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail(error, sys_error("Cannot create", tmp));
    // The mode is set before any byte is written, and the data is synced before the rename; the
    // chain stops at the first call that fails.
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
    // Saves the errno of the failing call before close can change it.
    int saved = errno;
    ::close(fd);
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
    // If all the writes succeeded, the failure was the rename, so its errno is the one to report.
    if (ok) saved = errno;
    ::unlink(tmp.c_str());
    // Restored after unlink, so sys_error names the first failure.
    errno = saved;
    return fail(error, sys_error("Cannot write", path));
}

// Creates path empty with mode when it does not exist, so that the database
// driver opens a file nobody else can read instead of creating one.
bool touch_private(const std::string& path, std::string* error) {
    // There is no O_TRUNC, so an existing database file keeps its rows. The 0600 mode applies only
    // when the file is created, and the umask can narrow it further.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail(error, sys_error("Cannot create", path));
    // Also sets 0600 on a file that already existed with a wider mode.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok || fail(error, sys_error("Cannot set the mode of", path));
}

bool connect(platform::db::Transaction& t, const std::string& connect_string, std::string* error) {
    // The string is wrapped in single quotes, which is why connect_string_problem refuses a quote
    // inside it.
    t.dbparm = "ConnectString='" + connect_string + "'";
    // Filling the kept counts of an older install reads every call: minutes
    // at a million, beyond the layer's limit for one statement.
    t.statement_timeout_seconds = 0;
    if (t.connect() != 0) return fail(error, "Cannot connect to the database: " + t.sqlerrtext);
    return true;
}

bool build_database(platform::db::Transaction& t, bool demo, Steps& steps, std::string* error) {
    // The steps run in order: schema, seed rows, demo data, then folding. The first step that
    // fails ends the build.
    if (!create_schema(t, error)) return false;
    steps.push_back("schema created (" + std::to_string(schema_tables().size()) + " tables) with SP_CHECKIN");
    if (!seed(t, error)) return false;
    steps.push_back("seed rows present");
    if (demo) {
        if (!load_demo(t, platform::now_local(), error)) return false;
        // The demo users' name keys now, not at the first logon.
        if (fill_user_name_keys(t) < 0)
            return fail(error, "Computing the user names' keys failed: " + t.sqlerrtext);
        steps.push_back("demo data loaded");
    }
    // The deltas its writes left (and an older install's) folded now rather
    // than by the first host.
    return fold_all_kept_counts(t, error);
}

std::string dbserver_of(platform::db::Dialect d) {
    // Any dialect other than PostgreSQL is named SQLite; the name picks the DBServer in
    // tressa.ini.
    return d == platform::db::Dialect::PostgreSQL ? "PostgreSQL" : "SQLite";
}

bool make_secret(const std::string& path, Steps& steps, std::string* error) {
    const bool existed = fs::exists(path);
    ::setenv("HD_SECRET_FILE", path.c_str(), 1);
    platform::dw::reset_context_secret();
    unsigned char secret[platform::secret::kSecretBytes];
    std::string why;
    const bool read = platform::secret::read_install_secret(secret, why);
    // Only whether the read succeeded matters here, so the secret bytes are wiped at once.
    sodium_memzero(secret, sizeof secret);
    if (!read) return fail(error, "The context secret: " + why);
    struct stat st {};
    // Narrowed to 0600 when stat fails or any group or other bit is set: 0644 & 077 is 044, so
    // that mode is changed.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) != 0) {
        if (::chmod(path.c_str(), 0600) != 0) return fail(error, sys_error("Cannot make private", path));
    }
    steps.push_back(existed ? "context secret kept: " + path : "context secret created: " + path);
    return true;
}

bool set_registry(const std::string& dir, Steps& steps, std::string* error) {
    const std::string where = platform::registry::location();
    std::error_code ec;
    const fs::path parent = fs::path(where).parent_path();
    // Creates the folder of the registry file; a failure here is reported by the write below
    // instead.
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (!platform::registry::write_value(kRegistryKey, kRegistryValue, dir))
        return fail(error, "Cannot write the registry value \"Install Dir\" into " + where +
                               " (set HD_REGISTRY_INI or use --registry FILE to choose another file)");
    steps.push_back("registry value \"Install Dir\" written to " + where);
    return true;
}

bool contains_nocase(std::string_view text, std::string_view what) {
    return platform::text::lower(text).find(platform::text::lower(what)) != std::string::npos;
}

// The DBParm rule adds the built-in login to a connection string that lacks
// ";uid=" or ";pwd="; psqlODBC then takes the second UID. A configured user
// without a password therefore gets an explicit empty one, which keeps it.
std::string with_login_kept(const std::string& connect) {
    // "DSN=hd;UID=bob" becomes "DSN=hd;UID=bob;PWD="; a string with both, or without ";uid=", is
    // returned unchanged.
    if (contains_nocase(connect, ";uid=") && !contains_nocase(connect, ";pwd=")) return connect + ";PWD=";
    return connect;
}

// psqlODBC's Debian entry turns its communication log on; the string this
// system writes turns it off unless it says otherwise (the layer does the
// same for every string it uses).
std::string with_driver_logging_off(std::string connect) {
    // The leading ';' lets a key at the very start match too. lower is taken once, before anything
    // is appended, so "Driver=X;CommLog=1" gains only ";Debug=0".
    const std::string lower = ";" + platform::text::lower(connect);
    if (lower.find(";commlog=") == std::string::npos) connect += ";CommLog=0";
    if (lower.find(";debug=") == std::string::npos) connect += ";Debug=0";
    return connect;
}

}  // namespace

// Returns the reason the string cannot be used, or an empty string when it can; callers test for
// empty.
std::string connect_string_problem(const std::string& connect) {
    if (connect.empty()) return "the connection string is empty";
    for (char c : connect) {
        if (c == '\'') return "the connection string holds \"'\", which the DBParm ConnectString item cannot quote";
        if (c == ',') return "the connection string holds \",\", which separates DBParm items";
        if (c == '\n' || c == '\r') return "the connection string holds a line break";
    }
    return "";
}

std::string tressa_ini_text(const std::string& existing, const std::string& dbserver, const std::string& connect,
                            const std::string& logins_ini) {
    // A new file starts with a header comment; an existing one is edited in place, so its other
    // settings stay.
    std::string text = existing.empty() ? "; Written by hdadmin install; see docs/configuration.md.\n" : existing;
    auto set = [&](const char* section, const char* key, const std::string& value, bool keep) {
        // With keep, a value already present stays; without keep, it is always replaced. When
        // set_value gives nothing, the text is left unchanged.
        if (keep && platform::ini::find_value(text, section, key)) return;
        if (auto next = platform::ini::set_value(text, section, key, value)) text = std::move(*next);
    };
    set("Application", "DBServer", dbserver, false);
    set("Application", "SessionTimeout", "30", true);
    set("Database1", "DBMS", "ODBC", false);
    // Only PostgreSQL strings get the driver logging turned off; both kinds get the empty-password
    // rule.
    const std::string written = dbserver == "PostgreSQL" ? with_driver_logging_off(with_login_kept(connect))
                                                         : with_login_kept(connect);
    set("Database1", "DBParm", "ConnectString='" + written + "'", false);
    for (const char* key : kLoginKeys)
        if (auto value = platform::ini::find_value(logins_ini, "Logins", key)) set("Logins", key, *value, true);
    return text;
}

std::string tressd_ini_text() {
    const std::string changed = std::to_string(platform::db::kRowChangedCode);
    return "; Database error numbers as the database layer reports them, by [Application] DBServer.\n"
           "; See docs/database.md (sqldbcode) and docs/configuration.md.\n"
           "[SQLite]\n"
           "2067=duplicatevalue\n"
           "1555=duplicatevalue\n"
           "787=foreignkey\n" +
           changed + "=rowchanged\n\n" +
           "[PostgreSQL]\n"
           "23505=duplicatevalue\n"
           "23503=foreignkey\n" +
           changed + "=rowchanged\n";
}

bool install_schema(const std::string& connect_string, bool demo, Steps& steps, std::string* error) {
    // Checked before connecting, because the string is placed in quotes inside DBParm.
    if (const std::string why = connect_string_problem(connect_string); !why.empty())
        return fail(error, "Unusable connection string: " + why);
    platform::db::Transaction t;
    if (!connect(t, connect_string, error)) return false;
    steps.push_back("connected to " + dbserver_of(t.dialect()));
    const bool ok = build_database(t, demo, steps, error);
    (void)t.disconnect();  // each step commits or rolls back its own work: nothing is pending
    return ok;
}

bool install_folder(const InstallOptions& options, Steps& steps, std::string* error) {
    if (options.dir.empty()) return fail(error, "No install folder given.");
    std::error_code ec;
    // absolute followed by weakly_canonical resolves ".", ".." and symlinks in the part that
    // exists, so a folder not yet created still resolves.
    const std::string dir = fs::weakly_canonical(fs::absolute(options.dir, ec), ec).string();
    if (ec || dir.empty()) return fail(error, "Cannot resolve the install folder " + options.dir);
    // The folder can become part of the SQLite connection string (Database=dir/helpdesk.db), where
    // these characters would break it.
    for (char c : dir)
        if (c == ';' || c == '{' || c == '}' || c == '\n' || c == '\r')
            return fail(error, "The install folder's path holds a \"" + std::string(1, c) +
                                   "\", which an ODBC connection string cannot carry: " + dir);
    fs::create_directories(dir, ec);
    if (ec) return fail(error, "Cannot create the install folder " + dir + ": " + ec.message());

    std::string connect_string = options.connect;
    // With no connection string given, a SQLite file is used in the folder, created private before
    // the driver opens it.
    if (connect_string.empty()) {
        const std::string db = dir + "/helpdesk.db";
        if (!touch_private(db, error)) return false;
        connect_string = "DRIVER=SQLite3;Database=" + db;
    }
    if (const std::string why = connect_string_problem(connect_string); !why.empty())
        return fail(error, "Unusable connection string: " + why);

    platform::db::Transaction t;
    if (!connect(t, connect_string, error)) return false;
    const std::string dbserver = dbserver_of(t.dialect());
    steps.push_back("connected to " + dbserver);
    // The database is built before any file is written, so a failed build writes no configuration
    // files.
    const bool built = build_database(t, options.demo, steps, error);
    (void)t.disconnect();  // each step commits or rolls back its own work: nothing is pending
    if (!built) return false;

    const std::string tressa = dir + "/tressa.ini";
    const std::string existing = platform::ini::read_file(tressa).value_or("");
    // tressa.ini holds the connection string and logins, so it gets 0600; tressd.ini and
    // language.ini get 0644.
    if (!write_file(tressa, tressa_ini_text(existing, dbserver, connect_string, options.logins_ini), 0600, error))
        return false;
    steps.push_back("written " + dir + "/tressa.ini");
    if (!write_file(dir + "/tressd.ini", tressd_ini_text(), 0644, error)) return false;
    steps.push_back("written " + dir + "/tressd.ini");
    const std::string language = dir + "/language.ini";
    if (!write_file(language, language_ini_text(platform::ini::read_file(language).value_or("")), 0644, error))
        return false;
    steps.push_back("written " + language);
    const std::string key = dir + "/helpdesk.key";
    if (!make_secret(key, steps, error)) return false;
    // helpdesk.env records the secret and registry paths as two lines of NAME=value.
    const std::string env = "HD_SECRET_FILE=" + key + "\nHD_REGISTRY_INI=" + platform::registry::location() + "\n";
    if (!write_file(dir + "/helpdesk.env", env, 0644, error)) return false;
    steps.push_back("written " + dir + "/helpdesk.env");
    // The registry value comes last and is written only once every file is in place.
    return set_registry(dir, steps, error);
}

}  // namespace config
