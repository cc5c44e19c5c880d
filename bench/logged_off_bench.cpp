// The sessions logged off on a host while its database was away, at the
// list's bound (bench/logged_off.sh runs it):
//   logged_off_bench prepare FILE N COOKIES [earlier]
//       writes FILE with N owed sessions (connection rows 100001.., tokens
//       tok000001..), as a host would have appended them (or in the form
//       of earlier versions), and their session cookies, one a line, to
//       COOKIES. The install's secret is HD_SECRET_FILE's.
//   logged_off_bench drain FILE THREADS WRITERS
//       loads FILE as the host does and writes the owed ends through the
//       components on the host's background writer (WRITERS threads at
//       once), while THREADS threads
//       ask LoggedOff::has for the listed sessions as every request does:
//       the load's time, the drain's time and has()'s p50/p99/max.
//   logged_off_bench record FILE N
//       N log-offs recorded into a new list as requests record them (one
//       synced append each): the total and each one's p50/p99/max.
//   logged_off_bench load FILE
//       loads FILE as the host does before it serves: the time it takes.
//   logged_off_bench probe PORT COOKIES STOPFILE THREADS
//       GET / with the cookies (the host checks each with has()) until
//       STOPFILE exists: answers and their p50/p99/max.
#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/logged_off.h"
#include "host/logged_off_lines.h"
#include "host/logon.h"
#include "host/owed_ends.h"
#include "host/session.h"
#include "platform/automation/client.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// p50, p99 and the slowest of the samples (microseconds), as text.
std::string spread(std::vector<double>& us) {
    if (us.empty()) return "no samples";
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))]; };
    char out[160];
    std::snprintf(out, sizeof out, "n=%zu p50 %.1f us, p99 %.1f us, max %.1f us", us.size(), at(0.5), at(0.99),
                  us.back());
    return out;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

int prepare(const std::string& file, int n, const std::string& cookies_file, bool earlier) {
    unsigned char secret[32];
    std::string error;
    if (!host::load_install_secret(secret, &error)) {
        std::cerr << "logged_off_bench: " << error << "\n";
        return 1;
    }
    const host::SessionKeys keys(secret);
    const int64_t now = std::time(nullptr);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::ofstream cookies(cookies_file, std::ios::binary | std::ios::trunc);
    for (int i = 1; i <= n; ++i) {
        host::Session s;
        s.nonce = host::new_nonce();
        s.user_id = 1;
        s.conn_id = 100000 + i;
        char token[16];
        std::snprintf(token, sizeof token, "tok%06d", i);
        s.token = token;
        s.login_time = s.issued = now;
        const int64_t expires = now + 12 * 3600;
        if (earlier)
            out << expires << ' ' << s.conn_id << ' ' << hex(s.nonce) << ' ' << hex(s.token) << '\n';
        else
            out << host::encode_line(
                {.added = true, .nonce = s.nonce, .expires = expires, .conn_id = s.conn_id, .token = s.token});
        cookies << keys.seal(s) << '\n';
    }
    out.close();
    ::chmod(file.c_str(), 0600);
    return out && cookies ? 0 : 1;
}

// N log-offs recorded one after another into a new list, as the requests
// of an outage record them: each appends its line and syncs it.
int record(const std::string& file, int n) {
    host::LoggedOff list(65536, file);
    if (!list.load(std::time(nullptr))) return 1;
    std::vector<double> us;
    const int64_t now = std::time(nullptr);
    const auto start = Clock::now();
    bool saved = true;
    for (int i = 0; i < n; ++i) {
        const auto from = Clock::now();
        saved = list.add(host::new_nonce(), now + 3600, now, 100000 + i, "tok" + std::to_string(i)).saved && saved;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - from).count());
    }
    std::printf("recorded %d log-offs in %.0f ms, each: %s\n", n, ms(Clock::now() - start), spread(us).c_str());
    return saved ? 0 : 1;
}

