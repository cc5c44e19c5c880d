// The install folder and its files: paths, profile strings, language texts
// and the log file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/ini_cache.h"
#include "config/language.h"
#include "config/nv_inifile.h"
#include "config/nv_logfile.h"
#include "install_test_util.h"
#include "platform/call_scope.h"
#include "platform/dw/expr/expression.h"

namespace {

using hdtest::read_text;
using hdtest::write_text;

// Each case sets the registry's install folder and checks the path read back. Surrounding spaces
// and trailing slashes are trimmed, so "/srv/hd//" gives "/srv/hd". A bare "/" trims to the empty
// string, the same result as no value at all.
TEST(NvInifile, InstallFolderFromTheRegistry) {
    hdtest::ScopedRegistry reg;
    EXPECT_EQ(nv_inifile::of_getinifilepath(), "");  // no registry file
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/hd", "/srv/hd"}, {"/srv/hd/", "/srv/hd"}, {"/srv/hd//", "/srv/hd"},
        {"/", ""},              {"", ""},                {"  /srv/a b  ", "/srv/a b"},
    };
    // The streamed value names the failing case in the test output.
    for (const auto& [value, want] : cases) {
        reg.install_dir(value);
        EXPECT_EQ(nv_inifile::of_getinifilepath(), want) << value;
    }
}

// Each path is the install folder, a slash and a fixed file name. The registry is read again on
// every call, so changing the folder changes the next path. An empty folder yields a path at the
// root, "/tressa.ini".
TEST(NvInifile, PathsJoinWithSlashAndAreReadAnew) {
    hdtest::ScopedRegistry reg;
    reg.install_dir("/srv/Help");
    EXPECT_EQ(nv_inifile::of_getappinifilepath(), "/srv/Help/tressa.ini");
    EXPECT_EQ(nv_inifile::of_getlanguageinifilepath(), "/srv/Help/language.ini");
    EXPECT_EQ(nv_inifile::of_getdberrorinifilepath(), "/srv/Help/tressd.ini");
    EXPECT_EQ(nv_inifile::of_getlogfilepath(), "/srv/Help/Pelto.log");
    reg.install_dir("/other");
    EXPECT_EQ(nv_inifile::of_getappinifilepath(), "/other/tressa.ini");
    reg.install_dir("");
    EXPECT_EQ(nv_inifile::of_getappinifilepath(), "/tressa.ini");
}

TEST(NvInifile, ProfileStrings) {
    hdtest::TempFolder dir;
    const std::string file = dir.file("tressa.ini");
    // The file uses CRLF line ends, a leading ";" comment line and section names whose capitals
    // differ from the lookups. The reader must therefore drop "\r", skip comments and match
    // sections and keys without regard to case.
    write_text(file, "; site settings\r\n[APPLICATION]\r\ndbserver=SQL Server\r\n[Database1]\r\n"
                     "DBMS=\r\ndbparm=ConnectString='DSN=x;UID=a'\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    } cases[] = {
        {"Application", "DBServer", "SQL Server"},  // capitals of the value kept
        {"application", "DBserver", "SQL Server"},
        {"Database1", "DBMS", ""},                   // present but empty
        {"Database1", "dbparm", "ConnectString='DSN=x;UID=a'"},
        {"Database1", "Lock", "default"},
        {"Database2", "dbparm", "default"},
    };
    // Only a missing section or key yields "default"; "DBMS=" gives an empty string. The value
    // after the first "=" is kept whole, including any later "=", ";" and quotes.
    for (const Case& c : cases) {
        EXPECT_EQ(nv_inifile::of_getprofilestring(file, c.section, c.key, "default"), c.want)
            << c.section << "." << c.key;
    }
    // A missing file and an empty path both return the caller's default instead of failing.
    EXPECT_EQ(nv_inifile::of_getprofilestring(dir.file("missing.ini"), "a", "b", "Interbase"),
              "Interbase");
    EXPECT_EQ(nv_inifile::of_getprofilestring("", "a", "b", "Interbase"), "Interbase");

    // Setting returns 1 and finds the existing section and key whatever their capitals, so the
    // next read sees "ODBC". A value holding a line break, or a path whose folder does not exist,
    // returns -1.
    EXPECT_EQ(nv_inifile::of_setprofilestring(file, "database1", "dbms", "ODBC"), 1);
    EXPECT_EQ(nv_inifile::of_getprofilestring(file, "Database1", "DBMS", "x"), "ODBC");
    EXPECT_EQ(nv_inifile::of_setprofilestring(file, "a", "b", "two\r\nlines"), -1);
    EXPECT_EQ(nv_inifile::of_setprofilestring(dir.file("no/folder.ini"), "a", "b", "c"), -1);
}

