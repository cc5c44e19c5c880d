// mixed_load: N browsers, each logged on as its own user, run the page mix
// (bench/mixed_load_mix.cpp) against a running hdhost for a set time and
// print what each page kind and each browser measured
// (bench/mixed_load.sh makes the installs and runs it; docs/benchmarks.md).
//
//   mixed_load --port N --connect ODBC [--host 127.0.0.1] [--browsers 32]
//              [--technicians PERCENT] [--seconds 60] [--host-pid PID]
//              [--mix kind=weight,...] [--seed N] [--failures DIR]
//              [--wal FILE]   < password
//
// --wal FILE: SQLite's write-ahead log, whose size is sampled under load
// and printed minute by minute beside the slowest answer.
// --failures DIR: the first wrong answer of each page kind of each browser
// is written there (USER-KIND.html), to see why it was not the page.
// The users' password is read as one line from standard input. Exit status
// 0 when every answer was the real page, 1 otherwise, 2 wrong arguments.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "bench/mixed_load_data.h"
#include "bench/mixed_load_http.h"
#include "bench/mixed_load_mix.h"
#include "bench/mixed_load_report.h"

namespace {

using namespace mixed;

// Defaults used when a flag is not given; parse overwrites them and checks the ranges.
struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string connect;
    int browsers = 32;
    int technician_percent = 50;
    double seconds = 60;
    long host_pid = 0;
    std::string mix;
    uint64_t seed = 1;
    std::string failures_dir;
    std::string wal;
};

bool parse(int argc, char** argv, Options& o) {
    // Arguments are read as name/value pairs; a lone trailing name is rejected by the argc parity
    // test below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        try {
            if (name == "--host") o.host = value;
            else if (name == "--port") o.port = std::stoi(value);
            else if (name == "--connect") o.connect = value;
            else if (name == "--browsers") o.browsers = std::stoi(value);
            else if (name == "--technicians") o.technician_percent = std::stoi(value);
            else if (name == "--seconds") o.seconds = std::stod(value);
            else if (name == "--host-pid") o.host_pid = std::stol(value);
            else if (name == "--mix") o.mix = value;
            else if (name == "--seed") o.seed = std::stoull(value);
            else if (name == "--failures") o.failures_dir = value;
            else if (name == "--wal") o.wal = value;
            else return false;
        } catch (const std::exception&) {
            // A number that stoi, stod, stol or stoull cannot read makes the whole command line
            // wrong.
            return false;
        }
    }
    // The upper bound of 60000 browsers keeps address_of in range: browser 59999 gets third octet
    // 6 + 239 = 245.
    return argc % 2 == 1 && o.port > 0 && !o.connect.empty() && o.browsers > 0 && o.browsers <= 60000 &&
           o.technician_percent >= 0 && o.technician_percent <= 100 && o.seconds > 0;
}

// The weights of each page kind for one kind of user, with --mix applied.
bool weights_for(bool technician, const std::string& mix, std::vector<double>& out, std::string* error) {
    // Weights are built in page_mix order, so index k here is kind k when a browser picks from
    // them.
    const std::vector<PageKind>& kinds = page_mix();
    out.clear();
    for (const PageKind& k : kinds)
        out.push_back(k.who == Who::both || (k.who == Who::technician) == technician ? k.weight : 0);
    // Each comma-separated kind=weight item overrides one kind; an empty --mix leaves the
    // defaults.
    size_t start = 0;
    while (start < mix.size()) {
        size_t comma = mix.find(',', start);
        if (comma == std::string::npos) comma = mix.size();
        const std::string item = mix.substr(start, comma - start);
        start = comma + 1;
        const size_t eq = item.find('=');
        // An item without '=' matches no kind and is reported as an error.
        const auto it = std::find_if(kinds.begin(), kinds.end(),
                                     [&](const PageKind& k) { return eq != std::string::npos && k.name == item.substr(0, eq); });
        double w = -1;
        try {
            // A weight stod cannot read stays -1 and fails the check below.
            if (eq != std::string::npos) w = std::stod(item.substr(eq + 1));
        } catch (const std::exception&) {
        }
        if (it == kinds.end() || w < 0) {
            *error = "--mix: \"" + item + "\" is not kind=weight of a known page kind";
            return false;
        }
        // A weight given for a page of the other kind of user is ignored here, so a
        // technician-only kind set to 3 stays 0 for customer users.
        if (out[static_cast<size_t>(it - kinds.begin())] > 0 || it->who == Who::both ||
            (it->who == Who::technician) == technician)
            out[static_cast<size_t>(it - kinds.begin())] = w;
    }
    // All-zero weights would leave discrete_distribution nothing to pick for this kind of user.
    if (std::all_of(out.begin(), out.end(), [](double w) { return w <= 0; })) {
        *error = "--mix leaves no page for a kind of user";
        return false;
    }
    return true;
}

