// The mixed-load benchmark's figures: per page kind, per browser, the kinds
// of the slowest requests, the host's memory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "bench/mixed_load_mix.h"

namespace mixed {

struct BrowserResult {
    std::string user;
    bool technician = false;
    Measured measured;
};

// SQLite's write-ahead log sampled under load: the largest size seen in
// each minute and at its end (bytes).
struct LogSizes {
    std::vector<long long> largest, last;
};

struct HostMemory {
    long peak_rss_kib = 0;  // highest resident set sampled while the pages ran
    long hwm_kib = 0;       // the kernel's high-water mark, logons included
};

// The p-th percentile (0 < p <= 1) by nearest rank; 0 for no values.
double percentile(std::vector<double> values, double p);

// Prints the report; answers how many requests failed their check.
long print_report(std::ostream& out, const std::vector<BrowserResult>& browsers, double seconds,
                  const HostMemory& memory);

// Minute by minute: the slowest answer of any browser and, when sampled,
// the log's size.
void print_minutes(std::ostream& out, const std::vector<BrowserResult>& browsers, const LogSizes& log);

}  // namespace mixed