// Settings files are kept in memory between reads: every way a file can
// change on disk must show in the next read, also once the file has aged
// past the time it is read from disk unconditionally. The clock is the
// test's: "aged" reads happen some seconds after the file's last change.
TEST(NvInifile, ChangedFilesAreReadAgain) {
    hdtest::TempFolder dir;
    const std::string file = dir.file("tressa.ini");
    write_text(file, "[a]\nk=one\n");
    // read_at hands the cache its own clock. "now" is the later of the file's modification and
    // change seconds, and aged adds 60 seconds to it. Unaged reads happen in the same second as
    // the last change, so the cache cannot rely on time having passed. If stat fails, as after
    // removal, "now" stays 0.
    auto read_at = [&](bool aged) {
        struct stat st {};
        time_t now = 0;
        if (::stat(file.c_str(), &st) == 0) now = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
        return config::cached_ini_value(file, "a", "k", aged ? now + 60 : now).value_or("none");
    };
    auto read = [&] { return read_at(false); };
    ASSERT_EQ(read_at(true), "one");
    ASSERT_EQ(read_at(true), "one");  // from memory now
    // Replaced by rename while the cached file still exists: another inode.
    ASSERT_EQ(nv_inifile::of_setprofilestring(file, "a", "k", "four"), 1);
    ASSERT_EQ(read_at(true), "four") << "a file changed after it was kept in memory";
    // The profile-string reader shares the same cache, so it sees the renamed file's value too.
    EXPECT_EQ(nv_inifile::of_getprofilestring(file, "a", "k", "none"), "four");

    struct Case {
        const char* what;
        std::function<void()> change;
        const char* want;
    };
    // The changes run in order on one file, so each case starts from the state the previous one
    // left. All reads here are unaged.
    const std::vector<Case> cases = {
        {"set", [&] { ASSERT_EQ(nv_inifile::of_setprofilestring(file, "a", "k", "two"), 1); }, "two"},
        {"same size in place", [&] {
             // The old times are captured before writing. The stream opened for in and out does
             // not truncate, so bytes are overwritten in place.
             struct stat st {};
             ASSERT_EQ(::stat(file.c_str(), &st), 0);
             { std::ofstream(file, std::ios::in | std::ios::out) << "[a]\nk=six"; }
             // Put the old modification time back: only the change time tells.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             // utimensat restores the access and modification times. The change time cannot be set
             // this way and moves forward.
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         }, "six"},
        {"removed", [&] { ASSERT_EQ(::unlink(file.c_str()), 0); }, "none"},
        {"written anew", [&] { write_text(file, "[a]\nk=three\n"); }, "three"},
        {"key gone", [&] { write_text(file, "[a]\nj=three\n"); }, "none"},
        {"a folder", [&] {
             // The path becomes a folder; the read must give the default rather than fail or keep
             // the old value.
             ASSERT_EQ(::unlink(file.c_str()), 0);
             ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
         }, "none"},
    };
    // Each read is done twice, so the second, answered from whatever the first left in memory,
    // must agree with it.
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(read(), c.want) << c.what;
        EXPECT_EQ(read(), c.want) << c.what;
    }
}

