// The page mix of the mixed-load benchmark: what a simulated browser does
// next, chosen by weight among the visits of its user's kind. A visit is one
// or more requests, as a person's click is (an edit page and its save, a new
// call, its save and the confirmation); each request is timed and checked
// on its own under its page kind's name ("call-save-tech").
//
// A new page joins the mix with one entry in `page_mix()` (mixed_load_mix.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/mixed_load_data.h"
#include "bench/mixed_load_http.h"

namespace mixed {

enum class Who { technician, customer, both };

// What one browser measured: the times of each page kind's requests, and
// the failed ones (with the first few reasons).
struct Measured {
    std::map<std::string, std::vector<double>> ms;
    std::map<std::string, long> failed;
    std::vector<std::string> reasons;
    std::vector<double> worst_by_minute;  // the slowest answer ending in each minute of the load
};

class Browser {
public:
    Browser(Session& session, const User& user, bool technician, const Keys& keys, uint64_t seed);

    bool technician() const { return technician_; }
    const User& user() const { return user_; }
    const Keys& keys() const { return keys_; }
    Measured& measured() { return measured_; }

    // A request of page kind `kind`: timed and checked (failure_of) and
    // recorded under kind + "-tech" or "-cust".
    Answer get(std::string_view kind, const std::string& path, std::string_view must_hold, int status = 200);
    Answer post(std::string_view kind, const std::string& path, const Form& form, std::string_view must_hold,
                int status = 200);

    // A request of page kind `kind` that could not be made: a failure.
    void fail(std::string_view kind, const std::string& why);

    // A random element (0 for an empty list) and a chance.
    long pick(const std::vector<long>& from);
    bool chance(double p);
    std::mt19937_64& rng() { return rng_; }

    // The list page shown last (for Next and for the calls it links to).
    std::string list_path, list_page;
    // Open calls only this browser edits, so that two browsers never save
    // the same call (a refused save is no page).
    std::vector<long> own_open_calls;
    long visits = 0;
    // Where the first wrong answer of each page kind is written ("": nowhere).
    std::string failures_dir;
    // When the load began: answers are also kept per minute from then on.
    std::chrono::steady_clock::time_point load_started{};

private:
    void record(std::string_view kind, const Answer& a, int status, std::string_view must_hold);

    Session& session_;
    User user_;
    bool technician_;
    const Keys& keys_;
    std::mt19937_64 rng_;
    Measured measured_;
};

struct PageKind {
    std::string name;  // for --mix and the report
    Who who;
    double weight;
    std::function<void(Browser&)> visit;
};

// Every visit with its default weight.
const std::vector<PageKind>& page_mix();

// The logon as a browser makes it (form, then post); true when the host
// answered with a session.
bool log_on(Session& session, const std::string& user, const std::string& password, std::string* why);

}  // namespace mixed