// The resident set or the high-water mark of a process, in KiB (0: unknown).
long proc_status_kib(long pid, const std::string& field) {
    // Reads Linux's status file; a missing process leaves the stream empty and the result 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

// Browser i connects from its own loopback address.
std::string address_of(int i) {
    return "127.0." + std::to_string(6 + i / 250) + "." + std::to_string(1 + i % 250);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::cerr << "usage: mixed_load --port N --connect ODBC [--host A] [--browsers N] [--technicians PERCENT]\n"
                     "                  [--seconds S] [--host-pid PID] [--mix kind=weight,...] [--seed N]\n"
                     "                  [--failures DIR] [--wal FILE] < password\n";
        return 2;
    }
    std::string password, error;
    // Every user logs on with this same password.
    std::getline(std::cin, password);
    Keys keys;
    if (!read_keys(o.connect, keys, &error)) {
        std::cerr << "mixed_load: " << error << "\n";
        return 1;
    }
    std::vector<double> tech_weights, cust_weights;
    // Both weight lists are checked even when one kind of user gets no browsers, and a bad --mix
    // exits 2 as an argument error.
    if (!weights_for(true, o.mix, tech_weights, &error) || !weights_for(false, o.mix, cust_weights, &error)) {
        std::cerr << "mixed_load: " << error << "\n";
        return 2;
    }
    // Rounded to nearest: 32 browsers at 50 percent give 16 technicians; 3 at 50 percent give (150
    // + 50) / 100 = 2 and 1 customer user.
    const int techs = (o.browsers * o.technician_percent + 50) / 100, custs = o.browsers - techs;
    if (static_cast<int>(keys.technicians.size()) < techs || static_cast<int>(keys.customers.size()) < custs) {
        std::cerr << "mixed_load: " << techs << " technicians and " << custs << " customer users wanted, "
                  << keys.technicians.size() << " and " << keys.customers.size()
                  << " can log on: each browser is a user of its own\n";
        return 1;
    }
    // The same seed gives the same users to the same browsers, and each browser's own seed (seed *
    // 1000 + i) repeats its page sequence.
    std::mt19937_64 rng(o.seed);
    std::shuffle(keys.technicians.begin(), keys.technicians.end(), rng);
    std::shuffle(keys.customers.begin(), keys.customers.end(), rng);

    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<std::unique_ptr<Browser>> browsers;
    for (int i = 0; i < o.browsers; ++i) {
        // The first techs browsers are technicians, the rest customer users indexed from 0.
        const bool tech = i < techs;
        sessions.push_back(std::make_unique<Session>(o.host, o.port, address_of(i)));
        browsers.push_back(std::make_unique<Browser>(*sessions.back(),
                                                     tech ? keys.technicians[static_cast<size_t>(i)]
                                                          : keys.customers[static_cast<size_t>(i - techs)],
                                                     tech, keys, o.seed * 1000 + static_cast<uint64_t>(i)));
        browsers.back()->failures_dir = o.failures_dir;
        // Open calls are dealt in turn among technicians: with 4 technicians, browser 1 gets calls
        // 1, 5, 9 and so on. Customer users get none.
        if (tech)
            for (size_t c = static_cast<size_t>(i); c < keys.open_calls.size(); c += static_cast<size_t>(techs))
                browsers.back()->own_open_calls.push_back(keys.open_calls[c]);
    }

    // Logons a few at a time: within any limit of the host's on logons at once.
    std::counting_semaphore<4> logon_places(4);
    // One slot per browser, so logon threads write without a lock.
    std::vector<std::string> logon_failures(browsers.size());
    std::vector<double> logon_ms(browsers.size());
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < browsers.size(); ++i)
            threads.emplace_back([&, i] {
                // At most 4 logons run at once; the rest block here.
                logon_places.acquire();
                const auto start = std::chrono::steady_clock::now();
                if (!log_on(*sessions[i], browsers[i]->user().name, password, &logon_failures[i]))
                    logon_failures[i] += logon_failures[i].empty() ? "refused" : "";
                logon_ms[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                logon_places.release();
            });
        for (std::thread& t : threads) t.join();
    }
    // Any failed logon ends the run with status 1 before the load starts.
    for (const std::string& why : logon_failures)
        if (!why.empty()) {
            std::cerr << "mixed_load: " << why << "\n";
            return 1;
        }

    std::cout << o.browsers << " browsers (" << techs << " technicians, " << custs << " customer users) logged on; "
              << "logon p50 " << percentile(logon_ms, 0.5) << " ms, max " << percentile(logon_ms, 1.0) << " ms\n";
    const std::vector<PageKind>& kinds = page_mix();
    const auto started = std::chrono::steady_clock::now();
    const auto stop = started + std::chrono::duration<double>(o.seconds);
    // All browsers count their load from this one instant.
    for (const auto& b : browsers) b->load_started = started;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < browsers.size(); ++i)
        threads.emplace_back([&, i] {
            Browser& b = *browsers[i];
            const std::vector<double>& w = b.technician() ? tech_weights : cust_weights;
            // Each thread has its own distribution over its kind's weights, drawn with the
            // browser's own generator.
            std::discrete_distribution<size_t> next(w.begin(), w.end());
            while (std::chrono::steady_clock::now() < stop) kinds[next(b.rng())].visit(b);
        });
    HostMemory memory;
    LogSizes log;
    // Samples every 200 ms until stop, only when --host-pid or --wal is given; otherwise the main
    // thread goes straight to join.
    for (auto now = started; (o.host_pid > 0 || !o.wal.empty()) && now < stop; now = std::chrono::steady_clock::now()) {
        if (o.host_pid > 0) memory.peak_rss_kib = std::max(memory.peak_rss_kib, proc_status_kib(o.host_pid, "VmRSS"));
        if (!o.wal.empty()) {
            // Minute index from the start: a sample at 125 s goes to minute 2.
            const auto minute = static_cast<size_t>(std::chrono::duration<double>(now - started).count() / 60);
            std::error_code ec;
            const auto size = std::filesystem::file_size(o.wal, ec);
            // A missing or unreadable log counts as 0 bytes.
            const long long bytes = ec ? 0 : static_cast<long long>(size);
            // Both vectors grow together so each minute has its largest and its last size.
            if (log.largest.size() <= minute) {
                log.largest.resize(minute + 1, 0);
                log.last.resize(minute + 1, 0);
            }
            log.largest[minute] = std::max(log.largest[minute], bytes);
            log.last[minute] = bytes;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Browsers stop after stop, but a visit under way finishes first, so the run can outlast
    // --seconds.
    for (std::thread& t : threads) t.join();
    // The kernel's high-water mark, read once after the load, beside the peak of the 200 ms
    // samples.
    if (o.host_pid > 0) memory.hwm_kib = proc_status_kib(o.host_pid, "VmHWM");

    std::vector<BrowserResult> results;
    for (const auto& b : browsers) results.push_back({b->user().name, b->technician(), std::move(b->measured())});
    const long failures = print_report(std::cout, results, o.seconds, memory);
    // The minute table is printed only for runs of at least one minute.
    if (o.seconds >= 60) print_minutes(std::cout, results, log);
    return failures == 0 ? 0 : 1;
}
