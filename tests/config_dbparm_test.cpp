// The DBParm rule: the configured parameter string completed with the
// built-in login of the server kind, the logins read from the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/dbparm.h"
#include "install_test_util.h"

namespace {

using config::Login;
using config::Logins;
using config::ServerKind;

// Made-up logins: the rule must pick the right kind, whatever the values.
Logins test_logins() {
    // Each kind gets distinct values, so a wrong pick shows in the output.
    Logins l;
    l.interbase = Login{"IBU", "IBP"};
    l.sql_server = Login{"SSU", "SSP"};
    l.other = Login{"OU", "OP"};
    return l;
}

struct RuleCase {
    const char* what;
    const char* dbparm;
    const char* dbserver;
    const char* want;
};

// of_getdbparm_rule finds each ConnectString item, trims blanks around it, drops every quote and
// re-quotes the value; a value already naming both uid and pwd in any case stays, otherwise
// ;UID=...;PWD=... of the kind's login is appended. With no such item, or an empty value, a new
// ConnectString item is added after a comma, or alone when the string is empty. A login at the
// very start has no leading semicolon and so goes unseen, giving two logins, and every later item
// takes the first item's value.
TEST(DbparmRule, Table) {
    const RuleCase cases[] = {
        {"empty: the item alone, no comma", "", "Interbase",
         "ConnectString='UID=IBU;PWD=IBP'"},
        {"other items: comma then the item", "DisableBind=1", "SQL Server",
         "DisableBind=1,ConnectString='UID=SSU;PWD=SSP'"},
        {"connect string rebuilt", "ConnectString='DSN=HelpDesk'", "SQL Anywhere",
         "ConnectString='DSN=HelpDesk;UID=OU;PWD=OP'"},
        {"complete login in any case: unchanged", "ConnectString='DSN=x;Uid=a;PWD=b'", "interbase",
         "ConnectString='DSN=x;Uid=a;PWD=b'"},
        {"complete login, any kind", "ConnectString='DSN=x;uid=a;pwd=b'", "SQL Server",
         "ConnectString='DSN=x;uid=a;pwd=b'"},
        {"uid without pwd: completed", "ConnectString='DSN=x;uid=a'", "interbase",
         "ConnectString='DSN=x;uid=a;UID=IBU;PWD=IBP'"},
        {"login first in the string has no semicolon: two logins",
         "ConnectString='UID=a;PWD=b'", "sql server",
         "ConnectString='UID=a;PWD=b;UID=SSU;PWD=SSP'"},
        {"items around the connect string stay", "DisableBind=1,ConnectString='DSN=x',StaticBind=0",
         "SQLite", "DisableBind=1,ConnectString='DSN=x;UID=OU;PWD=OP',StaticBind=0"},
        {"unquoted value", "ConnectString=DSN=x", "PostgreSQL",
         "ConnectString='DSN=x;UID=OU;PWD=OP'"},
        {"every quote removed", "ConnectString='DSN=it''s'", "x",
         "ConnectString='DSN=its;UID=OU;PWD=OP'"},
        {"every ConnectString item gets the value", "ConnectString='DSN=x',connectstring='DSN=y'",
         "x", "ConnectString='DSN=x;UID=OU;PWD=OP',connectstring='DSN=x;UID=OU;PWD=OP'"},
        {"blanks around the value dropped", "connectstring =  'DSN=x'  ,a=1", "x",
         "connectstring ='DSN=x;UID=OU;PWD=OP',a=1"},
        {"empty connect string value: appended", "ConnectString=,a=1", "x",
         "ConnectString=,a=1,ConnectString='UID=OU;PWD=OP'"},
        {"kind ignores case", "", "INTERBASE", "ConnectString='UID=IBU;PWD=IBP'"},
        {"sql server any case", "", "Sql Server", "ConnectString='UID=SSU;PWD=SSP'"},
        {"empty server name is the third kind", "", "", "ConnectString='UID=OU;PWD=OP'"},
        {"a padded kind is another kind", "", " interbase", "ConnectString='UID=OU;PWD=OP'"},
        {"full PostgreSQL string: unchanged",
         "ConnectString='DRIVER={PostgreSQL Unicode};Server=h;UID=hd;PWD=pw'", "PostgreSQL",
         "ConnectString='DRIVER={PostgreSQL Unicode};Server=h;UID=hd;PWD=pw'"},
    };
    const Logins logins = test_logins();
    for (const RuleCase& c : cases) {
        EXPECT_EQ(config::of_getdbparm_rule(c.dbparm, c.dbserver, logins), c.want) << c.what;
    }
}

// A kind with no configured login adds nothing, while a login with an empty pwd still adds PWD=
// with no value; an empty Logins leaves the string as given.
TEST(DbparmRule, NoConfiguredLoginAddsNone) {
    Logins only_other;
    only_other.other = Login{"OU", ""};
    EXPECT_EQ(config::of_getdbparm_rule("", "Interbase", only_other), "");
    EXPECT_EQ(config::of_getdbparm_rule("ConnectString='DSN=x'", "sql server", only_other),
              "ConnectString='DSN=x'");
    EXPECT_EQ(config::of_getdbparm_rule("", "SQLite", only_other), "ConnectString='UID=OU;PWD='");
    EXPECT_EQ(config::of_getdbparm_rule("ConnectString='DSN=x'", "x", Logins{}),
              "ConnectString='DSN=x'");
}

// Kind names match whole and in any case; a missing space, a padded name or any other server name
// is Other.
TEST(DbparmRule, ServerKinds) {
    const std::pair<const char*, ServerKind> cases[] = {
        {"Interbase", ServerKind::Interbase},  {"interbase", ServerKind::Interbase},
        {"SQL Server", ServerKind::SqlServer}, {"sql server", ServerKind::SqlServer},
        {"SQLServer", ServerKind::Other},      {"SQL Anywhere", ServerKind::Other},
        {"SQLite", ServerKind::Other},         {"PostgreSQL", ServerKind::Other},
        {"", ServerKind::Other},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(config::server_kind(name), kind) << name;
}

// Key names match in any case; a blank uid means no login for that kind, a missing pwd reads as
// empty, and a missing file gives no logins at all.
TEST(DbparmFile, LoginsFromTheSettings) {
    hdtest::TempFolder dir;
    const std::string file = dir.file("tressa.ini");
    hdtest::write_text(file,
                       "[logins]\nINTERBASE_UID=ib\ninterbase_pwd=ibpw\n"
                       "sqlserver_uid=  \nsqlserver_pwd=x\nother_uid=o\n");
    Logins l = config::read_logins(file);
    ASSERT_TRUE(l.interbase);
    EXPECT_EQ(l.interbase->uid, "ib");
    EXPECT_EQ(l.interbase->pwd, "ibpw");
    EXPECT_FALSE(l.sql_server);  // blank uid: no login
    ASSERT_TRUE(l.other);
    EXPECT_EQ(l.other->pwd, "");  // missing pwd: empty
    Logins none = config::read_logins(dir.file("missing.ini"));
    EXPECT_FALSE(none.interbase || none.sql_server || none.other);
}

// The server kind comes from [Application] DBServer, else the caller's default; DBParm comes from
// the section named by the second argument, matched in any case, and is empty when that section is
// absent.
TEST(DbparmFile, RuleOnTheFile) {
    hdtest::TempFolder dir;
    const std::string file = dir.file("tressa.ini");
    const std::string logins =
        "[Logins]\ninterbase_uid=IBU\ninterbase_pwd=IBP\nsqlserver_uid=SSU\nsqlserver_pwd=SSP\n"
        "other_uid=OU\nother_pwd=OP\n";

    // No file: no setting, so no login and nothing else.
    EXPECT_EQ(config::of_getdbparm(file, "Database1", "Interbase"), "");

    // Only the logins: the caller's default kind, an empty parameter string.
    hdtest::write_text(file, logins);
    EXPECT_EQ(config::of_getdbparm(file, "Database1", "Interbase"),
              "ConnectString='UID=IBU;PWD=IBP'");
    EXPECT_EQ(config::of_getdbparm(file, "Database1", "SQL Anywhere"),
              "ConnectString='UID=OU;PWD=OP'");

    // The file's kind now overrides the caller's default, so both databases take that kind's
    // login, and Database2, having no section, gets the item alone.
    hdtest::write_text(
        file, "[APPLICATION]\ndbserver=SQL Server\n[database1]\nDBParm=DisableBind=1\n" + logins);
    EXPECT_EQ(config::of_getdbparm(file, "Database1", "Interbase"),
              "DisableBind=1,ConnectString='UID=SSU;PWD=SSP'");
    EXPECT_EQ(config::of_getdbparm(file, "Database2", "Interbase"),
              "ConnectString='UID=SSU;PWD=SSP'");
    // of_getdbserver falls back to the default when the file is missing or the path is empty.
    EXPECT_EQ(config::of_getdbserver(file, "Interbase"), "SQL Server");
    EXPECT_EQ(config::of_getdbserver(dir.file("none.ini"), "Interbase"), "Interbase");
    EXPECT_EQ(config::of_getdbserver("", "SQL Anywhere"), "SQL Anywhere");
}

// The settings file the administration command ships names every kind.
TEST(DbparmFile, ShippedDefaultsNameEveryKind) {
    // The path is taken from this source file's location, two folders up, so the test needs the
    // source tree present where it runs.
    const std::filesystem::path shipped =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "config" / "admin" / "defaults" /
        "logins.ini";
    ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
    Logins l = config::read_logins(shipped.string());
    // Each of the three login kinds must have a uid in the shipped file.
    EXPECT_TRUE(l.interbase && l.sql_server && l.other);
}

}  // namespace