int drain(const std::string& file, int threads, size_t writers) {
    platform::automation::Client client;
    const auto loading = Clock::now();
    host::LoggedOff list(65536, file);
    if (!list.load(std::time(nullptr))) return 1;
    const double load_ms = ms(Clock::now() - loading);
    std::vector<std::string> nonces;
    for (const host::OwedEnd& e : list.owed()) nonces.push_back(e.nonce);
    std::printf("loaded %zu owed sessions in %.0f ms\n", nonces.size(), load_ms);

    std::atomic<bool> drained{false};
    std::mutex samples_mutex;
    std::vector<double> samples;
    std::vector<std::thread> askers;
    for (int t = 0; t < threads; ++t)
        askers.emplace_back([&, t] {
            std::vector<double> mine;
            size_t i = static_cast<size_t>(t) * 7919;
            const int64_t now = std::time(nullptr);
            // Paced as requests come, each asking once: tens of thousands a second.
            while (!drained) {
                const auto from = Clock::now();
                (void)list.has(nonces[i++ % nonces.size()], now);
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - from).count());
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            std::lock_guard lock(samples_mutex);
            samples.insert(samples.end(), mine.begin(), mine.end());
        });

    std::mutex told_mutex;
    std::string told;
    const auto start = Clock::now();
    {
        host::OwedEnds ends(
            list,
            [&client](const host::OwedEnd& end) {
                bool down = false;
                const int32_t rc = host::delete_session(client, end.conn_id, end.token, down);
                if (rc == 0 || rc == 100) return host::OwedEnds::Outcome::written;
                return down ? host::OwedEnds::Outcome::down : host::OwedEnds::Outcome::failed;
            },
            std::chrono::milliseconds(200), writers,
            [&](const std::string& line) {
                std::lock_guard lock(told_mutex);
                told += line + "\n";
            });
        ends.start();
        // The bench's own wait: the list is read every 10 ms until empty.
        const auto limit = start + std::chrono::minutes(10);
        while (list.size() > 0 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double drain_ms = ms(Clock::now() - start);
    drained = true;
    for (std::thread& t : askers) t.join();
    std::printf("drained in %.0f ms (%zu left); has(): %s\n", drain_ms, list.size(), spread(samples).c_str());
    std::printf("%s", told.c_str());
    return list.size() == 0 ? 0 : 1;
}

int probe(int port, const std::string& cookies_file, const std::string& stop_file, int threads) {
    std::vector<std::string> cookies;
    std::ifstream in(cookies_file);
    for (std::string line; std::getline(in, line);) cookies.push_back(line);
    if (cookies.empty()) return 1;
    std::mutex samples_mutex;
    std::vector<double> samples;
    std::atomic<long> failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t)
        clients.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            std::vector<double> mine;
            for (size_t i = static_cast<size_t>(t) * 7919; !stop; ++i) {
                const auto from = Clock::now();
                auto r = c.Get("/", {{"Cookie", "hd_session=" + cookies[i % cookies.size()]}});
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - from).count());
                if (!r || r->status != 303) ++failed;
                // Paced: a busy help desk's requests, not a flood that starves the host.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::lock_guard lock(samples_mutex);
            samples.insert(samples.end(), mine.begin(), mine.end());
        });
    struct stat st {};
    while (::stat(stop_file.c_str(), &st) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (std::thread& t : clients) t.join();
    std::printf("GET / with a logged-off session's cookie: %s; not answered 303: %ld\n", spread(samples).c_str(),
                failed.load());
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;  // as the host: the fastest hash the processor allows
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() >= 4 && a[0] == "prepare") return prepare(a[1], std::atoi(a[2].c_str()), a[3], a.size() > 4);
    if (a.size() == 2 && a[0] == "load") {
        const auto from = Clock::now();
        host::LoggedOff list(65536, a[1]);
        const bool loaded = list.load(std::time(nullptr));
        std::printf("loaded %zu owed sessions in %.0f ms\n", list.size(), ms(Clock::now() - from));
        return loaded ? 0 : 1;
    }
    if (a.size() == 3 && a[0] == "record") return record(a[1], std::atoi(a[2].c_str()));
    if (a.size() == 4 && a[0] == "drain") return drain(a[1], std::atoi(a[2].c_str()), std::stoul(a[3]));
    if (a.size() == 5 && a[0] == "probe")
        return probe(std::atoi(a[1].c_str()), a[2], a[3], std::atoi(a[4].c_str()));
    std::cerr << "usage: logged_off_bench prepare FILE N COOKIES [earlier] | record FILE N | load FILE |"
                 " drain FILE THREADS WRITERS |"
                 " probe PORT COOKIES STOPFILE THREADS\n";
    return 2;
}
