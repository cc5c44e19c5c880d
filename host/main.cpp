// hdhost: the web host of the help desk.
//   hdhost [--address A] [--port N] [--workers N] [--env FILE]
//          [--session-hours N] [--secure-cookies] [--per-address N] [--gzip-level N]
//          [--request-seconds N] [--keep-alive-seconds N]
//          [--logon-workers N] [--logon-wait-seconds N] [--trusted-proxies LIST]
//          [--forwarded-header NAME] [--malloc-arenas N]
// Prints "PORT <n>" on standard output once it listens; log lines go to
// standard error. SIGINT and SIGTERM stop it.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/http_server.h"
#include "host/logged_off.h"
#include "host/pages.h"
#include "host/server.h"
#include "host/session.h"
#include "platform/text.h"
#include "platform/automation/client.h"

namespace {

struct Options {
    std::string address = "127.0.0.1";
    int port = 8080;
    std::string env_file;
    int malloc_arenas = 4;
    host::Settings settings;
    host::HttpSettings http;
};

constexpr const char* kUsage =
    "usage: hdhost [--address A] [--port N] [--workers N] [--env FILE] [--session-hours N] [--secure-cookies]\n"
    "              [--per-address N] [--request-seconds N] [--keep-alive-seconds N]\n"
    "              [--gzip-level N] [--logon-workers N] [--logon-wait-seconds N]\n"
    "              [--trusted-proxies ADDRESS[/BITS],...] [--forwarded-header X-Forwarded-For|Forwarded]\n"
    "              [--malloc-arenas N]\n";

// Options that take a whole number, with their bounds.
struct NumberOption {
    const char* name;
    int lo, hi;
};
constexpr NumberOption kNumbers[] = {
    {"--port", 0, 65535},           {"--workers", 1, 1024},         {"--session-hours", 1, 24 * 366},
    {"--per-address", 1, 100000},   {"--request-seconds", 1, 3600}, {"--keep-alive-seconds", 1, 3600},
    {"--gzip-level", 0, 9},
    {"--logon-workers", 1, 1024},   {"--logon-wait-seconds", 1, 3600}, {"--malloc-arenas", 1, 1024},
};

const NumberOption* number_option(const std::string& arg) {
    for (const NumberOption& o : kNumbers)
        if (arg == o.name) return &o;
    return nullptr;
}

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
        const NumberOption* number = number_option(arg);
        if (!number && arg != "--address" && arg != "--env" && arg != "--trusted-proxies" &&
            arg != "--forwarded-header") {
            std::cerr << "hdhost: unknown option " << arg << "\n";
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "hdhost: " << arg << " needs a value\n";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (arg == "--address") {
            o.address = value;
            continue;
        }
        if (arg == "--env") {
            o.env_file = value;
            continue;
        }
        if (arg == "--trusted-proxies") {
            std::optional<host::TrustedProxies> trusted = host::TrustedProxies::parse(value);
            if (!trusted) {
                std::cerr << "hdhost: bad value for " << arg << ": " << value << "\n";
                return std::nullopt;
            }
            o.settings.trusted_proxies = std::move(*trusted);
            continue;
        }
        if (arg == "--forwarded-header") {
            const std::optional<host::ForwardedHeader> header = host::forwarded_header_named(value);
            if (!header) {
                std::cerr << "hdhost: bad value for " << arg << ": " << value << "\n";
                return std::nullopt;
            }
            o.settings.forwarded_header = *header;
            continue;
        }
        int n = 0;
        if (!parse_int(value, number->lo, number->hi, n)) {
            std::cerr << "hdhost: bad value for " << arg << ": " << value << "\n";
            return std::nullopt;
        }
        if (arg == "--port") o.port = n;
        if (arg == "--workers") o.http.page_workers = static_cast<size_t>(n);
        if (arg == "--session-hours") o.settings.session_seconds = int64_t{n} * 3600;
        if (arg == "--per-address") o.http.per_address = n;
        if (arg == "--request-seconds") o.http.request_time = std::chrono::seconds(n);
        if (arg == "--keep-alive-seconds") o.http.keep_alive = std::chrono::seconds(n);
        if (arg == "--gzip-level") o.http.gzip_level = n;
        if (arg == "--logon-workers") o.http.logon_workers = static_cast<size_t>(n);
        if (arg == "--logon-wait-seconds") o.http.logon_wait = std::chrono::seconds(n);
        if (arg == "--malloc-arenas") o.malloc_arenas = n;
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
        const std::string_view trimmed = platform::text::trim_blanks(line);
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') continue;
        const size_t eq = trimmed.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key(platform::text::trim_blanks(trimmed.substr(0, eq)));
        std::string value(line.substr(line.find('=') + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!key.empty()) ::setenv(key.c_str(), value.c_str(), 1);
    }
    return true;
}

}  // namespace