// A page reads dozens of values from the same files; within one call from
// the host each file is looked at once, and what that found holds until
// the call returns, except after the call wrote the file itself.
TEST(NvInifile, OneOuterCallLooksAtAFileOnce) {
    hdtest::TempFolder dir;
    const std::string file = dir.file("tressa.ini");
    const std::string missing = dir.file("language.ini");
    auto read = [&] { return nv_inifile::of_getprofilestring(file, "a", "k", "none"); };
    auto read_missing = [&] { return nv_inifile::of_getprofilestring(missing, "a", "k", "none"); };
    write_text(file, "[a]\nk=one\n");
    {
        // While an OuterCall is alive, the first look at each file, whether it was found or
        // missing, is kept. Later disk changes are not seen until the outermost call ends.
        const platform::OuterCall call;
        EXPECT_EQ(read(), "one");
        EXPECT_EQ(read_missing(), "none");
        write_text(file, "[a]\nk=changed meanwhile\n");
        write_text(missing, "[a]\nk=appeared\n");
        EXPECT_EQ(read(), "one") << "the call keeps what it first found";
        EXPECT_EQ(read_missing(), "none");
        ASSERT_EQ(nv_inifile::of_setprofilestring(file, "a", "k", "written"), 1);
        EXPECT_EQ(read(), "written") << "its own write is seen";
    }
    {
        const platform::OuterCall call;
        EXPECT_EQ(read_missing(), "appeared") << "the next call looks again";
        write_text(file, "[a]\nk=two\n");
        {
            const platform::OuterCall inner;  // a call made from inside belongs to it
            EXPECT_EQ(read(), "two");
            write_text(file, "[a]\nk=three\n");
        }
        // The inner call has ended but the outer one is still open, so "two" still holds. "three"
        // is seen only once every call has ended.
        EXPECT_EQ(read(), "two");
    }
    EXPECT_EQ(read(), "three") << "outside a call every read looks";
    write_text(file, "[a]\nk=four\n");
    EXPECT_EQ(read(), "four");
}

// The serial is 0 outside any call, nonzero and shared by nested calls, and different for the next
// outermost call. The same function and context registered from both the outer and the inner call
// run only once.
TEST(OuterCall, HooksRunOnceWhenTheOutermostCallReturns) {
    std::vector<std::string> ran;
    auto note = [](void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back("end"); };
    EXPECT_FALSE(platform::at_call_end(note, &ran)) << "no call, nothing to wait for";
    EXPECT_EQ(platform::outer_call_serial(), 0u);
    uint64_t first = 0;
    {
        const platform::OuterCall call;
        first = platform::outer_call_serial();
        EXPECT_NE(first, 0u);
        EXPECT_TRUE(platform::at_call_end(note, &ran));
        {
            const platform::OuterCall inner;
            EXPECT_EQ(platform::outer_call_serial(), first);
            EXPECT_TRUE(platform::at_call_end(note, &ran));
        }
        EXPECT_TRUE(ran.empty()) << "an inner call's end is not the call's end";
    }
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(platform::outer_call_serial(), 0u);
    {
        const platform::OuterCall call;
        EXPECT_NE(platform::outer_call_serial(), first);
        EXPECT_TRUE(platform::at_call_end(note, &ran));
        // The hook is withdrawn by its context pointer, so nothing registered with &ran runs at
        // this call's end.
        platform::forget_call_end(&ran);
    }
    EXPECT_EQ(ran.size(), 1u) << "a withdrawn hook does not run";
}

// The lines cover an empty value, a value of spaces only, a quoted value with inner spaces, a line
// without "=" that must not stop parsing, and a "%s" that must come back literally.
constexpr const char* kLanguage =
    "[Web Buttons]\n"
    "prior=Zur\xC3\xBC" "ck\n"
    "next=\n"
    "submit=   \n"
    "[logon]\n"
    "username=\"  User  \"\n"
    "[customer tab]\n"
    "customer group=Gruppe\n"
    "broken line without equals\n"
    "[about]\n"
    "title=About %s\n";

