// hdhost: the web host of the help desk.
//   hdhost [--address A] [--port N] [--workers N] [--env FILE]
//          [--session-hours N] [--secure-cookies]
// Prints "PORT <n>" on standard output once it listens; log lines go to
// standard error. SIGINT and SIGTERM stop it.
#include <httplib.h>
#include <signal.h>
#include <sodium.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/server.h"
#include "host/session.h"
#include "platform/automation/client.h"

namespace {

struct Options {
    std::string address = "127.0.0.1";
    int port = 8080;
    int workers = 16;
    std::string env_file;
    host::Settings settings;
};

constexpr const char* kUsage =
    "usage: hdhost [--address A] [--port N] [--workers N] [--env FILE] [--session-hours N] [--secure-cookies]\n";

bool parse_int(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--secure-cookies") {
            o.settings.secure_cookies = true;
            continue;
        }
        if (arg != "--address" && arg != "--port" && arg != "--workers" && arg != "--env" && arg != "--session-hours") {
            std::cerr << "hdhost: unknown option " << arg << "\n";
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "hdhost: " << arg << " needs a value\n";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        int hours = 0;
        bool ok = true;
        if (arg == "--address") {
            o.address = value;
        } else if (arg == "--port") {
            ok = parse_int(value, 0, 65535, o.port);
        } else if (arg == "--workers") {
            ok = parse_int(value, 1, 1024, o.workers);
        } else if (arg == "--env") {
            o.env_file = value;
        } else {  // --session-hours
            ok = parse_int(value, 1, 24 * 366, hours);
            o.settings.session_seconds = int64_t{hours} * 3600;
        }
        if (!ok) {
            std::cerr << "hdhost: bad value for " << arg << ": " << value << "\n";
            return std::nullopt;
        }
    }
    return o;
}

// KEY=value lines as systemd's EnvironmentFile= reads them: blank lines and
// lines starting with "#" or ";" are skipped, one pair of quotes is removed.
bool load_env(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << "hdhost: cannot read " << file << "\n";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line[start] == ';') continue;
        const size_t eq = line.find('=', start);
        if (eq == std::string::npos) continue;
        std::string key = line.substr(start, eq - start);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!key.empty()) ::setenv(key.c_str(), value.c_str(), 1);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    std::optional<Options> o = parse(argc, argv);
    if (!o) {
        std::cerr << kUsage;
        return 2;
    }
    if (!o->env_file.empty() && !load_env(o->env_file)) return 1;

    // Signals are taken by one thread that stops the server; every other
    // thread (the workers included) inherits the blocked mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    unsigned char secret[32];
    std::string error;
    if (!host::load_install_secret(secret, &error)) {
        std::cerr << "hdhost: " << error << "\n";
        return 1;
    }
    auto keys = std::make_unique<host::SessionKeys>(secret);
    sodium_memzero(secret, sizeof secret);

    platform::automation::Client client;
    host::Server server(o->settings, std::move(keys), client);
    httplib::Server http;
    const int workers = o->workers;
    http.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
    // Pages go out in several small writes; without this each kept-alive
    // request waits out the peer's delayed acknowledgement.
    http.set_tcp_nodelay(true);
    http.set_payload_max_length(16u << 20);  // a posted context may reach 8 MiB
    // A kept-alive connection holds its worker while it waits for the next
    // request; a short wait keeps a small fixed pool free for others.
    http.set_keep_alive_max_count(100);
    http.set_keep_alive_timeout(2);
    http.Get(".*", [&server](const httplib::Request& req, httplib::Response& res) { server.handle(req, {}, res); });
    // The body is read here rather than by the library, whose own form
    // reading refuses forms over 8 KiB (a page's sealed context is larger).
    http.Post(".*", [&server](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
        std::string body;
        read([&body](const char* data, size_t n) {
            body.append(data, n);
            return true;
        });
        server.handle(req, body, res);
    });

    const int port = o->port == 0 ? http.bind_to_any_port(o->address)
                                  : (http.bind_to_port(o->address, o->port) ? o->port : -1);
    if (port <= 0) {
        std::cerr << "hdhost: cannot listen on " << o->address << ":" << o->port << "\n";
        return 1;
    }
    std::atomic<bool> signalled{false};
    std::thread stopper([&http, &signalled, stop_signals] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        signalled = true;
        http.stop();
    });
    std::printf("PORT %d\n", port);
    std::fflush(stdout);
    const bool ok = http.listen_after_bind();
    // When listening ended by itself, wake the stopper so that it finishes.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return ok ? 0 : 1;
}
