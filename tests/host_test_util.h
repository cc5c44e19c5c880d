// The web host as a child process on a demo install (its own registration
// file, secret and registry stand-in), driven with an HTTP client that keeps
// cookies as a browser does. Shared by the host's suites; the target defines
// HD_TEST_HDHOST and HD_TEST_COMPONENT_LIBS.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/admin/admin_install.h"
#include "config/password.h"
#include "host/session.h"
#include "install_test_util.h"
#include "platform/automation/client.h"
#include "platform/text.h"
#include "test_db.h"

extern char** environ;

namespace hdtest {

inline bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

inline constexpr const char* kSessionEndedText = "Your session has been terminated.";
inline constexpr const char* kIncorrectText = "Either the username and/or password entered are incorrect.";

// A registration file naming the component libraries this build made.
inline std::string registration_file() {
    static hdtest::TempFolder dir;
    static const std::string file = [] {
        platform::automation::Client client(dir.file("registry.tsv"));
        std::stringstream libs(HD_TEST_COMPONENT_LIBS);
        for (std::string lib; std::getline(libs, lib, ':');)
            EXPECT_EQ(client.register_library(lib), 0) << lib << ": " << client.last_error();
        return dir.file("registry.tsv");
    }();
    return file;
}

// hdhost as a child process; stopped with SIGTERM when the object goes.
class HostProcess {
public:
    HostProcess(const std::vector<std::string>& args, const std::string& log_file,
                const std::vector<std::string>& extra_env = {}) {
        int out[2];
        if (::pipe(out) != 0) return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HD_REGISTRY_FILE=", 17) != 0) env.emplace_back(*e);
        // extra_env may name a registration file of its own.
        bool own_registry = false;
        for (const std::string& e : extra_env) own_registry = own_registry || e.starts_with("HD_REGISTRY_FILE=");
        if (!own_registry) env.push_back("HD_REGISTRY_FILE=" + registration_file());
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        std::vector<std::string> argv = {HD_TEST_HDHOST};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        for (auto& e : env) cenv.push_back(e.data());
        cargv.push_back(nullptr);
        cenv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            const int log = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (log >= 0) ::dup2(log, 2);
            ::close(out[0]);
            ::execve(cargv[0], cargv.data(), cenv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        pollfd p{out[0], POLLIN, 0};
        while (text.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
            char buf[64];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
        ::close(out[0]);
        if (text.rfind("PORT ", 0) == 0) port_ = std::atoi(text.c_str() + 5);
    }
    ~HostProcess() { stop(); }

    int port() const { return port_; }
    // Stops the host; its exit status (0 for a clean stop), -1 when gone.
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// An HTTP client with a cookie jar.
class Browser {
public:
    explicit Browser(int port) : http_("127.0.0.1", port) { http_.set_read_timeout(120, 0); }

    httplib::Result get(const std::string& path) { return keep(http_.Get(path.c_str(), headers())); }
    httplib::Result post(const std::string& path, const httplib::Params& form) {
        return keep(http_.Post(path.c_str(), headers(), form));
    }
    // The anti-forgery token injected into the first form of a page.
    static std::string token_of(const std::string& page) {
        const std::string mark = "name=hd_csrf value=\"";
        const size_t at = page.find(mark);
        if (at == std::string::npos) return "";
        return page.substr(at + mark.size(), page.find('"', at + mark.size()) - at - mark.size());
    }
    // Logs on through the logon form; the final status of the validation.
    int logon(const std::string& user, const std::string& password) {
        auto form = get("/qvLogon.asp");
        if (!form) return -1;
        auto r = post("/qvValidateLogon.asp",
                      {{"hd_csrf", token_of(form->body)}, {"sle_username", user}, {"sle_password", password}});
        return r ? r->status : -1;
    }

    std::map<std::string, std::string> cookies;
    std::vector<std::string> set_cookie_lines;  // of the last answer
    std::string accept_encoding;                // sent when not empty
    httplib::Headers extra;                     // sent with every request

private:
    httplib::Headers headers() const {
        std::string c;
        for (const auto& [k, v] : cookies) c += (c.empty() ? "" : "; ") + k + "=" + v;
        httplib::Headers h = extra;
        if (!c.empty()) h.emplace("Cookie", c);
        if (!accept_encoding.empty()) h.emplace("Accept-Encoding", accept_encoding);
        return h;
    }
    httplib::Result keep(httplib::Result r) {
        set_cookie_lines.clear();
        if (!r) return r;
        for (size_t i = 0; i < r->get_header_value_count("Set-Cookie"); ++i) {
            const std::string line = r->get_header_value("Set-Cookie", i);
            set_cookie_lines.push_back(line);
            const size_t eq = line.find('='), semi = line.find(';');
            const std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
            if (has(line, "Max-Age=0"))
                cookies.erase(name);
            else
                cookies[name] = value;
        }
        return r;
    }
    httplib::Client http_;
};

// One connection to the host spoken to byte by byte, from a chosen loopback
// address. Reads wait for what the host does (an answer, a close), up to a
// minute, never for a set time.
class RawConnection {
public:
    RawConnection(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{}, to{};
        local.sin_family = to.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        to.sin_port = htons(static_cast<uint16_t>(port));
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            close();
    }
    ~RawConnection() { close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    void shut_write() { ::shutdown(fd_, SHUT_WR); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // One whole answer: its head and a body of its Content-Length (none for
    // an answer to HEAD when head_only); "" when the connection ends first.
    std::string read_answer(bool head_only = false) {
        for (;;) {
            const size_t end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string head = buffer_.substr(0, end + 4);
                const std::string length = header_of(head, "Content-Length");
                const size_t body = head_only || length.empty() ? 0 : std::stoul(length);
                if (buffer_.size() >= head.size() + body) {
                    std::string answer = buffer_.substr(0, head.size() + body);
                    buffer_.erase(0, answer.size());
                    return answer;
                }
            }
            if (!fill()) return "";
        }
    }
    // True when the host closes the connection with nothing more to say.
    bool closed_by_host() { return buffer_.empty() && !fill() && buffer_.empty(); }

    static int status_of(const std::string& answer) {
        return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
    }
    // The value of a header of an answer's head (letter case ignored).
    static std::string header_of(const std::string& answer, const std::string& name) {
        const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
        std::stringstream lines(head);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t colon = line.find(':');
            if (colon != std::string::npos &&
                platform::text::iequals(std::string_view(line).substr(0, colon), name))
                return line.substr(line.find_first_not_of(' ', colon + 1));
        }
        return "";
    }

private:
    // Reads what comes next; false at the end of the connection.
    bool fill() {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return false;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        buffer_.append(buf, static_cast<size_t>(n));
        return true;
    }
    int fd_ = -1;
    std::string buffer_;
};

// A demo install on the test database and an hdhost started on it; every
// host stops cleanly and its log holds no sanitizer report.
class HostFixture : public hdtest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        std::string dbparm = db().dbparm();  // ConnectString='...'
        config::InstallOptions options;
        options.dir = dir_.file("install");
        options.connect = dbparm.substr(15, dbparm.size() - 16);
        options.demo = true;
        options.logins_ini = "";
        config::Steps steps;
        std::string error;
        ASSERT_TRUE(config::install_folder(options, steps, &error)) << error;
        for (auto [user, pw] : {std::pair{"TECH", "tech-pw-1"}, std::pair{"CUSTOMER", "cust-pw-1"}})
            ASSERT_TRUE(config::set_user_password(trans(), user, pw, &error)) << error;
        EXPECT_GE(trans().commit(), 0);
    }

    // Every host stops cleanly and its log holds no sanitizer report.
    void TearDown() override {
        if (host_) {
            EXPECT_EQ(host_->stop(), 0);
            const std::string text = log();
            EXPECT_FALSE(has(text, "Sanitizer") || has(text, "runtime error")) << text;
        }
        DbTest::TearDown();
    }

    // Starts a host with extra options; false when it did not report a port.
    // env: extra KEY=value entries of the host's environment.
    bool start(std::vector<std::string> extra = {}, std::vector<std::string> env = {}) {
        std::vector<std::string> args = {"--port", "0", "--env", dir_.file("install/helpdesk.env")};
        args.insert(args.end(), extra.begin(), extra.end());
        host_ = std::make_unique<HostProcess>(args, dir_.file("host.log"), env);
        return host_->port() > 0;
    }
    std::string log() const { return hdtest::read_text(dir_.file("host.log")); }
    // Waits until the host's log holds part: each write to it wakes the
    // wait. False after a minute without it (a hang, not a slow machine).
    bool await_log(const std::string& part) const {
        const std::string file = dir_.file("host.log");
        const int fd = ::inotify_init1(IN_CLOEXEC);
        const bool watched = fd >= 0 && ::inotify_add_watch(fd, file.c_str(), IN_MODIFY) >= 0;
        bool found = has(log(), part);
        while (watched && !found) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) break;
            char events[4096];
            (void)!::read(fd, events, sizeof events);
            found = has(log(), part);
        }
        if (fd >= 0) ::close(fd);
        return found;
    }
    size_t log_lines() const {
        const std::string text = log();
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    long connections(const std::string& user) {
        long n = -1;
        const platform::db::Param p[] = {{"u", platform::Value(user)}};
        const platform::db::Want want[] = {platform::db::Want::Number};
        EXPECT_GE(trans().query("SELECT COUNT(*) FROM SYS_CONNECTIONS WHERE USER_NAME = :u", p, want,
                                [&](const std::vector<platform::Value>& row) {
                                    n = static_cast<long>(row[0].num());
                                    return true;
                                }),
                  0);
        EXPECT_GE(trans().commit(), 0);
        return n;
    }
    // The install's secret, as an administrator can read it.
    void install_secret(unsigned char (&out)[32]) {
        ::setenv("HD_SECRET_FILE", dir_.file("install/helpdesk.key").c_str(), 1);
        std::string error;
        ASSERT_TRUE(host::load_install_secret(out, &error)) << error;
    }

    hdtest::ScopedRegistry registry_;
    hdtest::TempFolder dir_;
    std::unique_ptr<HostProcess> host_;
};

}  // namespace hdtest