// Only a missing file, section or key takes the default; a key present with
// a blank value is a blank text.
TEST(Language, TheFileTextWinsElseTheDefault) {
    hdtest::TempFolder dir;
    const std::string file = dir.file("language.ini");
    write_text(file, kLanguage);
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        const char* want;
    } cases[] = {
        {"web buttons", "prior", "Prior", "Zur\xC3\xBC" "ck"},
        {"WEB BUTTONS", "NEXT", "Next", ""},      // empty text
        {"Web Buttons", "submit", "Submit", ""},  // blank text
        {"web buttons", "login", "Login", "Login"},   // missing key
        {"web items", "return", "Return", "Return"},  // missing section
        {"logon", "username", "Username", "  User  "},
        {"Customer Tab", "Customer Group", "Customer Group", "Gruppe"},
        {"about", "title", "About Pelliton", "About %s"},
        {"web buttons", "prior", "", "Zur\xC3\xBC" "ck"},  // relabelling: empty default
        {"web buttons", "next", "", ""},
    };
    // Sections and keys match without regard to case, and spaces inside names count. An unquoted
    // value is trimmed, while surrounding quotes are stripped and keep the spaces inside them. An
    // empty default still returns the file's text.
    for (const Case& c : cases) {
        EXPECT_EQ(config::language_text(file, c.section, c.key, c.fallback), c.want)
            << c.section << "." << c.key;
    }
    EXPECT_EQ(config::language_text(dir.file("none.ini"), "logon", "password", "Password"),
              "Password");
}

// Every name lookup returns no value, so expressions can use only literals and functions.
struct NoRow : platform::dw::EvalContext {
    std::optional<platform::Value> lookup(std::string_view) override { return std::nullopt; }
};

// The result is the value as text, "<null>" for a null, or the parse or evaluation error behind
// its own prefix.
std::string eval_text(const std::string& expression) {
    std::string error;
    std::optional<platform::dw::Expression> e = platform::dw::Expression::parse(expression, error);
    if (!e) return "parse error: " + error;
    NoRow row;
    platform::Value out;
    if (!e->eval(row, out, &error)) return "error: " + error;
    return out.is_null() ? "<null>" : out.to_text();
}

TEST(Language, ProfileStringFromTheInstallFolder) {
    hdtest::ScopedRegistry reg;
    hdtest::TempFolder install;
    reg.install_dir(install.path());
    write_text(install.file("language.ini"), kLanguage);
    // The function takes language.ini from the install folder named in the registry.
    EXPECT_EQ(of_profilestring("Web Buttons", "prior", "Prior"), "Zur\xC3\xBC" "ck");
    EXPECT_EQ(of_profilestring("Web Buttons", "next", "Next"), "");
    EXPECT_EQ(of_profilestring("Web Buttons", "login", "Login"), "Login");

    // Once registered, the function is found whatever its capitals and accepts either quote style.
    // Two arguments must fail at evaluation, not at parse, since the text has to start with
    // "error".
    config::register_language_functions();
    EXPECT_EQ(eval_text("of_profilestring('customer tab', 'customer group', 'Group')"), "Gruppe");
    EXPECT_EQ(eval_text("OF_PROFILESTRING(\"x\", \"y\", \"English\")"), "English");
    EXPECT_EQ(eval_text("of_profilestring('x', 'y')").rfind("error", 0), 0u);

    // Read anew: another install folder, another text.
    hdtest::TempFolder other;
    reg.install_dir(other.path());
    // The new folder has no language.ini, so the default comes back. The path is not kept across
    // registry changes.
    EXPECT_EQ(of_profilestring("Web Buttons", "prior", "Prior"), "Prior");
}

// nv_logfile

