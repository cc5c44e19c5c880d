// Shared set-up of the automation tests: a registration file in a fresh
// temporary folder with the test libraries registered, and a client on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/automation/client.h"

namespace hdtest {

namespace pa = platform::automation;

inline const std::string kLibA = HD_TEST_LIB_A;
inline const std::string kLibB = HD_TEST_LIB_B;
inline const std::string kLibUnsound = HD_TEST_LIB_UNSOUND;
inline const std::string kHdcall = HD_TEST_HDCALL;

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

// The process-wide client over a registration file holding hdtest_a and
// hdtest_b (libraries stay loaded for the process anyway).
inline pa::Client& client() {
    static TempDir dir;  // removed at exit
    static pa::Client* c = [] {
        auto* cl = new pa::Client(dir.file("registry.tsv"));
        EXPECT_EQ(cl->register_library(kLibA), 0) << cl->last_error();
        EXPECT_EQ(cl->register_library(kLibB), 0) << cl->last_error();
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

}  // namespace hdtest
