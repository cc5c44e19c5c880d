// Percentiles over the browsers' samples and the printed tables.
#include "bench/mixed_load_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace mixed {
namespace {

// Formats v through printf's %.*f with the given decimals, so fixed(12.34) gives "12.3" and
// fixed(99.6, 0) gives "100".
std::string fixed(double v, int decimals = 1) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Pads with spaces up to width: after the text when left is set, before it otherwise. A string
// already at or over width comes back whole, so a long page kind widens its row rather than being
// cut.
std::string padded(const std::string& s, size_t width, bool left = false) {
    if (s.size() >= width) return s;
    return left ? s + std::string(width - s.size(), ' ') : std::string(width - s.size(), ' ') + s;
}

}  // namespace

// Nearest-rank percentile on a sorted copy, since values is taken by value. The rank is ceil(p·n),
// clamped to 1..n and used one-based. With 10 values, p = 0.99 gives rank ceil(9.9) = 10, the
// largest; p = 0.5 gives rank 5; p = 1.0 always gives the maximum.
double percentile(std::vector<double> values, double p) {
    // No samples reads as 0, so a row without samples prints 0.0 instead of indexing an empty
    // vector.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
    // The lower bound of 1 keeps p near 0 from giving rank 0 and the index 0 - 1.
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// Pools every browser's samples by page kind and all together. It then prints one row per kind, an
// "all" row, throughput, the spread of per-browser p99s, the kinds in the slowest 1 %, host memory
// and every failure reason. It returns the failures summed over the printed kinds.
long print_report(std::ostream& out, const std::vector<BrowserResult>& browsers, double seconds,
                  const HostMemory& memory) {
    // A std::map, so the kind rows come out sorted by kind name.
    std::map<std::string, std::vector<double>> kinds;
    // Summed over browsers; the operator[] lookups below read a kind with no failures as 0.
    std::map<std::string, long> failed;
    std::vector<double> all;
    for (const BrowserResult& b : browsers) {
        for (const auto& [kind, ms] : b.measured.ms) {
            kinds[kind].insert(kinds[kind].end(), ms.begin(), ms.end());
            all.insert(all.end(), ms.begin(), ms.end());
        }
        for (const auto& [kind, n] : b.measured.failed) failed[kind] += n;
    }
    long failures = 0;
    out << padded("page kind", 26, true) << padded("requests", 9) << padded("p50 ms", 9) << padded("p99 ms", 9)
        << padded("max ms", 9) << padded("failed", 8) << "\n";
    // One row: the sample count, then p50, p99 and max (the percentile at 1.0), then the failures,
    // in columns as wide as the header's.
    const auto line = [&](const std::string& name, const std::vector<double>& ms, long bad) {
        out << padded(name, 26, true) << padded(std::to_string(ms.size()), 9) << padded(fixed(percentile(ms, 0.5)), 9)
            << padded(fixed(percentile(ms, 0.99)), 9) << padded(fixed(percentile(ms, 1.0)), 9)
            << padded(std::to_string(bad), 8) << "\n";
    };
    for (const auto& [kind, ms] : kinds) {
        line(kind, ms, failed[kind]);
        failures += failed[kind];
    }
    line("all", all, failures);
    // Only timed samples count, divided by the run's length in seconds.
    out << "requests/s " << fixed(static_cast<double>(all.size()) / seconds) << "\n";

    // Every browser's p99: the target is about the worst one.
    std::vector<std::pair<double, const BrowserResult*>> p99s;
    // Each browser's p99 over all its kinds together; a browser with no samples gets 0.
    for (const BrowserResult& b : browsers) {
        std::vector<double> mine;
        for (const auto& [kind, ms] : b.measured.ms) mine.insert(mine.end(), ms.begin(), ms.end());
        p99s.emplace_back(percentile(mine, 0.99), &b);
    }
    // Ascending, so front() is the best, back() the worst and index size/2 the median: the upper
    // middle for an even count, e.g. index 2 of 4.
    std::sort(p99s.begin(), p99s.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    if (!p99s.empty()) {
        // A strict comparison, so a p99 of exactly 500 ms is not counted as over.
        const auto over = std::count_if(p99s.begin(), p99s.end(), [](const auto& x) { return x.first > 500; });
        out << "browsers' p99: worst " << fixed(p99s.back().first) << " ms (" << p99s.back().second->user << ", "
            << (p99s.back().second->technician ? "technician" : "customer") << "), median "
            << fixed(p99s[p99s.size() / 2].first) << " ms, best " << fixed(p99s.front().first) << " ms; " << over
            << " of " << p99s.size() << " over 500 ms\n";
    }

    // The tail: which page kinds the slowest hundredth of requests are.
    const double cut = percentile(all, 0.99);
    // Counts every sample at or above the overall p99, ties included. When many samples share the
    // cut value, in_tail can exceed 1 % of the total.
    std::map<std::string, long> tail;
    long in_tail = 0;
    for (const auto& [kind, ms] : kinds)
        for (const double v : ms)
            if (v >= cut) {
                ++tail[kind];
                ++in_tail;
            }
    std::vector<std::pair<long, std::string>> ranked;
    for (const auto& [kind, n] : tail) ranked.emplace_back(n, kind);
    // Sorted through reverse iterators: the largest counts come first, and equal counts fall in
    // descending kind-name order.
    std::sort(ranked.rbegin(), ranked.rend());
    out << "slowest 1 % (" << in_tail << " requests at " << fixed(cut) << " ms or more):";
    // At most six kinds are listed, each as a whole-number share of in_tail, so the shares need
    // not add up to 100.
    for (size_t i = 0; i < ranked.size() && i < 6; ++i)
        out << (i ? ", " : " ") << ranked[i].second << " "
            << fixed(100.0 * static_cast<double>(ranked[i].first) / static_cast<double>(in_tail), 0) << " %";
    out << "\n";
    // The memory line appears only when a high-water mark was sampled; KiB divided by 1024 gives
    // MiB.
    if (memory.hwm_kib > 0)
        out << "host memory: peak RSS under load " << fixed(static_cast<double>(memory.peak_rss_kib) / 1024) << " MiB, "
            << "high-water mark " << fixed(static_cast<double>(memory.hwm_kib) / 1024) << " MiB (logons included)\n";
    for (const BrowserResult& b : browsers)
        for (const std::string& why : b.measured.reasons) out << "FAILED " << why << "\n";
    return failures;
}

// Per minute, the worst answer of any browser, next to the log sizes when they were sampled. There
// are as many rows as the longer of the two series, with the minutes numbered from 1.
void print_minutes(std::ostream& out, const std::vector<BrowserResult>& browsers, const LogSizes& log) {
    std::vector<double> worst;
    for (const BrowserResult& b : browsers) {
        const std::vector<double>& mine = b.measured.worst_by_minute;
        // Grows to the longest browser's series, filling with 0, so a browser with fewer minutes
        // does not cut the others short. Each minute then takes the maximum over browsers.
        if (worst.size() < mine.size()) worst.resize(mine.size(), 0);
        for (size_t i = 0; i < mine.size(); ++i) worst[i] = std::max(worst[i], mine[i]);
    }
    // Bytes to MiB (1048576 = 1024 × 1024), one decimal.
    const auto mib = [](long long bytes) { return fixed(static_cast<double>(bytes) / 1048576.0, 1); };
    // The log columns, header included, appear only when the log was sampled at all.
    const bool sampled = !log.largest.empty();
    out << padded("minute", 8, true) << padded("worst ms", 10)
        << (sampled ? padded("log max MiB", 13) + padded("log end MiB", 13) : std::string()) << "\n";
    // Minutes past the end of the browsers' series print a worst of 0.
    for (size_t i = 0; i < std::max(worst.size(), log.largest.size()); ++i) {
        out << padded(std::to_string(i + 1), 8, true) << padded(fixed(i < worst.size() ? worst[i] : 0), 10);
        if (sampled && i < log.largest.size()) out << padded(mib(log.largest[i]), 13) << padded(mib(log.last[i]), 13);
        out << "\n";
    }
}

}  // namespace mixed