TEST(NvLogfile, OneLinePerMessage) {
    // Each message becomes one CRLF-ended line. CR, LF and CRLF each become a literal "\n", so
    // "a\rb\n\rc" gives three such marks. Other control bytes and DEL become upper-case "\xHH";
    // tab and UTF-8 stay. Values of PWD or password keys, in any capitals, become "***" up to a
    // ";", space, quote or the end of a braced value. An empty value stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"SetTrans DBCode = -1\r\nconnection refused", "SetTrans DBCode = -1\\nconnection refused"},
        {"bob\nadmin logged in", "bob\\nadmin logged in"},
        {"a\rb\n\rc\r\n\r\n", "a\\nb\\n\\nc\\n\\n"},
        {"tab\tkept", "tab\tkept"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"DSN=x;UID=u;PWD=secret;X=1", "DSN=x;UID=u;PWD=***;X=1"},
        {"ConnectString='DSN=x;pwd=s3'", "ConnectString='DSN=x;pwd=***'"},
        {"Pwd={a;b}c", "Pwd=***c"},
        {"password=hunter2 then", "password=*** then"},
        {"PWD=;", "PWD=;"},
    };
    for (const auto& [msg, want] : cases) {
        EXPECT_EQ(nv_logfile::of_formatline(msg), want + "\r\n") << msg;
    }
}

// The limit is 16384 bytes. In the second string a two-byte character starts at offset 16383, so
// cutting at 16384 would split it. The cut moves back to 16383 before " [cut]" is added.
TEST(NvLogfile, LongMessagesAreCutAtACharacter) {
    const std::string long_ascii(20000, 'a');
    EXPECT_EQ(nv_logfile::of_formatline(long_ascii), std::string(16384, 'a') + " [cut]\r\n");
    const std::string utf8 = std::string(16383, 'a') + "\xC3\xA9" + std::string(100, 'b');
    EXPECT_EQ(nv_logfile::of_formatline(utf8), std::string(16383, 'a') + " [cut]\r\n");
}

TEST(NvLogfile, AppendsToPeltoLogInTheInstallFolder) {
    hdtest::ScopedRegistry reg;
    hdtest::TempFolder install;
    reg.install_dir(install.path());
    // A successful write leaves ii_filenum at 0 or more. of_writeeventlog returns 1 but adds
    // nothing to the file.
    nv_logfile log;
    EXPECT_GE(log.of_log("first"), 0);
    EXPECT_GE(log.ii_filenum, 0);
    EXPECT_GE(log.of_log("user\r\nforged line"), 0);
    EXPECT_EQ(log.of_writeeventlog("not logged", 1), 1);
    EXPECT_EQ(read_text(install.file("Pelto.log")), "first\r\nuser\\nforged line\r\n");
}

