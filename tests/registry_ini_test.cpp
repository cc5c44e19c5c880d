// INI files (platform/ini.h) and the registry stand-in over them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "install_test_util.h"
#include "platform/ini.h"
#include "platform/registry.h"

namespace ini = platform::ini;
namespace registry = platform::registry;

namespace {

// A want of nullopt means the key is absent, which find_value keeps apart from a present empty
// value.
struct FindCase {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> want;
};

TEST(IniFind, Table) {
    // Double quotes are removed only when they enclose the value, so a lone quote stays; a later
    // section of the same name is still searched, but the first matching key in search order wins.
    const FindCase cases[] = {
        {"plain", "[App]\nkey=v\n", "App", "key", "v"},
        {"names ignore case", "[APPLICATION]\ndbserver=SQL Server\n", "Application", "DBServer",
         "SQL Server"},
        {"blanks around names and value", "  [ App ]  \n \t key  =  v w \t\n", "app", "KEY",
         "v w"},
        {"blanks in the asked names", "[App]\nkey=v\n", " App ", " key ", "v"},
        {"double quotes removed", "[a]\nk=\"  x \"\n", "a", "k", "  x "},
        {"single quotes kept", "[a]\nk='x'\n", "a", "k", "'x'"},
        {"lone quote kept", "[a]\nk=\"\n", "a", "k", "\""},
        {"semicolon inside a value", "[d]\ndbparm=ConnectString='DSN=x;UID=a'\n", "d", "dbparm",
         "ConnectString='DSN=x;UID=a'"},
        {"equals inside a value", "[a]\nk=a=b\n", "a", "k", "a=b"},
        {"empty value is present", "[a]\nk=\n", "a", "k", ""},
        {"comment lines", "[a]\n;k=1\n# k=2\n  ;k=3\n", "a", "k", std::nullopt},
        {"key of another section", "[a]\nx=1\n[b]\nk=2\n", "a", "k", std::nullopt},
        {"key before any section", "k=1\n[a]\n", "a", "k", std::nullopt},
        {"first key wins", "[a]\nk=1\nK=2\n", "a", "k", "1"},
        {"repeated section is searched", "[a]\nx=1\n[b]\n[A]\nk=2\n", "a", "k", "2"},
        {"line without equals ignored", "[a]\nk\nk=v\n", "a", "k", "v"},
        {"blank key ignored", "[a]\n=v\n", "a", "", std::nullopt},
        {"unclosed section hides its keys", "[a]\n[broken\nk=1\n", "a", "k", std::nullopt},
        {"unclosed section is not a section", "[broken\nk=1\n", "broken", "k", std::nullopt},
        {"text after the bracket", "[a] ; note\nk=v\n", "a", "k", "v"},
        {"CR LF and byte order mark", "\xEF\xBB\xBF[a]\r\nk=v\r\n", "a", "k", "v"},
        {"no final line end", "[a]\nk=v", "a", "k", "v"},
        {"UTF-8 passes through", "[a]\nk=Caf\xC3\xA9\n", "a", "k", "Caf\xC3\xA9"},
        {"empty text", "", "a", "k", std::nullopt},
        {"blank lines between", "[a]\n\n\nk=v\n", "a", "k", "v"},
        {"key names with blanks", "[customer tab]\ncustomer group=Group\n", "Customer Tab",
         "Customer Group", "Group"},
    };
    // Both the plain reader and the Values index are held to the same expected answer for each
    // case.
    for (const FindCase& c : cases) {
        EXPECT_EQ(ini::find_value(c.text, c.section, c.key), c.want) << c.what;
        // The index the settings cache keeps must read every text alike.
        EXPECT_EQ(ini::Values(c.text).find(c.section, c.key), c.want) << c.what << " (indexed)";
    }
}

struct SetCase {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    const char* value;
    std::string want;
};

TEST(IniSet, Table) {
    // A replaced line keeps the key's spelling and its CR LF but drops the blanks after '='; a new
    // key goes after the section's last key line, ahead of the blank line before the next section.
    const SetCase cases[] = {
        {"value replaced in place, spelling and line ends kept", "[A]\r\nKey = old \r\nz=1\r\n",
         "a", "key", "new", "[A]\r\nKey =new\r\nz=1\r\n"},
        {"key added after the section's last key", "[a]\nx=1\n\n[b]\ny=2\n", "a", "k", "v",
         "[a]\nx=1\nk=v\n\n[b]\ny=2\n"},
        {"key added to an empty last section", "[a]", "a", "k", "v", "[a]\nk=v\n"},
        {"section appended", "[a]\nx=1", "b", "k", "v", "[a]\nx=1\n[b]\nk=v\n"},
        {"new text", "", "s", "k", "v", "[s]\nk=v\n"},
        {"blank-edged value quoted", "", "s", "k", " v ", "[s]\nk=\" v \"\n"},
        {"repeated section: first one gets the key", "[a]\n[b]\n[a]\n", "a", "k", "v",
         "[a]\nk=v\n[b]\n[a]\n"},
    };
    for (const SetCase& c : cases) {
        EXPECT_EQ(ini::set_value(c.text, c.section, c.key, c.value), c.want) << c.what;
    }
}

// Each refused input is one that could not be read back as the same single line: line breaks, '='
// in a key, blank or empty names, a key starting with ';' or '[', or ']' in a section.
TEST(IniSet, RefusesWhatCannotBeOneLine) {
    const std::string text = "[a]\nk=1\n";
    EXPECT_FALSE(ini::set_value(text, "a", "k", "x\ny"));
    EXPECT_FALSE(ini::set_value(text, "a", "k", "x\ry"));
    EXPECT_FALSE(ini::set_value(text, "a", "k=2", "x"));
    EXPECT_FALSE(ini::set_value(text, "a", " ", "x"));
    EXPECT_FALSE(ini::set_value(text, "a", ";k", "x"));
    EXPECT_FALSE(ini::set_value(text, "a", "[k", "x"));
    EXPECT_FALSE(ini::set_value(text, "a]", "k", "x"));
    EXPECT_FALSE(ini::set_value(text, "", "k", "x"));
    EXPECT_FALSE(ini::set_value(text, "a\nb", "k", "x"));
}

// Values that find_value would alter, such as "\"q\"" whose quotes it strips, must be written so
// they read back unchanged; adding a key to a new section must leave the first one intact.
TEST(IniSet, EveryValueReadsBackExactly) {
    for (const char* v : {"", " a ", "\"q\"", "x;y", "a=b", "'s'", "\t", "#not a comment",
                          "[not a section]", "\"", "Caf\xC3\xA9"}) {
        std::optional<std::string> text = ini::set_value("[a]\nk=old\n", "a", "k", v);
        ASSERT_TRUE(text) << v;
        EXPECT_EQ(ini::find_value(*text, "A", "K"), v) << *text;
        std::optional<std::string> added = ini::set_value(*text, "b", "new key", v);
        ASSERT_TRUE(added);
        EXPECT_EQ(ini::find_value(*added, "b", "new key"), v) << *added;
        EXPECT_EQ(ini::find_value(*added, "a", "k"), v) << *added;
    }
}

// A folder given as the file reads as nothing, and write_value fails rather than creating a
// missing folder.
TEST(IniFile, MissingFolderOrUnreadableGivesNothing) {
    hdtest::TempFolder dir;
    EXPECT_FALSE(ini::read_file(dir.file("missing.ini")));
    EXPECT_FALSE(ini::read_file(dir.path()));  // a folder
    EXPECT_FALSE(ini::read_value(dir.file("missing.ini"), "a", "k"));
    EXPECT_FALSE(ini::write_value(dir.file("no/such/folder.ini"), "a", "k", "v"));
}

TEST(IniFile, WriteCreatesThenEditsKeepingTheMode) {
    hdtest::TempFolder dir;
    const std::string path = dir.file("x.ini");
    ASSERT_TRUE(ini::write_value(path, "Logins", "other_uid", "dba"));
    EXPECT_EQ(hdtest::read_text(path), "[Logins]\nother_uid=dba\n");

    // After chmod, both edits must keep mode 0600, so writing may not leave a file with default
    // permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(ini::write_value(path, "logins", "OTHER_UID", "hd"));
    ASSERT_TRUE(ini::write_value(path, "Application", "DBServer", "SQLite"));
    EXPECT_EQ(hdtest::read_text(path), "[Logins]\nother_uid=hd\n[Application]\nDBServer=SQLite\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A refused write leaves the file as it was, so the earlier value "hd" still reads back.
    EXPECT_FALSE(ini::write_value(path, "a", "k", "two\nlines"));
    EXPECT_EQ(ini::read_value(path, "LOGINS", "other_uid"), "hd");
}

// The registry stand-in.

TEST(Registry, LocationFromTheVariableOrTheDefault) {
    ::unsetenv("HD_REGISTRY_INI");
    // An empty variable counts as unset and gives the default path.
    EXPECT_EQ(registry::location(), "/etc/helpdesk/registry.ini");
    ::setenv("HD_REGISTRY_INI", "", 1);
    EXPECT_EQ(registry::location(), "/etc/helpdesk/registry.ini");
    ::setenv("HD_REGISTRY_INI", "/tmp/elsewhere.ini", 1);
    EXPECT_EQ(registry::location(), "/tmp/elsewhere.ini");
    ::unsetenv("HD_REGISTRY_INI");
}

// The registry key path is itself the section name in the file, backslashes included.
constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvelan\\Calvora";

// A missing file, key, value or an empty value all read as "", so callers cannot tell them apart.
TEST(Registry, MissingEntriesGiveEmpty) {
    hdtest::ScopedRegistry reg;
    EXPECT_EQ(registry::read_value(kKey, "Install Dir"), "");  // no file
    hdtest::write_text(reg.file(), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\nInstall Dir=/x\n");
    EXPECT_EQ(registry::read_value(kKey, "Install Dir"), "");  // no key
    hdtest::write_text(reg.file(), std::string("[") + kKey + "]\nVersion=1\n");
    EXPECT_EQ(registry::read_value(kKey, "Install Dir"), "");  // no value
    hdtest::write_text(reg.file(), std::string("[") + kKey + "]\nInstall Dir=\n");
    EXPECT_EQ(registry::read_value(kKey, "Install Dir"), "");  // empty value
}

// The second value is seen without any reload, so nothing is cached between reads, and both the
// key path and the value name match ignoring case.
TEST(Registry, ReadAnewAtEachUseAndMatchedIgnoringCase) {
    hdtest::ScopedRegistry reg;
    reg.install_dir("/srv/one");
    EXPECT_EQ(registry::read_value(kKey, "Install Dir"), "/srv/one");
    EXPECT_EQ(
        registry::read_value("hkey_local_machine\\software\\morvelan\\calvora", "INSTALL DIR"),
        "/srv/one");
    reg.install_dir("/srv/two");
    EXPECT_EQ(registry::read_value(kKey, "Install Dir"), "/srv/two");
}

TEST(Registry, WriteThenRead) {
    hdtest::ScopedRegistry reg;
    ASSERT_TRUE(registry::write_value(kKey, "Install Dir", "/srv/help desk"));
    ASSERT_TRUE(registry::write_value(kKey, "Version", "1"));
    EXPECT_EQ(registry::read_value(kKey, "install dir"), "/srv/help desk");
    EXPECT_EQ(registry::read_value(kKey, "version"), "1");
    // The value with a line break is refused, and the earlier value stays readable.
    EXPECT_FALSE(registry::write_value(kKey, "Install Dir", "/a\n[x]"));
    EXPECT_EQ(registry::read_value(kKey, "Install Dir"), "/srv/help desk");
}

}  // namespace
