// The operating-system account logon of the web-user component, through PAM,
// on both databases. PAM is replaced by pam_wrapper with a service of the
// test's own (pam_matrix and a password file it writes); since the wrapper
// must be preloaded, each test runs its checks in a child of this binary
// started with the wrapper's environment.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/password.h"
#include "config/schema/schema.h"
#include "guard/nv_webuser.h"
#include "install_test_util.h"
#include "platform/automation/object.h"
#include "test_db.h"

extern char** environ;

namespace {

using platform::Value;

constexpr const char* kChildMark = "HD_PAM_TEST_DIR";  // set in the child: the folder of the PAM files
constexpr const char* kService = "hdtest";
constexpr const char* kServerName = "hd-server-7";
constexpr const char* kNoWrapper = "libpam_wrapper.so is not installed (Debian package libpam-wrapper)";

std::string wrapper_library() {
#ifdef HD_TEST_PAM_WRAPPER
    if (std::filesystem::exists(HD_TEST_PAM_WRAPPER)) return HD_TEST_PAM_WRAPPER;
#endif
    return "";
}

// A system PAM module by file name, "" when it is nowhere usual.
std::string system_module(const std::string& name) {
    for (const char* dir : {"/lib/x86_64-linux-gnu/security", "/usr/lib/x86_64-linux-gnu/security",
                            "/lib/aarch64-linux-gnu/security", "/usr/lib/aarch64-linux-gnu/security",
                            "/usr/lib64/security", "/lib64/security", "/usr/lib/security", "/lib/security"})
        if (std::filesystem::exists(std::string(dir) + "/" + name)) return std::string(dir) + "/" + name;
    return "";
}

// The service: pam_matrix checks the password and that the account may use
// the service; pam_succeed_if admits only the expected remote host, which
// is how the user's SERVER_NAME reaches PAM.
void write_pam_files(const hdtest::TempFolder& dir, const std::string& wrapper) {
    const std::string matrix =
        std::filesystem::path(wrapper).parent_path().string() + "/pam_wrapper/pam_matrix.so passdb=" +
        dir.file("passdb");
    std::filesystem::create_directories(dir.file("services"));
    hdtest::write_text(dir.file("passdb"), "hdpam:pam-secret:hdtest\nhdelse:else-secret:otherservice\n");
    hdtest::write_text(dir.file("services/") + kService,
                       "auth required " + matrix + "\naccount required " + matrix + "\naccount required " +
                           system_module("pam_succeed_if.so") + " rhost = " + kServerName + " quiet\n");
    hdtest::write_text(dir.file("services/other"), "auth required " + system_module("pam_deny.so") +
                                                       "\naccount required " + system_module("pam_deny.so") + "\n");
}

// Runs the current test again in a child with pam_wrapper preloaded; the
// child's exit status, or -1 when it could not be started.
int run_in_wrapped_child(const hdtest::TempFolder& dir, const std::string& wrapper) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> args = {"/proc/self/exe",
                                     std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
    std::vector<std::string> env;
    std::string preload = wrapper, asan = "verify_asan_link_order=0";
    for (char** e = environ; *e; ++e) {
        const std::string item = *e;
        if (item.rfind("LD_PRELOAD=", 0) == 0)
            preload = item.substr(11) + ":" + wrapper;
        else if (item.rfind("ASAN_OPTIONS=", 0) == 0)
            asan = item.substr(13) + ":" + asan;
        else
            env.push_back(item);
    }
    env.push_back("LD_PRELOAD=" + preload);
    // The sanitizers' runtime is loaded first by the program itself.
    env.push_back("ASAN_OPTIONS=" + asan);
    env.push_back("PAM_WRAPPER=1");
    env.push_back("PAM_WRAPPER_SERVICE_DIR=" + dir.file("services"));
    // The sanitizers refuse libraries opened with RTLD_DEEPBIND; this
    // release of the wrapper reads the second name.
    env.push_back("PAM_WRAPPER_DISABLE_DEEPBIND=1");
    env.push_back("UID_WRAPPER_DISABLE_DEEPBIND=1");
    env.push_back(std::string(kChildMark) + "=" + dir.path());
    std::vector<char*> cargs, cenv;
    for (auto& a : args) cargs.push_back(a.data());
    for (auto& e : env) cenv.push_back(e.data());
    cargs.push_back(nullptr);
    cenv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, cargs[0], nullptr, nullptr, cargs.data(), cenv.data()) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class WebUserPam : public hdtest::DbTest {
protected:
    // In the parent: runs the test in the wrapped child and returns false
    // (call it once the wrapper is known to be installed).
    // In the child: prepares the database and returns true.
    bool in_wrapped_child() {
        const char* child_dir = std::getenv(kChildMark);
        if (!child_dir) {
            const std::string wrapper = wrapper_library();
            if (system_module("pam_succeed_if.so").empty() || system_module("pam_deny.so").empty()) {
                ADD_FAILURE() << "the system's PAM modules pam_succeed_if.so and pam_deny.so are not found";
                return false;
            }
            write_pam_files(files_, wrapper);
            EXPECT_EQ(run_in_wrapped_child(files_, wrapper), 0) << "the wrapped run failed (its output is above)";
            EXPECT_TRUE(std::filesystem::exists(files_.file("done"))) << "the wrapped run did not reach the end";
            return false;
        }
        child_dir_ = child_dir;
        std::string error;
        EXPECT_TRUE(config::create_schema(trans(), &error)) << error;
        EXPECT_TRUE(config::seed(trans(), &error)) << error;
        EXPECT_TRUE(config::load_demo(trans(), platform::now_local(), &error)) << error;
        registry_.install_dir(dir_.path());
        use_service(kService);
        // TECH becomes an account user; its stored password is never consulted.
        db().exec(std::string("UPDATE USERS SET LOGIN_TYPE = 1, USER_NAME = 'hdpam', SERVER_NAME = '") + kServerName +
                  "' WHERE USER_NAME = 'TECH'");
        EXPECT_TRUE(config::set_user_password(trans(), "hdpam", "db-secret", &error)) << error;
        EXPECT_GE(trans().commit(), 0);
        return !HasFailure();
    }
    // Marks the end of the child's checks for the parent.
    void child_done() {
        if (!HasFailure()) hdtest::write_text(child_dir_ + "/done", "");
    }
    void TearDown() override {
        user_.reset();
        instance_.reset();
        DbTest::TearDown();
    }

    void use_service(const std::string& service) {
        hdtest::write_text(dir_.file("tressa.ini"), "[Application]\nDBServer=SQLite\n[Database1]\nDBMS=ODBC\nDBParm=" +
                                                        db().dbparm() + "\n[Logon]\nPamService=" + service + "\n");
    }
    int16_t validate(const std::string& name, const std::string& pw) {
        user_.reset();
        instance_ = std::make_unique<platform::automation::Instance>("hdguard");
        platform::automation::InstanceScope scope(instance_.get());
        user_ = std::make_unique<nv_webuser>();
        return user_->of_validateuser(name, pw);
    }
    long connections() {
        long n = -1;
        const platform::db::Want want[] = {platform::db::Want::Number};
        EXPECT_GE(trans().query("SELECT COUNT(*) FROM SYS_CONNECTIONS", {}, want,
                                [&](const std::vector<Value>& row) {
                                    n = static_cast<long>(row[0].num());
                                    return true;
                                }),
                  0);
        EXPECT_GE(trans().commit(), 0);
        return n;
    }

    hdtest::TempFolder files_;  // the parent's PAM files
    std::string child_dir_;
    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
    std::unique_ptr<platform::automation::Instance> instance_;
    std::unique_ptr<nv_webuser> user_;
};

TEST_P(WebUserPam, OnlyTheAccountsPasswordOnTheUsersServerLogsOn) {
    ASSERT_FALSE(wrapper_library().empty()) << kNoWrapper;
    if (!in_wrapped_child()) return;
    db().exec("UPDATE USERS SET LOGIN_TYPE = 1, USER_NAME = 'hdnoacct' WHERE USER_NAME = 'CUSTOMER'");
    struct Case {
        const char* name;
        const char* password;
        const char* server_name;  // SERVER_NAME of hdpam's row; nullptr: NULL
        int expect;
    } cases[] = {
        {"hdpam", "pam-secret", kServerName, 1},
        {"hdpam", "pam-secreT", kServerName, -1},
        {"hdpam", "", kServerName, -1},
        {"hdpam", "db-secret", kServerName, -1},   // the stored password does not count
        {"hdnoacct", "pam-secret", kServerName, -1},  // no such account
        {"hdpam", "pam-secret", "another-server", -1},  // SERVER_NAME is passed on
        {"hdpam", "pam-secret", nullptr, -1},
    };
    long rows = connections();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.password + " / " + (c.server_name ? c.server_name : "NULL"));
        db().exec(std::string("UPDATE USERS SET SERVER_NAME = ") +
                  (c.server_name ? "'" + std::string(c.server_name) + "'" : std::string("NULL")) +
                  " WHERE USER_NAME = 'hdpam'");
        EXPECT_EQ(validate(c.name, c.password), c.expect);
        if (c.expect == 1) {
            EXPECT_EQ(user_->of_getuserid(), 1);
            EXPECT_GT(user_->of_getconnectionid(), 0);
            ++rows;
        }
        EXPECT_EQ(connections(), rows);
    }
    const std::string log = hdtest::read_text(dir_.file("Pelto.log"));
    EXPECT_NE(log.find("hdpam logged in on"), std::string::npos) << log;
    EXPECT_NE(log.find("hdnoacct attempted to log in on"), std::string::npos) << log;
    EXPECT_EQ(log.find("pam-secret"), std::string::npos);
    child_done();
}

// The service is the one the install names; an account that may not use it,
// or a service that does not exist, is refused.
TEST_P(WebUserPam, TheInstallsServiceDecides) {
    ASSERT_FALSE(wrapper_library().empty()) << kNoWrapper;
    if (!in_wrapped_child()) return;
    EXPECT_EQ(validate("hdpam", "pam-secret"), 1);
    db().exec(std::string("UPDATE USERS SET USER_NAME = 'hdelse' WHERE USER_NAME = 'CUSTOMER'"));
    db().exec(std::string("UPDATE USERS SET LOGIN_TYPE = 1, SERVER_NAME = '") + kServerName +
              "' WHERE USER_NAME = 'hdelse'");
    EXPECT_EQ(validate("hdelse", "else-secret"), -1) << "pam_matrix allows hdelse another service only";
    use_service("hd-no-such-service");
    EXPECT_EQ(validate("hdpam", "pam-secret"), -1);
    use_service("../" + std::string(kService));
    EXPECT_EQ(validate("hdpam", "pam-secret"), -1);
    child_done();
}

HD_INSTANTIATE_DB_TEST(WebUserPam);

}  // namespace