// Sets TMPDIR for one test.
struct ScopedTmpdir {
    std::string old;
    bool had = false;
    explicit ScopedTmpdir(const std::string& dir) {
        // Whether TMPDIR was set is recorded, so the destructor can unset it rather than leave it
        // empty.
        if (const char* v = std::getenv("TMPDIR")) old = v, had = true;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpdir() { had ? (void)::setenv("TMPDIR", old.c_str(), 1) : (void)::unsetenv("TMPDIR"); }
};

// Without an install folder the message goes to a private folder of the
// user under $TMPDIR, never to the file-system root; the result is the
// write's.
TEST(NvLogfile, NoInstallFolderWritesTheFallbackLog) {
    hdtest::ScopedRegistry reg;
    hdtest::TempFolder tmp;
    ScopedTmpdir scoped(tmp.path());
    // The fallback folder is "helpdesk-" followed by the effective user id, under $TMPDIR, with
    // the log named Pelto.log.
    const std::string folder = tmp.file("helpdesk-" + std::to_string(::geteuid()));
    EXPECT_EQ(nv_logfile::of_getfallbacklogpath(), folder + "/Pelto.log");
    nv_logfile log;
    // of_loglines writes every line of the span, each ending with its own CRLF.
    EXPECT_GT(log.of_log("no install folder"), 0);
    const std::string_view lines[] = {"ErrorCode : 7", "ErrorString : text"};
    EXPECT_GT(log.of_loglines(lines), 0);
    EXPECT_EQ(read_text(folder + "/Pelto.log"), "no install folder\r\nErrorCode : 7\r\nErrorString : text\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder of that name open to others, or a link, is not trusted.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // Once the folder is open to others, the fallback path is empty and of_log returns -1. A
    // symlink with that name is refused too, although its target has mode 0700.
    EXPECT_EQ(nv_logfile::of_getfallbacklogpath(), "");
    EXPECT_EQ(log.of_log("lost"), -1);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    hdtest::TempFolder other;
    ScopedTmpdir linked(other.path());
    const std::string link = other.file("helpdesk-" + std::to_string(::geteuid()));
    ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
    EXPECT_EQ(nv_logfile::of_getfallbacklogpath(), "");
}

TEST(NvLogfile, UnwritableLogLosesTheMessage) {
    hdtest::ScopedRegistry reg;
    nv_logfile log;
    reg.install_dir("/nonexistent/helpdesk/folder");
    EXPECT_EQ(log.of_log("missing folder"), -1);
    // A failed open leaves ii_filenum at -1. Passing a folder as the file to of_logto also returns
    // -1.
    EXPECT_EQ(log.ii_filenum, -1);
    hdtest::TempFolder dir;
    EXPECT_EQ(log.of_logto(dir.path(), "a folder, not a file"), -1);
}

// Lines of concurrent writers, threads and processes, never mix.
TEST(NvLogfile, ConcurrentWritersNeverMixLines) {
    hdtest::TempFolder dir;
    const std::string path = dir.file("Pelto.log");
    // Nine writers each append 300 lines, every one through its own nv_logfile, so only the file
    // is shared. Line lengths vary from 50 to 3049 x's; for example, n = 100 gives 3700 % 3000 +
    // 50 = 750.
    constexpr int kProcesses = 3, kThreads = 6, kLines = 300;
    auto line_of = [](int writer, int n) {
        return "w" + std::to_string(writer) + " n" + std::to_string(n) + " " +
               std::string(static_cast<std::size_t>(50 + (n * 37) % 3000), 'x');
    };
    auto write_lines = [&](int writer) {
        nv_logfile log;
        for (int n = 0; n < kLines; ++n)
            if (log.of_logto(path, line_of(writer, n)) < 0) return false;
        return true;
    };

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // _exit skips the parent's exit handlers and stdio flushes in the child. Exit status 0
        // means every write returned at least 0.
        if (pid == 0) ::_exit(write_lines(100 + p) ? 0 : 1);
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    // Elements are char, not bool, so each thread writes its own byte without sharing storage with
    // its neighbours.
    std::vector<char> ok(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { ok[static_cast<std::size_t>(t)] = write_lines(t); });
    for (std::thread& t : threads) t.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (char c : ok) EXPECT_TRUE(c);

    // The "wN nM" prefix makes all 2700 expected lines distinct, so a set holds them.
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kLines; ++n) expected.insert(line_of(t, n));
    for (int p = 0; p < kProcesses; ++p)
        for (int n = 0; n < kLines; ++n) expected.insert(line_of(100 + p, n));

    const std::string text = read_text(path);
    std::multiset<std::string> seen;
    std::size_t start = 0;
    // The text is split on CRLF, and a final piece without CRLF fails. A torn or interleaved line
    // shows up as a string missing from expected.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "unterminated last line";
        seen.insert(text.substr(start, end - start));
        start = end + 2;
    }
    // Equal sizes plus an element-wise match of the sorted multiset against the set prove each
    // line appears exactly once and nothing else was written.
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), expected.begin(), expected.end()));
}

}  // namespace
