// The administration command run as a process: the install folder (files,
// modes, configuration keys, secret, registry value, database), a second
// run, the schema on a database named by a connection string, and bad
// arguments.
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/dbparm.h"
#include "config/language_defaults.h"
#include "config/password.h"
#include "config/schema/schema.h"
#include "platform/db/transaction.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "test_db.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::Value;
using platform::db::Transaction;

struct Outcome {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "hdadmin_test_XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs hdadmin with args; stdout and stderr go to files in scratch, input
// (when given) is its standard input.
Outcome hdadmin(const std::vector<std::string>& args, const std::string& scratch, const std::string* input = nullptr) {
    std::vector<std::string> all = {HDADMIN_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = scratch + "/stdout", err = scratch + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string in = scratch + "/stdin";
    if (input) {
        std::ofstream(in, std::ios::binary) << *input;
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    }
    Outcome r;
    pid_t pid = 0;
    if (posix_spawn(&pid, HDADMIN_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// One prompt the command shows on its terminal and the line typed at it.
struct Typed {
    std::string prompt;
    std::string line;
};

// Runs hdadmin on a pseudo-terminal of its own, typing each line once its
// prompt shows; the status and everything the terminal showed. A prompt
// that never shows leaves the test waiting (ctest's limit ends it).
Outcome hdadmin_on_terminal(const std::vector<std::string>& args, const std::vector<Typed>& typed) {
    std::vector<std::string> all = {HDADMIN_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome r;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return r;
    if (pid == 0) {
        ::execve(HDADMIN_PATH, argv.data(), environ);
        ::_exit(127);
    }
    // The screen until it holds text after from, or the command has gone.
    auto read_until = [&](const std::string& text, size_t from) {
        char buf[512];
        while (text.empty() || r.out.find(text, from) == std::string::npos) {
            const ssize_t n = ::read(terminal, buf, sizeof buf);
            if (n <= 0) return false;  // EIO once the command's side is closed
            r.out.append(buf, static_cast<size_t>(n));
        }
        return true;
    };
    size_t seen = 0;
    for (const Typed& t : typed) {
        if (!read_until(t.prompt, seen)) break;
        seen = r.out.find(t.prompt, seen) + t.prompt.size();
        const std::string keys = t.line + "\n";
        if (::write(terminal, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
    }
    read_until("", 0);
    ::close(terminal);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

int mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

std::string ini(const std::string& file, const char* section, const char* key) {
    return platform::ini::read_value(file, section, key).value_or("<missing>");
}

double count(Transaction& t, const std::string& sql) {
    std::vector<Value> out;
    EXPECT_EQ(t.select_into(sql, {}, out), 0) << sql << "\n" << t.sqlerrtext;
    return out.empty() || out[0].is_null() ? -1 : out[0].num();
}

class HdadminInstall : public ::testing::Test {
protected:
    TempDir scratch_;
    std::string dir() const { return scratch_.path() + "/install"; }
    std::string registry() const { return scratch_.path() + "/registry.ini"; }
    Outcome install(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"install", dir(), "--registry", registry()};
        args.insert(args.end(), extra.begin(), extra.end());
        return hdadmin(args, scratch_.path());
    }
};

TEST_F(HdadminInstall, CreatesAWorkingInstallFolder) {
    ASSERT_FALSE(scratch_.path().empty());
    const Outcome r = install({"--demo"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("cannot log on"), std::string::npos) << r.out;

    const struct {
        const char* file;
        int mode;
    } files[] = {{"tressa.ini", 0600}, {"helpdesk.key", 0600}, {"helpdesk.db", 0600},
                 {"tressd.ini", 0644}, {"helpdesk.env", 0644}, {"language.ini", 0644}};
    for (const auto& f : files) EXPECT_EQ(mode_of(dir() + "/" + f.file), f.mode) << f.file;

    const std::string tressa = dir() + "/tressa.ini";
    EXPECT_EQ(ini(tressa, "Application", "DBServer"), "SQLite");
    EXPECT_EQ(ini(tressa, "Database1", "DBMS"), "ODBC");
    const std::string dbparm = ini(tressa, "Database1", "DBParm");
    EXPECT_EQ(dbparm, "ConnectString='DRIVER=SQLite3;Database=" + dir() + "/helpdesk.db'");
    // The built-in logins are the shipped settings, copied as they stand.
    const std::string shipped = std::string(HD_SOURCE_DIR) + "/config/admin/defaults/logins.ini";
    for (const char* key : {"interbase_uid", "interbase_pwd", "sqlserver_uid", "sqlserver_pwd", "other_uid",
                            "other_pwd"}) {
        EXPECT_NE(ini(shipped, "Logins", key), "<missing>") << key;
        EXPECT_EQ(ini(tressa, "Logins", key), ini(shipped, "Logins", key)) << key;
    }
    // The command prints no setting (and so no password or connect string).
    EXPECT_EQ(r.out.find('='), std::string::npos) << r.out;

    const std::string tressd = dir() + "/tressd.ini";
    EXPECT_EQ(ini(tressd, "SQLite", "2067"), "duplicatevalue");
    EXPECT_EQ(ini(tressd, "sqlite", "787"), "foreignkey");
    EXPECT_EQ(ini(tressd, "PostgreSQL", "23503"), "foreignkey");
    EXPECT_EQ(ini(tressd, "PostgreSQL", std::to_string(platform::db::kRowChangedCode).c_str()), "rowchanged");

    // Every text the pages read, in English.
    const std::string language = dir() + "/language.ini";
    for (const config::LanguageText& t : config::language_defaults())
        EXPECT_EQ(ini(language, std::string(t.section).c_str(), std::string(t.key).c_str()), t.english)
            << t.section << "." << t.key;

    const std::string key = slurp(dir() + "/helpdesk.key");
    EXPECT_EQ(key.size(), 65u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef\n"), std::string::npos);
    const std::string env = slurp(dir() + "/helpdesk.env");
    EXPECT_NE(env.find("HD_SECRET_FILE=" + dir() + "/helpdesk.key\n"), std::string::npos) << env;
    EXPECT_NE(env.find("HD_REGISTRY_INI=" + registry() + "\n"), std::string::npos) << env;
    EXPECT_EQ(ini(registry(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvelan\\Calvora", "Install Dir"), dir());

    // The database as the pages will reach it: tressa.ini's DBParm completed
    // by the DBParm rule.
    Transaction t;
    t.dbparm = config::of_getdbparm(tressa, "Database1", "Interbase");
    ASSERT_EQ(t.connect(), 0) << t.sqlerrtext;
    EXPECT_EQ(count(t, "SELECT COUNT(*) FROM SYSPARAMS"), 1);
    EXPECT_EQ(count(t, "SELECT COUNT(*) FROM LOGGED_CALLS"), 30);
    EXPECT_EQ(count(t, "SELECT COUNT(*) FROM USERS WHERE USER_NAME = 'tech'"), 1);
    EXPECT_EQ(t.execute_immediate("EXECUTE SP_CHECKIN(0)"), 0) << t.sqlerrtext;
}

TEST_F(HdadminInstall, RunningAgainKeepsTheSecretAndTheRows) {
    ASSERT_EQ(install({"--demo"}).status, 0);
    const std::string key = slurp(dir() + "/helpdesk.key");
    Transaction t;
    t.dbparm = ini(dir() + "/tressa.ini", "Database1", "DBParm");
    ASSERT_EQ(t.connect(), 0);
    ASSERT_EQ(t.execute("UPDATE SYSPARAMS SET WEB_TITLE = 'Our Desk'"), 0);
    EXPECT_GE(t.disconnect(), 0);
    const std::string tressa = dir() + "/tressa.ini";
    ASSERT_TRUE(platform::ini::write_value(tressa, "Application", "SessionTimeout", "45"));
    ASSERT_TRUE(platform::ini::write_value(tressa, "Logins", "other_pwd", "changed"));
    ASSERT_TRUE(platform::ini::write_value(tressa, "Database1", "DBParm", "ConnectString='DSN=gone'"));
    // A translated text and a text left blank stay; a key the file lacks is added.
    const std::string language = dir() + "/language.ini";
    std::string texts = slurp(language);
    const size_t logoff = texts.find("logoff=Log Off\n");
    ASSERT_NE(logoff, std::string::npos);
    texts.erase(logoff, std::string("logoff=Log Off\n").size());
    std::ofstream(language, std::ios::binary | std::ios::trunc) << texts;
    ASSERT_TRUE(platform::ini::write_value(language, "web buttons", "submit", "Senden"));
    ASSERT_TRUE(platform::ini::write_value(language, "web buttons", "prior", ""));
    ASSERT_EQ(ini(language, "toolbar buttons", "logoff"), "<missing>");

    const Outcome again = install({"--demo"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("context secret kept"), std::string::npos) << again.out;
    EXPECT_EQ(slurp(dir() + "/helpdesk.key"), key);
    // Settings an administrator changed stay; the database settings are renewed.
    EXPECT_EQ(ini(tressa, "Application", "SessionTimeout"), "45");
    EXPECT_EQ(ini(tressa, "Logins", "other_pwd"), "changed");
    EXPECT_EQ(ini(tressa, "Database1", "DBParm"), "ConnectString='DRIVER=SQLite3;Database=" + dir() + "/helpdesk.db'");
    EXPECT_EQ(mode_of(tressa), 0600);
    EXPECT_EQ(ini(language, "web buttons", "submit"), "Senden");
    EXPECT_EQ(ini(language, "web buttons", "prior"), "");
    EXPECT_EQ(ini(language, "toolbar buttons", "logoff"), "Log Off");
    ASSERT_EQ(t.connect(), 0);
    EXPECT_EQ(count(t, "SELECT COUNT(*) FROM LOGGED_CALLS"), 30);
    std::vector<Value> title;
    ASSERT_EQ(t.select_into("SELECT WEB_TITLE FROM SYSPARAMS", {}, title), 0);
    EXPECT_EQ(title.at(0), Value("Our Desk"));
}

TEST_F(HdadminInstall, WithoutDemoOnlyTheSeedRows) {
    ASSERT_EQ(install().status, 0);
    Transaction t;
    t.dbparm = ini(dir() + "/tressa.ini", "Database1", "DBParm");
    ASSERT_EQ(t.connect(), 0);
    EXPECT_EQ(count(t, "SELECT COUNT(*) FROM NEXT_ID"), 5);
    EXPECT_EQ(count(t, "SELECT COUNT(*) FROM LOGGED_CALLS"), 0);
    EXPECT_EQ(count(t, "SELECT COUNT(*) FROM USERS"), 0);
}

// The generator fills the database of the install folder the registry names.
TEST_F(HdadminInstall, GeneratesIntoTheInstallDatabase) {
    ASSERT_EQ(install({"--demo"}).status, 0);
    const Outcome r = hdadmin({"generate", "--registry", registry(), "--calls", "50", "--customers", "5",
                               "--products", "4", "--technicians", "2", "--seed", "3", "--today", "2024-05-01"},
                              scratch_.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("generated 50 calls"), std::string::npos) << r.out;
    Transaction t;
    t.dbparm = "ConnectString='DRIVER=SQLite3;Database=" + dir() + "/helpdesk.db'";
    ASSERT_EQ(t.connect(), 0) << t.sqlerrtext;
    EXPECT_EQ(count(t, "SELECT COUNT(*) FROM LOGGED_CALLS"), 80);
    EXPECT_EQ(count(t, "SELECT COUNT(*) FROM CUSTOMERS"), 9);
}

// Every language.ini key that a source file names is in the table that
// hdadmin writes, and a call site's English default is the table's text: a
// page that reads a new key cannot be forgotten there. Keys are found where
// a section's name is followed by a key ("section", "key" in C++ and
// 'section', 'key' in definitions).
TEST(LanguageDefaults, EveryKeyTheSourcesReadIsWritten) {
    // The sections language.ini may hold.
    static const std::set<std::string> sections = {
        "about", "additional calls", "additional calls tab", "call activity", "call categories",
        "call details tab", "call priority", "call status", "call types", "change password", "common dialogs",
        "common report items", "contact dialog", "customer contacts tab", "customer details tab",
        "customer groups", "customer notes tab", "customer products tab", "customer tab", "general",
        "general buttons", "general items", "invalid", "knowledge base", "log a support call", "logon",
        "main menu", "maintenance menu", "menutools", "notes dialog", "product details tab",
        "product notes tab", "profiles maintenance tab", "profiles support tab", "report001",
        "serial details tab", "sub categories", "support menu", "system options", "toolbar buttons", "users",
        "viewcalls", "web buttons", "web items", "web menu"};
    auto lower = [](const std::string& s) { return platform::text::lower(s); };
    std::map<std::string, std::string> table;  // "section/key" -> English
    for (const config::LanguageText& t : config::language_defaults()) {
        const std::string id = lower(std::string(t.section)) + "/" + lower(std::string(t.key));
        EXPECT_TRUE(sections.count(lower(std::string(t.section)))) << id;
        EXPECT_TRUE(table.emplace(id, std::string(t.english)).second) << "listed twice: " << id;
    }
    // The one key read with two defaults: the menu entry and the call page's title.
    const std::set<std::string> two_defaults = {"support menu/logcall"};
    // Pairs that name a key of another file: tressa.ini's [Logon] PamService
    // and password hash settings.
    const std::set<std::string> other_files = {"logon/pamservice", "logon/hashmemorymib", "logon/hashpasses"};

    const std::regex pair(R"re((["'])([A-Za-z0-9 ]+)\1\s*,\s*(["'])([A-Za-z0-9]+)\3)re");
    const std::regex call(R"re(\w+\(\s*[\w.()]*\s*,\s*"([A-Za-z0-9 ]+)"\s*,\s*"([A-Za-z0-9]+)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*\))re");
    int found = 0;
    for (const char* folder : {"about", "calls", "config", "engine", "frame", "guard", "records", "host", "dataobjects"}) {
        const fs::path root = fs::path(HD_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".toml" && ext != ".js")) continue;
            if (entry.path().filename() == "language_defaults.cpp") continue;
            const std::string text = slurp(entry.path());
            const std::string where = entry.path().lexically_relative(HD_SOURCE_DIR).string();
            for (std::sregex_iterator m(text.begin(), text.end(), pair), end; m != end; ++m) {
                const std::string section = lower((*m)[2]);
                if (!sections.count(section)) continue;
                ++found;
                const std::string id = section + "/" + lower((*m)[4]);
                if (other_files.count(id)) continue;
                EXPECT_TRUE(table.count(id)) << where << " reads " << id << ", which hdadmin does not write";
            }
            for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
                const std::string id = lower((*m)[1]) + "/" + lower((*m)[2]);
                const std::string english = (*m)[3];
                if (!sections.count(lower((*m)[1])) || english.empty() || two_defaults.count(id) ||
                    !table.count(id))
                    continue;
                EXPECT_EQ(english, table[id]) << where << ": the default of " << id;
            }
        }
    }
    EXPECT_GT(found, 100) << "the scan finds the call sites";
}

TEST(Hdadmin, RefusesBadArguments) {
    TempDir scratch;
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{}, 2, "no command"},
        {{"uninstall"}, 2, "unknown command"},
        {{"install"}, 2, "needs the folder"},
        {{"install", scratch.path() + "/a", "--colour"}, 2, "unknown option"},
        {{"install", scratch.path() + "/a", "extra", "args"}, 2, "unexpected argument"},
        {{"install", scratch.path() + "/a", "--connect"}, 2, "needs a value"},
        {{"schema"}, 2, "needs --connect"},
        {{"schema", "--connect", "DSN=x", "--registry", "r.ini"}, 2, "belongs to install"},
        {{"schema", "--connect", "DRIVER={No Such Driver};Database=x"}, 1, "Cannot connect"},
        {{"schema", "--connect", "DRIVER=SQLite3;Database='x'"}, 1, "cannot quote"},
        {{"install", scratch.path() + "/semi;colon", "--registry", scratch.path() + "/r.ini"}, 1,
         "connection string cannot carry"},
        {{"generate", "--calls", "many"}, 2, "--calls needs a whole number"},
        {{"generate", "--customers", "0"}, 2, "--customers needs a whole number"},
        {{"generate", "--seed"}, 2, "--seed needs a whole number"},
        {{"generate", "--today", "2024-02-30"}, 2, "--today needs a date"},
        {{"generate", "--demo"}, 2, "unknown option"},
        {{"password", "TECH", "--password-stdin"}, 2, "unknown option"},
        {{"recount", "--demo"}, 2, "unknown option"},
        {{"recount", "extra"}, 2, "unexpected argument"},
        {{"generate", "--connect", "DRIVER={No Such Driver};Database=x"}, 1, "cannot connect"},
    };
    for (const auto& c : cases) {
        const Outcome r = hdadmin(c.args, scratch.path());
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << shown << "\n" << r.err;
    }
    EXPECT_FALSE(fs::exists(scratch.path() + "/a"));
}

// "hdadmin schema" as a login that lacks a right: refused, its message
// holding each of says and none of absent; the statement of the message
// that begins with fix, run as the server's superuser, lets it install.
void refused_until_fixed(hdtest::TestDatabase& admin, const std::string& as_login,
                         const std::vector<std::string>& says, const std::vector<std::string>& absent,
                         const std::string& fix) {
    TempDir scratch;
    const Outcome refused = hdadmin({"schema", "--connect", as_login}, scratch.path());
    EXPECT_EQ(refused.status, 1);
    for (const std::string& text : says) EXPECT_NE(refused.err.find(text), std::string::npos) << refused.err;
    for (const std::string& text : absent) EXPECT_EQ(refused.err.find(text), std::string::npos) << refused.err;
    const size_t at = refused.err.find(fix);
    ASSERT_NE(at, std::string::npos) << refused.err;
    admin.exec(refused.err.substr(at, refused.err.find(';', at) - at));
    const Outcome r = hdadmin({"schema", "--connect", as_login}, scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
}

// The connection string with one item's value replaced.
std::string with_item(const std::string& connect, const std::string& key, const std::string& value) {
    return std::regex_replace(connect, std::regex(";" + key + "=[^;]*"), ";" + key + "=" + value);
}

// A login that may not create in the schema its tables go to is told which
// right it lacks and the GRANT that gives it (owning the database would give
// only schema public, so that is not offered).
TEST(HdadminPostgres, ALoginWithoutTheCreateRightIsToldWhatToGrant) {
    hdtest::TestDatabase db("postgres");
    const std::string connect = platform::db::connect_string_from_dbparm(db.dbparm());
    const std::string schema = connect.substr(connect.rfind(' ') + 1);  // "... SET search_path TO <schema>"
    ASSERT_EQ(schema.rfind("hd_t_", 0), 0u) << connect;
    const std::string login = schema + "_login";
    // Roles are the server's, not the schema's: dropped however the test ends
    // (with what the login made, before the schema goes).
    struct Role {
        Transaction& admin;
        std::string name;
        ~Role() {
            (void)admin.execute_immediate("DROP OWNED BY " + name + " CASCADE");  // none if never made
            (void)admin.execute_immediate("DROP ROLE IF EXISTS " + name);
        }
    } role{db.trans(), login};
    db.exec("CREATE ROLE " + login + " LOGIN");
    db.exec("GRANT USAGE ON SCHEMA " + schema + " TO " + login);
    refused_until_fixed(db, with_item(connect, "UID", login),
                        {"permission denied for schema " + schema, "lacks the CREATE right on schema " + schema},
                        {"ICU", "ALTER DATABASE"}, "GRANT CREATE ON SCHEMA " + schema + " TO " + login + ";");
    EXPECT_EQ(count(db.trans(), "SELECT COUNT(*) FROM SYSPARAMS"), 1);
}

// The README's case: a new database on PostgreSQL 15 or later, which only
// its owner may create in, and a login that does not own it; made the
// owner by the SQL the refusal gives, the login installs the schema.
TEST(HdadminPostgres, ALoginThatDoesNotOwnTheDatabaseIsToldToOwnIt) {
    hdtest::TestDatabase admin("postgres");  // the server's superuser, for the database and the role
    const std::string connect = platform::db::connect_string_from_dbparm(admin.dbparm());
    const std::string name = connect.substr(connect.rfind(' ') + 1) + "_own";  // unique, as the test schema is
    struct Dropped {
        Transaction& t;
        std::string name;
        ~Dropped() {
            (void)t.execute_immediate("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            (void)t.execute_immediate("DROP ROLE IF EXISTS " + name);
        }
    } dropped{admin.trans(), name};
    admin.exec("CREATE ROLE " + name + " LOGIN");
    admin.exec("CREATE DATABASE " + name);
    const std::string as_login = with_item(with_item(connect, "UID", name), "Database", name);
    refused_until_fixed(admin, as_login.substr(0, as_login.find(";ConnSettings=")),
                        {"lacks the CREATE right on schema public of database " + name,
                         "GRANT CREATE ON SCHEMA public TO " + name + ";"},
                        {"ICU"}, "ALTER DATABASE " + name + " OWNER TO " + name + ";");
}

// "hdadmin schema" on each test database, named by its connection string.
class HdadminSchema : public hdtest::DbTest {};

// A few generated users (TECH1, TECH2, WEB...) and no calls, their password
// read by the command.
std::vector<std::string> generate_users(const std::string& connect) {
    return {"generate",      "--connect", connect, "--calls",      "0",
            "--customers",   "4",         "--products", "1",       "--technicians",
            "2",             "--no-analyze", "--password-stdin"};
}

TEST_P(HdadminSchema, CreatesTheSchemaWithDemoData) {
    TempDir scratch;
    const std::string connect = platform::db::connect_string_from_dbparm(db().dbparm());
    const Outcome r = hdadmin({"schema", "--connect", connect, "--demo"}, scratch.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find('='), std::string::npos) << r.out;
    EXPECT_EQ(count(trans(), "SELECT COUNT(*) FROM LOGGED_CALLS"), 30);
    EXPECT_EQ(count(trans(), "SELECT COUNT(*) FROM SYSPARAMS"), 1);
    for (const config::TableDef& t : config::schema_tables())
        EXPECT_GE(count(trans(), "SELECT COUNT(*) FROM " + t.name), 0) << t.name;
}

// An install folder whose database is the one the connection string names.
TEST_P(HdadminSchema, InstallsAFolderOnANamedDatabase) {
    TempDir scratch;
    const std::string dir = scratch.path() + "/install";
    const std::string connect = platform::db::connect_string_from_dbparm(db().dbparm());
    const Outcome r = hdadmin({"install", dir, "--connect", connect, "--registry", scratch.path() + "/registry.ini"},
                          scratch.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string tressa = dir + "/tressa.ini";
    EXPECT_EQ(ini(tressa, "Application", "DBServer"), GetParam() == "postgres" ? "PostgreSQL" : "SQLite");
    // A user without a password keeps it: the rule must not add a second login.
    const bool user_only = connect.find(";UID=") != std::string::npos && connect.find(";PWD=") == std::string::npos;
    // psqlODBC's own logging is turned off in what hdadmin writes.
    const std::string logging = GetParam() == "postgres" ? ";CommLog=0;Debug=0" : "";
    EXPECT_EQ(ini(tressa, "Database1", "DBParm"),
              "ConnectString='" + connect + (user_only ? ";PWD=" : "") + logging + "'");
    EXPECT_EQ(mode_of(tressa), 0600);
    EXPECT_FALSE(fs::exists(dir + "/helpdesk.db"));
    EXPECT_EQ(count(trans(), "SELECT COUNT(*) FROM NEXT_ID"), 5);
    Transaction page;
    page.dbparm = config::of_getdbparm(tressa, "Database1", "Interbase");
    ASSERT_EQ(page.connect(), 0) << page.sqlerrtext;
    EXPECT_EQ(count(page, "SELECT COUNT(*) FROM SYSPARAMS"), 1);
}

// A new password ends every web session of the user, and only those.
TEST_P(HdadminSchema, APasswordChangeEndsTheUsersWebSessions) {
    TempDir scratch;
    const std::string connect = platform::db::connect_string_from_dbparm(db().dbparm());
    ASSERT_EQ(hdadmin({"schema", "--connect", connect, "--demo"}, scratch.path()).status, 0);
    const char* rows[] = {"(1, 'TECH', 1, 'a')", "(2, 'tech', 1, 'b')", "(3, 'TECH', 0, NULL)",
                          "(4, 'CUSTOMER', 1, 'c')"};
    for (const char* r : rows)
        ASSERT_EQ(trans().execute_immediate(std::string("INSERT INTO SYS_CONNECTIONS (CONNECTION_ID, USER_NAME, "
                                                        "WEB_CONNECTION, SESSION_TOKEN) VALUES ") + r),
                  0)
            << trans().sqlerrtext;
    const std::string input = "a-new-password\n";
    const Outcome r = hdadmin({"password", "TECH", "--connect", connect}, scratch.path(), &input);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(trans(), "SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID IN (1, 2)"), 0);
    EXPECT_EQ(count(trans(), "SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE CONNECTION_ID IN (3, 4)"), 2)
        << "the desktop session and other users stay";
    EXPECT_EQ(r.out.find("a-new-password"), std::string::npos);
    EXPECT_EQ(r.err, "") << "no prompt when the password comes from a pipe";

    // Any spelling finds the account; the answer names it as stored.
    const Outcome wide =
        hdadmin({"password", "\uff54\uff45\uff43\uff48", "--connect", connect}, scratch.path(), &input);
    ASSERT_EQ(wide.status, 0) << wide.out << wide.err;
    EXPECT_EQ(wide.out, "The password of TECH is set; the user's web sessions have ended.\n");
}

// On a terminal the password is asked for, typed unseen and typed again; two
// that differ change nothing. For the generated users' password and a user's.
TEST_P(HdadminSchema, OnATerminalThePasswordIsTypedTwiceUnseen) {
    TempDir scratch;
    const std::string connect = platform::db::connect_string_from_dbparm(db().dbparm());
    ASSERT_EQ(hdadmin({"schema", "--connect", connect}, scratch.path()).status, 0);
    const std::vector<std::string> generate = generate_users(connect);
    const std::vector<std::string> password = {"password", "TECH2", "--connect", connect};
    const std::string users = "Password for the generated users: ", first = "New password for TECH2: ",
                      again = "Type it again: ";
    const struct {
        std::vector<std::string> args;
        std::vector<Typed> typed;
        int status;
        const char* says;
    } cases[] = {
        {generate, {{users, "tty-generated-1"}, {again, "tty-generated-2"}}, 1, "differ"},
        {generate, {{users, "tty-generated-1"}, {again, "tty-generated-1"}}, 0, "generated 0 calls"},
        {password, {{first, "tty-secret-1"}, {again, "tty-secret-1"}}, 0, "is set"},
        {password, {{first, "tty-secret-2"}, {again, "tty-secret-3"}}, 1, "differ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + ", typed " + c.typed[0].line + " then " + c.typed[1].line);
        const Outcome r = hdadmin_on_terminal(c.args, c.typed);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        for (const Typed& t : c.typed) EXPECT_EQ(r.out.find(t.line), std::string::npos) << "shown: " << r.out;
    }
    EXPECT_EQ(count(trans(), "SELECT COUNT(*) FROM CUSTOMERS"), 4) << "the refused generation wrote nothing";
    auto stored = [&](const char* name) {
        std::vector<platform::Value> row;
        const platform::db::Param user("n", platform::Value(name));
        EXPECT_EQ(trans().select_into("SELECT USER_PASSWORD FROM USERS WHERE USER_NAME = :n", {&user, 1}, row), 0)
            << trans().sqlerrtext;
        return row.empty() ? std::string() : row[0].to_text();
    };
    EXPECT_TRUE(config::password_verify("tty-generated-1", stored("TECH1")));
    EXPECT_TRUE(config::password_verify("tty-secret-1", stored("TECH2"))) << "the refused change left it";
}

// Generated users can log on with the password read from standard input,
// which never shows in what the command prints.
TEST_P(HdadminSchema, GeneratedUsersGetThePasswordFromStandardInput) {
    TempDir scratch;
    const std::string connect = platform::db::connect_string_from_dbparm(db().dbparm());
    ASSERT_EQ(hdadmin({"schema", "--connect", connect}, scratch.path()).status, 0);
    const std::vector<std::string> args = generate_users(connect);
    const std::string none = "\n";
    const Outcome refused = hdadmin(args, scratch.path(), &none);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("read no password"), std::string::npos) << refused.err;
    EXPECT_EQ(count(trans(), "SELECT COUNT(*) FROM USERS"), 0);

    const std::string input = "generated-secret\n";
    const Outcome r = hdadmin(args, scratch.path(), &input);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("generated-secret"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("no password"), std::string::npos) << r.out;
    std::vector<platform::Value> row;
    ASSERT_EQ(trans().select_into("SELECT USER_PASSWORD, LOGIN_TYPE FROM USERS WHERE USER_NAME = 'TECH2'", {}, row),
              0);
    EXPECT_TRUE(config::password_verify("generated-secret", row.at(0).to_text()));
    EXPECT_EQ(row.at(1).to_text(), "0");
}

// Counts left wrong (a data-only restore with the triggers off) are taken
// again from the calls on request; output that is no terminal shows no
// progress.
TEST_P(HdadminSchema, RecountTakesTheKeptCountsAgain) {
    TempDir scratch;
    const std::string connect = platform::db::connect_string_from_dbparm(db().dbparm());
    ASSERT_EQ(hdadmin({"schema", "--connect", connect, "--demo"}, scratch.path()).status, 0);
    const std::string sums = "SELECT (SELECT SUM(TEXT_CALLS) + SUM(PROBLEM_PUBLISHED) FROM KB_TERM_COUNTS) + "
                             "(SELECT SUM(ALL_CALLS) + SUM(OPEN_CALLS) FROM CUSTOMER_CALL_COUNTS) FROM SYSPARAMS";
    const double right = count(trans(), sums);
    ASSERT_GT(right, 0);
    ASSERT_EQ(trans().execute_immediate("UPDATE KB_TERM_COUNTS SET TEXT_CALLS = TEXT_CALLS + 3"), 0);
    ASSERT_EQ(trans().execute_immediate("UPDATE CUSTOMER_CALL_COUNTS SET OPEN_CALLS = 0"), 0);
    ASSERT_NE(count(trans(), sums), right);
    const Outcome r = hdadmin({"recount", "--connect", connect}, scratch.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count(trans(), sums), right);
}

HD_INSTANTIATE_DB_TEST(HdadminSchema);

}  // namespace
