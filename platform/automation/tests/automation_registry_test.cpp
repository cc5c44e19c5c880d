// Registration files, creation by programmatic name, the start-up check of
// a library, and the hdcall client run as a process.
#include <fstream>

#include "fixture.h"

using hdtest::call;
using hdtest::hdcall;
using hdtest::Outcome;
using hdtest::TempDir;
using platform::automation::Client;
using platform::automation::Component;
using platform::automation::RegEntry;

namespace {

// Reads a registry file into entries. A failed read records a test failure carrying the reader's
// error text, and whatever was parsed is still returned.
std::vector<RegEntry> entries(const std::string& file) {
    std::vector<RegEntry> out;
    std::string error;
    EXPECT_TRUE(platform::automation::read_registry(file, out, &error)) << error;
    return out;
}

// Registering the library writes two entries for each of its five classes, ten in all. Registering
// again replaces them, and a second library adds its own.
TEST(Registration, WritesBothProgrammaticNamesOfEveryClass) {
    TempDir dir;
    Client client(dir.file("reg.tsv"));
    ASSERT_EQ(client.register_library(hdtest::kLibA), 0) << client.last_error();
    auto list = entries(dir.file("reg.tsv"));
    const char* classes[] = {"t_page", "t_plain", "t_broken", "t_nofactory", "t_control"};
    // Entry 2*i holds the versioned name and entry 2*i+1 the plain one. Both share class name,
    // library path, clsid and libid.
    ASSERT_EQ(list.size(), 10u);
    for (size_t i = 0; i < 5; ++i) {
        // Type-library order, versioned name first.
        EXPECT_EQ(list[2 * i].progid, std::string("Pelto.") + classes[i] + ".1.0");
        EXPECT_EQ(list[2 * i + 1].progid, std::string("Pelto.") + classes[i]);
        for (size_t k : {2 * i, 2 * i + 1}) {
            EXPECT_EQ(list[k].class_name, classes[i]);
            EXPECT_EQ(list[k].library, hdtest::kLibA);
            // 38 characters: a GUID with its braces.
            EXPECT_EQ(list[k].clsid.size(), 38u);
            EXPECT_EQ(list[k].libid, list[0].libid);
        }
        EXPECT_EQ(list[2 * i].clsid, list[2 * i + 1].clsid);
        EXPECT_NE(list[2 * i].clsid, list[2 * i].iid);
    }
    // Without a path the library registers the file it was loaded from.
    const auto* api = client.load(hdtest::kLibA);
    ASSERT_NE(api, nullptr);
    ASSERT_EQ(api->register_server(dir.file("own.tsv").c_str(), nullptr), 0);
    auto own = entries(dir.file("own.tsv"));
    ASSERT_EQ(own.size(), 10u);
    // Both paths are compared in canonical form, since the stored library path may be spelled
    // differently from the one used to load.
    EXPECT_EQ(std::filesystem::canonical(own[0].library), std::filesystem::canonical(hdtest::kLibA));
    // Registering again replaces; a second library adds its own.
    ASSERT_EQ(client.register_library(hdtest::kLibA), 0);
    ASSERT_EQ(client.register_library(hdtest::kLibB), 0);
    list = entries(dir.file("reg.tsv"));
    // Library A's ten entries were replaced rather than duplicated, and library B added two,
    // giving 12. The last entry carries B's libid.
    EXPECT_EQ(list.size(), 12u);
    EXPECT_NE(list.back().libid, list.front().libid);
}

// Creation accepts the plain or the versioned programmatic name, in any case.
TEST(Registration, BothNamesAnyCaseCreateTheClass) {
    TempDir dir;
    Client client(dir.file("reg.tsv"));
    ASSERT_EQ(client.register_library(hdtest::kLibA), 0);
    for (const char* name : {"Pelto.t_page", "Pelto.t_page.1.0", "PELTO.T_PAGE"}) {
        Component c;
        ASSERT_EQ(client.create(name, c), 0) << name;
        EXPECT_STREQ(c.type_info()->class_name, "t_page");
    }
}

// Unregistering library A leaves only library B's two entries. Creating an A class then fails with
// HD_E_TYPEINFO, and last_error says it is not registered.
TEST(Registration, UnregisterRemovesOnlyThatLibrary) {
    TempDir dir;
    Client client(dir.file("reg.tsv"));
    ASSERT_EQ(client.register_library(hdtest::kLibA), 0);
    ASSERT_EQ(client.register_library(hdtest::kLibB), 0);
    ASSERT_EQ(client.unregister_library(hdtest::kLibA), 0);
    auto list = entries(dir.file("reg.tsv"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].class_name, "t_second");
    Component c;
    EXPECT_EQ(client.create("Pelto.t_page", c), HD_E_TYPEINFO);
    EXPECT_NE(client.last_error().find("not registered"), std::string::npos);
    EXPECT_EQ(client.create("Pelto.t_second", c), 0);
}

// A missing file, or a path that is a directory, fails creation with HD_E_TYPEINFO. For the
// missing file the error names it.
TEST(Registration, UnreadableOrDamagedFiles) {
    TempDir dir;
    Component c;
    Client missing(dir.file("none.tsv"));
    EXPECT_EQ(missing.create("Pelto.t_page", c), HD_E_TYPEINFO);
    EXPECT_NE(missing.last_error().find("none.tsv"), std::string::npos);
    Client folder(dir.file(""));
    EXPECT_EQ(folder.create("Pelto.t_page", c), HD_E_TYPEINFO);

    // Damaged lines are skipped; good ones still work.
    std::string file = dir.file("damaged.tsv");
    {
        std::ofstream out(file, std::ios::binary);
        // A good line has six tab-separated fields: name, library path, class and three GUIDs. The
        // first five lines are skipped: no tab, empty name, comment, too few fields and blank. A
        // CRLF ending still parses. A seventh field makes the t_page line skipped. The t_gone line
        // parses but fails when its library cannot load.
        out << "garbage\n\tPelto.x\n# comment\nPelto.a\tb\tc\n\n"
            << "Pelto.t_plain\t" << hdtest::kLibA << "\tt_plain\t{A}\t{B}\t{C}\r\n"
            << "Pelto.t_page\t" << hdtest::kLibA << "\tt_page\t{A}\t{B}\t{C}\textra\n"
            << "Pelto.t_gone\t/no/such/library.so\tt_gone\t{A}\t{B}\t{C}\n"
            << "Pelto.t_dup\t" << hdtest::kLibUnsound << "\tt_dup\t{A}\t{B}\t{C}\n";
    }
    Client damaged(file);
    EXPECT_EQ(damaged.create("Pelto.t_plain", c), 0);
    EXPECT_EQ(damaged.create("Pelto.t_page", c), HD_E_TYPEINFO);
    EXPECT_EQ(damaged.create("Pelto.a", c), HD_E_TYPEINFO);
    EXPECT_EQ(damaged.create("Pelto.t_gone", c), HD_E_TYPEINFO);
    EXPECT_NE(damaged.last_error().find("/no/such/library.so"), std::string::npos);
}

// Registering an unsound library fails as a whole with HD_E_TYPEINFO. last_error lists each of the
// problems found, not only the first.
TEST(Registration, AnUnsoundLibraryIsRefusedAsAWhole) {
    TempDir dir;
    Client client(dir.file("reg.tsv"));
    EXPECT_EQ(client.register_library(hdtest::kLibUnsound), HD_E_TYPEINFO);
    const std::string why = client.last_error();
    for (const char* fault : {"\"T_DUP\" is registered twice", "1 arguments but 0 parameter names",
                              "\"t_missing\" is listed but not registered"})
        EXPECT_NE(why.find(fault), std::string::npos) << fault << " in: " << why;
}

// A Client built without a file reads HD_REGISTRY_FILE at construction, so unsetting it afterwards
// does not change the path. A later Client falls back to a non-empty default.
TEST(Registration, TheDefaultLocationFollowsTheEnvironment) {
    TempDir dir;
    std::string file = dir.file("env.tsv");
    ASSERT_EQ(setenv("HD_REGISTRY_FILE", file.c_str(), 1), 0);
    Client client;
    unsetenv("HD_REGISTRY_FILE");
    EXPECT_EQ(client.registry(), file);
    Client fallback;
    EXPECT_NE(fallback.registry(), file);
    EXPECT_FALSE(fallback.registry().empty());
}

// Runs hdcall as a process against a registered library. Each row gives a name, a member and its
// arguments, with prefixes i2:, i:, u:, d:, b:, date:, empty: and null:. The row then expects the
// exact stdout and the exit code, 0 for success or 1 for a printed failure. s: passes the rest as
// text, so "s:i:42" echoes "i:42". By-reference parameters follow the result as name = value. A
// property with one argument is written and prints nothing.
TEST(Hdcall, EndToEnd) {
    TempDir dir;
    Outcome reg = hdcall(dir, {"--register", hdtest::kLibA});
    ASSERT_EQ(reg.exit, 0) << reg.out << reg.err;
    struct Case {
        std::vector<std::string> argv;
        std::string out;
        int exit;
    };
    const Case cases[] = {
        {{"Pelto.t_page", "onetripex", "a", "b", "", "d", "e", "f", "g"}, "a|b||d|e|f|g\n", 0},
        {{"Pelto.t_page.1.0", "of_swap", "x", "y"}, "1\nas_a = y\nas_b = x\n", 0},
        {{"Pelto.t_page", "of_types", "i2:1", "i:2", "u:3", "d:1.5", "b:true", "date:2006-08-23 14:05:09"},
         "1 2 3 1.5 true 2006-08-23 14:05:09\n", 0},
        {{"Pelto.t_page", "of_types", "1", "2", "3", "1.5", "true", "2006-08-23"},
         "1 2 3 1.5 true 2006-08-23 00:00:00\n", 0},
        {{"Pelto.t_page", "of_split", "abc", "empty:"}, "a|b|c\nas_parts = a|b|c\n", 0},
        {{"Pelto.t_page", "of_echo", "s:i:42"}, "i:42\n", 0},
        {{"Pelto.t_page", "success"}, "1\n", 0},
        {{"Pelto.t_page", "failure"}, "-1\n", 0},
        {{"Pelto.t_page", "ii_accessoption", "i2:4"}, "", 0},
        {{"Pelto.t_page", "success", "i:5"}, "failure -8313\n", 1},
        {{"Pelto.t_page", "of_echo", "null:"}, "failure -8403\n", 1},
        {{"Pelto.t_page", "no_such_member"}, "failure -8319\n", 1},
        {{"Pelto.t_page", "of_throw", "x"}, "failure -8319\n", 1},
        {{"Pelto.t_broken", "anything"}, "failure -8305\n", 1},
        {{"Pelto.t_nosuch", "anything"}, "failure -8201\n", 1},
    };
    for (const auto& c : cases) {
        Outcome r = hdcall(dir, c.argv);
        EXPECT_EQ(r.out, c.out) << c.argv[0] << " " << c.argv[1] << "\n" << r.err;
        EXPECT_EQ(r.exit, c.exit) << c.argv[0] << " " << c.argv[1];
    }
    // --members prints one line per member: DISPID, kind and signature, with [put, get] or [get]
    // for properties and ref marking by-reference parameters.
    Outcome members = hdcall(dir, {"--members", "Pelto.t_page"});
    EXPECT_EQ(members.exit, 0);
    for (const char* line : {"1\tproperty\tii_accessoption : integer  [put, get]\n",
                             "2\tproperty\tsuccess : integer  [get]\n",
                             "8\tmethod\tonetripex(string as_objectname, string as_argstring, "
                             "string as_browsername, string as_selflink, string as_selflinkargs, "
                             "string as_action, string as_context) : string\n",
                             "11\tmethod\tof_swap(ref string as_a, ref string as_b) : long\n"})
        EXPECT_NE(members.out.find(line), std::string::npos) << line << "in:\n" << members.out;

    // After --unregister, creation fails and stderr says the class is not registered.
    Outcome unreg = hdcall(dir, {"--unregister", hdtest::kLibA});
    EXPECT_EQ(unreg.exit, 0);
    Outcome gone = hdcall(dir, {"Pelto.t_page", "success"});
    EXPECT_EQ(gone.out, "failure -8201\n");
    EXPECT_NE(gone.err.find("not registered"), std::string::npos);
}

// Malformed command lines exit with code 2 and print usage on stderr. These are no arguments, a
// missing member, an option without its value, an unknown option, an unparsable typed argument, an
// extra operand and --members without a name. Registering a library that does not exist is a
// run-time failure instead, exit 1.
TEST(Hdcall, BadCommandLines) {
    TempDir dir;
    const std::vector<std::string> cases[] = {
        {}, {"Pelto.t_page"}, {"--registry"}, {"--bogus", "x"}, {"Pelto.t_page", "of_echo", "i:abc"},
        {"--register", "a", "b"}, {"--members"},
    };
    for (const auto& argv : cases) {
        Outcome r = hdcall(dir, argv);
        EXPECT_EQ(r.exit, 2) << (argv.empty() ? "(none)" : argv[0]);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    Outcome reg = hdcall(dir, {"--register", "/no/such/library.so"});
    EXPECT_EQ(reg.exit, 1);
    EXPECT_EQ(reg.out, "failure -8201\n");
}

}  // namespace
