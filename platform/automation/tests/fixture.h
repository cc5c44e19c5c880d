// Shared set-up of the automation tests: a registration file in a fresh
// temporary folder with the test libraries registered, and a client on it.
// A program testing other libraries defines HD_TEST_CLIENT_LIBRARIES (a
// comma-separated list of library paths) before including this file.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "platform/automation/client.h"

extern char** environ;

namespace hdtest {

namespace pa = platform::automation;

#ifdef HD_TEST_LIB_A
inline const std::string kLibA = HD_TEST_LIB_A;
inline const std::string kLibB = HD_TEST_LIB_B;
inline const std::string kLibUnsound = HD_TEST_LIB_UNSOUND;
#endif
inline const std::string kHdcall = HD_TEST_HDCALL;

#ifndef HD_TEST_CLIENT_LIBRARIES
#define HD_TEST_CLIENT_LIBRARIES HD_TEST_LIB_A, HD_TEST_LIB_B
#endif

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hd-automation-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The process-wide client over a registration file holding the client
// libraries, by default hdtest_a and hdtest_b (libraries stay loaded for
// the process anyway).
inline pa::Client& client() {
    static TempDir dir;  // removed at exit
    static pa::Client* c = [] {
        auto* cl = new pa::Client(dir.file("registry.tsv"));
        for (const char* lib : {HD_TEST_CLIENT_LIBRARIES})
            EXPECT_EQ(cl->register_library(lib), 0) << lib << ": " << cl->last_error();
        return cl;
    }();
    return *c;
}

// Creates a component, failing the test when that fails.
inline pa::Component make(const std::string& progid) {
    pa::Component c;
    int32_t rc = client().create(progid, c);
    EXPECT_EQ(rc, 0) << progid << ": " << client().last_error();
    return c;
}

inline std::vector<pa::Variant> args(std::initializer_list<pa::Variant> list) { return list; }

// The result of a call as text, or "failure <code>".
inline std::string call(pa::Component& c, const std::string& member,
                        std::vector<pa::Variant> a = {}) {
    pa::Variant result;
    int32_t rc = c.call(member, a, &result);
    if (rc != 0) return "failure " + std::to_string(rc);
    return result.to_display();
}

// Checks that a class's member table holds exactly `names`, in order, and
// nothing of the page interface.
inline void expect_only_members(pa::Component& c, const std::vector<std::string>& names) {
    const hd_type_info* t = c.type_info();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->nmembers, names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(t->members[i].name, names[i]);
    int32_t id = 0;
    EXPECT_EQ(c.dispid("onetripex", id), HD_DISP_E_UNKNOWNNAME);
}

// What an hdcall process wrote and how it ended.
struct Outcome {
    int exit = -1;
    std::string out, err;
};

// Runs hdcall on the registration file reg.tsv in `dir` with `argv`.
inline Outcome hdcall(const TempDir& dir, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {kHdcall, "--registry", dir.file("reg.tsv")});
    int pipefd[2];
    EXPECT_EQ(pipe(pipefd), 0);
    std::string errfile = dir.file("stderr.txt");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    posix_spawn_file_actions_addopen(&fa, 2, errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = 0;
    Outcome r;
    int rc = posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(pipefd[1]);
    EXPECT_EQ(rc, 0);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit = WEXITSTATUS(status);
    std::ifstream in(errfile, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    r.err = s.str();
    return r;
}

}  // namespace hdtest
