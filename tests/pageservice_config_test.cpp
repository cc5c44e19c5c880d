// The page base's configuration members: install folder and file paths,
// the server kind, the DBParm rule through the page, the connection and its
// log lines, and what missing or malformed configuration gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/service/nv_remote_datawindow_hooks.h"
#include "engine/page_log.h"
#include "engine/page_text.h"
#include "pageservice_util.h"

namespace {

using hdtest::ProbeInInstance;
using hdtest::ServiceInstall;

// Substring test used on log contents.
bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The install folder is read from the registry at every call, with its trailing slash dropped. The
// language path is cached once taken, unless the cached value holds only blanks.
TEST(PageServiceFiles, PathsFollowTheRegistryAtEveryUse) {
    ServiceInstall install;
    ProbeInInstance page;
    EXPECT_EQ(page->of_getappinifile(), "") << "unset until of_setappinifile";
    EXPECT_EQ(page->of_getinifilepath(), install.path());
    EXPECT_EQ(page->of_setappinifile(), 1);
    EXPECT_EQ(page->of_getappinifile(), install.path() + "/tressa.ini");
    EXPECT_EQ(page->of_getlanguageinifile(), install.path() + "/language.ini");

    // Read anew: a changed registry value reaches the next use.
    install.registry().install_dir("/srv/other/");
    EXPECT_EQ(page->of_getinifilepath(), "/srv/other");
    EXPECT_EQ(page->of_setappinifile(), 1);
    EXPECT_EQ(page->of_getappinifile(), "/srv/other/tressa.ini");
    // The language path stays once taken ...
    EXPECT_EQ(page->of_getlanguageinifile(), install.path() + "/language.ini");
    // ... unless it holds only blanks.
    page->languageinifile() = "   ";
    EXPECT_EQ(page->of_getlanguageinifile(), "/srv/other/language.ini");
}

// With no registry file the folder is "". The app file therefore becomes "/tressa.ini", and the
// server kind and DBParm fall back to their defaults.
TEST(PageServiceFiles, NoInstallFolderGivesBarePathsAndDefaults) {
    hdtest::ScopedRegistry registry;  // no file at all
    ProbeInInstance page;
    EXPECT_EQ(page->of_getinifilepath(), "");
    EXPECT_EQ(page->of_setappinifile(), 1);
    EXPECT_EQ(page->of_getappinifile(), "/tressa.ini");
    EXPECT_EQ(page->of_getdbserver(), "Interbase");
    EXPECT_EQ(page->of_getdbparm("Database1"), "");
    EXPECT_EQ(page->of_translate(), 1);
}

// DBServer is read only from the [Application] section, in any case, with blanks trimmed. The same
// key in another section, or a section header broken by stray bytes, gives the default. A fresh
// page has named no file yet.
TEST(PageServiceFiles, ServerKindAsStored) {
    struct Case {
        std::string tressa;
        std::string expected;
    } cases[] = {
        {"", "Interbase"},
        {"[APPLICATION]\ndbserver=SQL Server\n", "SQL Server"},
        {"[Application]\nDBserver = PostgreSQL \n", "PostgreSQL"},
        {"[Database1]\nDBServer=SQL Server\n", "Interbase"},
        {"\x01\x02[Application\nDBServer=x\n\xff\xfe", "Interbase"},
    };
    ServiceInstall install;
    for (const Case& c : cases) {
        hdtest::write_text(install.file("tressa.ini"), c.tressa);
        ProbeInInstance page;
        EXPECT_EQ(page->of_getdbserver(), "Interbase") << "no file named before of_setappinifile";
        page->of_setappinifile();
        EXPECT_EQ(page->of_getdbserver(), c.expected) << c.tressa;
    }
}

// The bound of posted long texts: a whole number of characters from 1 to
// 16 MiB, else the engine's default.
TEST(PageServiceFiles, TextLimitFromTressa) {
    // 16777217 is one past 16 MiB and falls back to the default, while 16777216 is kept. Zero,
    // negative, fractional or non-numeric values also take 65536.
    const struct {
        const char* line;
        long limit;
    } cases[] = {
        {"", 65536},           {"MaxTextLength=100", 100},      {"maxtextlength = 30 ", 30},
        {"MaxTextLength=0", 65536}, {"MaxTextLength=-5", 65536}, {"MaxTextLength=1.5", 65536},
        {"MaxTextLength=abc", 65536}, {"MaxTextLength=16777217", 65536}, {"MaxTextLength=16777216", 16777216},
    };
    ServiceInstall install;
    ProbeInInstance page;
    EXPECT_EQ(page->of_setappinifile(), 1);
    // The page is set up once before the loop, so each of_gettextlimit call must read the
    // rewritten file anew.
    for (const auto& c : cases) {
        install.write_tressa("", c.line);
        EXPECT_EQ(page->of_gettextlimit(), c.limit) << c.line;
    }
}

// The [Logins] pair is chosen by server kind; a kind with no pair of its own uses other_. The pair
// is appended inside an existing ConnectString, or added as a new ConnectString after a comma. It
// is skipped only when both UID and PWD are present, in any case. A uid alone still gets both
// appended.
TEST(PageServiceFiles, DbparmRuleThroughThePage) {
    const std::string logins =
        "[Logins]\ninterbase_uid=ibu\ninterbase_pwd=ibp\nsqlserver_uid=ssu\nsqlserver_pwd=ssp\n"
        "other_uid=otu\nother_pwd=otp\n";
    struct Case {
        std::string application;
        std::string dbparm;
        std::string expected;
    } cases[] = {
        {"", "", "ConnectString='UID=ibu;PWD=ibp'"},
        {"DBServer=SQL Server", "DisableBind=1", "DisableBind=1,ConnectString='UID=ssu;PWD=ssp'"},
        {"DBServer=SQL Anywhere", "ConnectString='DSN=HelpDesk'", "ConnectString='DSN=HelpDesk;UID=otu;PWD=otp'"},
        {"DBServer=SQL Anywhere", "ConnectString='DSN=hd;Uid=me;PWD=pw'", "ConnectString='DSN=hd;Uid=me;PWD=pw'"},
        {"DBServer=interbase", "ConnectString='DSN=hd;uid=me'", "ConnectString='DSN=hd;uid=me;UID=ibu;PWD=ibp'"},
    };
    ServiceInstall install;
    for (const Case& c : cases) {
        hdtest::write_text(install.file("tressa.ini"), "[Application]\n" + c.application +
                                                          "\n[Database1]\ndbparm=" + c.dbparm + "\n" + logins);
        ProbeInInstance page;
        page->of_setappinifile();
        EXPECT_EQ(page->of_getdbparm("Database1"), c.expected) << c.application << " / " << c.dbparm;
        EXPECT_EQ(page->of_getdbparm("database1"), c.expected) << "sections match in any case";
    }
}

// A failed connect returns "" and leaves dbhandle at 0. The log gets the database code but neither
// the password nor the connect string's text.
TEST(PageServiceConnect, FailedConnectLogsCodeAndTextButNeverTheDbparm) {
    ServiceInstall install("ConnectString='DRIVER={No Such Driver};Database=x;UID=webuser;PWD=s3cret'");
    ProbeInInstance page;
    page->of_setappinifile();
    EXPECT_EQ(page->of_settrans(), "") << "a failed connect still binds; the check-in ends the session";
    EXPECT_EQ(page->sqlca()->dbhandle(), 0);
    std::string log = install.log();
    EXPECT_TRUE(has(log, "SetTrans DBCode = ")) << log;
    EXPECT_FALSE(has(log, "s3cret")) << log;
    EXPECT_FALSE(has(log, "No Such Driver;Database")) << log;
    // One line per message, CR LF inside the message included.
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;

    // Counts "SetTrans" occurrences, re-reading the log at each step.
    const auto lines = [&] {
        size_t n = 0;
        for (size_t at = install.log().find("SetTrans"); at != std::string::npos;
             at = install.log().find("SetTrans", at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(page->of_databaseunreachable());
    // A request connects once: of_init's second of_settrans does not wait again.
    EXPECT_EQ(page->of_settrans(), "");
    EXPECT_EQ(lines(), 1u);
    EXPECT_EQ(page->of_checkinuser(1, 1), -1) << "no session can be checked in";
    EXPECT_TRUE(page->of_databaseunreachable()) << "and the host is told why";

    // The next request connects again and logs again.
    page->of_setappinifile();
    EXPECT_FALSE(page->of_databaseunreachable());
    EXPECT_EQ(page->of_settrans(), "");
    EXPECT_EQ(lines(), 2u);
}

// On a fixed page, settrans returns -1 and of_settrans returns the last error text. Nothing is
// logged, because no connect is tried.
TEST(PageServiceConnect, FixedPageDoesNotConnect) {
    ServiceInstall install("ConnectString='DRIVER={No Such Driver}'");
    ProbeInInstance page;
    page->set_fixed(true);
    page->of_setappinifile();
    EXPECT_EQ(page->settrans("ODBC", "ConnectString='DRIVER={No Such Driver}'", "", "", "", "", ""), -1);
    EXPECT_EQ(page->of_settrans(), page->getlasterrorstring());
    EXPECT_FALSE(has(install.log(), "SetTrans")) << "nothing was tried";
}

// A missing tressa.ini is logged with its quoted path, yet of_settrans still returns "".
TEST(PageServiceConnect, MissingConfigurationIsLogged) {
    ServiceInstall install;
    std::remove(install.file("tressa.ini").c_str());
    ProbeInInstance page;
    page->of_setappinifile();
    EXPECT_EQ(page->of_settrans(), "");
    EXPECT_TRUE(has(install.log(), "Configuration file not found or unreadable: \"" + install.path() +
                                       "/tressa.ini\""))
        << install.log();
}

TEST(PageServiceFiles, MissingOrMalformedLanguageFile) {
    ServiceInstall install;
    // Logged once per process, not on every request of every page.
    for (int request = 0; request < 3; ++request) {
        ProbeInInstance page;
        page->of_getlanguageinifile();
    }
    const std::string missing = "Language file not found or unreadable: \"" + install.path() + "/language.ini\"";
    const std::string log = install.log();
    EXPECT_TRUE(has(log, missing)) << log;
    EXPECT_EQ(log.find(missing), log.rfind(missing)) << log;
    // Garbage lines, a section without "]", a key before any section: the
    // texts that can be found are found, the others take their defaults.
    install.write_language("norights=early\n\xff\xfe\x01[broken\nkey=x\n[common dialogs\nnorights=x\n"
                           "=novalue\n[General]\nyes=Ja\n");
    const std::string before = install.log();
    ProbeInInstance page;
    const std::string file = page->of_getlanguageinifile();
    EXPECT_EQ(install.log(), before) << "the file exists";
    EXPECT_EQ(engine::page_text(file, "common dialogs", "norights", "English"), "English");
    EXPECT_EQ(engine::page_text(file, "general", "yes", "Yes"), "Ja");
}

// Even with a folder that does not exist, each call returns its failure value (-1, 0 or "") rather
// than crashing.
TEST(PageServiceConnect, MissingInstallFolderNeverCrashes) {
    hdtest::ScopedRegistry registry;
    registry.install_dir("/nonexistent/helpdesk-install");
    ProbeInInstance page;
    EXPECT_EQ(page->of_setappinifile(), 1);
    EXPECT_EQ(page->of_settrans(), "");
    EXPECT_EQ(page->of_getdbserver(), "Interbase");
    EXPECT_EQ(page->of_checkinuser(1, 1), -1);
    EXPECT_EQ(page->of_getusertype(1), 0);
    EXPECT_EQ(page->of_getrights(1), "");
}

// After install_page_hooks, engine::page_log writes to the install's log. A CR LF inside a message
// becomes a literal "\n", so the message stays on one line. A blank value comes back as "" instead
// of the default.
TEST(PageServiceHooks, EngineLogAndTextsReachTheInstall) {
    ServiceInstall install;
    install.write_language("[Common Dialogs]\nnorights = No entry here\nblank =   \n");
    config::install_page_hooks();
    EXPECT_GE(engine::page_log("first\r\nforged line"), 0);
    EXPECT_EQ(install.log(), "first\\nforged line\r\n");
    const std::string file = install.file("language.ini");
    EXPECT_EQ(engine::page_text(file, "common dialogs", "NORIGHTS", "x"), "No entry here");
    EXPECT_EQ(engine::page_text(file, "common dialogs", "blank", "English"), "") << "present, so not the default";
    EXPECT_EQ(engine::page_text(file, "common dialogs", "missing", "English"), "English");
    EXPECT_EQ(engine::page_text(install.file("none.ini"), "common dialogs", "norights", "English"), "English");
}

}  // namespace