// A page builds and frees a few hundred kilobytes. glibc's defaults give
// the freed top of a worker's heap back to the kernel and serve larger
// blocks from fresh mappings, so each request faulted its memory in anew.
// Kept instead, up to what these bounds allow. glibc also gives each thread
// that meets a locked heap a heap of its own (up to eight per core): every
// worker then kept its own high-water mark of freed memory, a third of the
// host's heap, so the heaps are few (two made the threads wait on them).
// Settings given in the environment (MALLOC_TRIM_THRESHOLD_,
// MALLOC_MMAP_THRESHOLD_, MALLOC_ARENA_MAX) win.
static void keep_worker_memory(int arenas) {
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, 32 << 20);
    if (!std::getenv("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, 128 << 20);
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, arenas);
}

int main(int argc, char** argv) {
    // The searches' sets of calls are built in the background while the
    // statements answer (calls/sets/call_sets.h); the environment may say otherwise.
    setenv("HD_CALL_SETS", "background", 0);
    // The kept counts' deltas are folded in the background (config/count_fold.h).
    setenv("HD_COUNT_FOLD", "background", 0);
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    std::optional<Options> o = parse(argc, argv);
    if (!o) {
        std::cerr << kUsage;
        return 2;
    }
    // Before the environment file: glibc reads its own settings only from
    // the environment the process started with.
    keep_worker_memory(o->malloc_arenas);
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
    // Logons hash passwords: they have their own lane, as wide as there are
    // cores, so that a burst of them never holds up the pages.
    host::HttpServer http(
        o->http, [&server](const host::HttpRequest& req, host::HttpResponse& res) { server.handle(req, res); },
        [&server](const host::HttpRequest& req) { return server.logon_ticket(req); });
    const int port = http.listen(o->address, o->port, &error);
    if (port <= 0) {
        std::cerr << "hdhost: cannot listen on " << o->address << ":" << o->port << ": " << error << "\n";
        return 1;
    }
    // The places of this host's run before it was killed go before any logon.
    char machine[256] = {};
    ::gethostname(machine, sizeof machine - 1);
    // On a thread of its own: a thread's components go when it ends, while
    // the client still lives.
    bool opened = false;
    std::thread opening([&] {
        opened = server.open_logons(std::string(machine) + " " + o->address + ":" + std::to_string(port));
    });
    // Meanwhile, named like the run: hosts sharing an install folder keep lists of their own.
    server.keep_logged_off(host::logged_off_file(machine, o->address, port),
                           host::earlier_logged_off_file(o->address, port));
    opening.join();
    if (!opened) std::cerr << "hdhost: the logon places of the earlier run could not be released yet\n";
    std::atomic<bool> signalled{false};
    std::thread stopper([&http, &signalled, stop_signals] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        signalled = true;
        http.stop();
    });
    std::printf("PORT %d\n", port);
    std::fflush(stdout);
    server.start_owed_ends();
    const bool ok = http.run();
    // When serving ended by itself, wake the stopper so that it finishes.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return ok ? 0 : 1;
}
