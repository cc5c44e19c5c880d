// Shared by the generator's files (private to config/): a portable random
// source, weighted choices and the texts the rows are made of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/admin/admin_generate.h"
#include "platform/db/transaction.h"
#include "platform/value.h"

namespace config::gen {

// splitmix64: the same numbers from the same seed on every platform and
// standard library (the std distributions are not portable).
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // A whole number in [0, n); n > 0.
    long below(long n) { return static_cast<long>(unit() * static_cast<double>(n)); }
    // A whole number in [lo, hi].
    long between(long lo, long hi) { return lo + below(hi - lo + 1); }
    bool chance(double p) { return unit() < p; }

private:
    uint64_t s_;
};

// Picks indexes 0..n-1 by weight (cumulative table, binary search).
class Weighted {
public:
    Weighted() = default;
    explicit Weighted(const std::vector<double>& weights);
    // Zipf-like: the weight of index i is 1 / (i + 1)^exponent.
    static Weighted zipf(size_t n, double exponent);
    size_t pick(Rng& r) const;
    size_t size() const { return cumulative_.size(); }

private:
    std::vector<double> cumulative_;
};

// Texts of calls and records, drawn from a word list in Zipf order: the
// first words are common, the last ones rare; error codes ("E1234") are
// rarer still, each in a few calls of a million.
class Texts {
public:
    Texts();
    // Sentences of about `chars` characters (at least one word).
    std::string sentences(Rng& r, size_t chars) const;
    // A short title of 3 to 7 words, first letter upper case.
    std::string title(Rng& r) const;
    std::string person(Rng& r) const;   // "Alice Moreno"
    std::string company(Rng& r) const;  // "Moreno Logistics Ltd"
    std::string street(Rng& r) const;   // "12 Mill Lane"
    std::string town(Rng& r) const;
    std::string product(Rng& r) const;  // "Office Router"

private:
    Weighted words_;
};

// A customer contract: its key and the seconds it covers, [from, to).
struct Contract {
    long no = 0;
    int64_t from = 0;
    int64_t to = 0;
};

struct Holding {
    long product = 0;
    std::string serial;  // "" for none
};

// What the calls of a customer are made of.
struct Customer {
    long no = 0;
    long user = 0;  // the customer's web user, 0 for none
    std::vector<std::string> contacts;
    std::vector<Holding> holdings;
    std::vector<Contract> contracts;  // in date order, not overlapping
};

// The reference rows the calls are drawn from.
struct World {
    std::vector<Customer> customers;
    Weighted customer_share;  // which customer logs a call (a few log many)
    std::vector<long> technicians;
    std::vector<long> products;
    Weighted product_share;  // popular products first
    int64_t start = 0;       // the first second calls may be logged at
    int64_t end = 0;         // today's midnight: no call is logged from then on
};

// The highest key of each table, moved on as rows are written.
struct Keys {
    long call = 0, additional_call = 0, activity = 0, customer = 0, product = 0, user = 0, customer_contract = 0;
};

// Seconds since 1970-01-01 00:00 (local wall clock, no zone) and back.
int64_t to_seconds(const platform::Date& d);
platform::DateTime from_seconds(int64_t s);
// 0 Monday .. 6 Sunday.
int weekday(int64_t seconds);

// Writes options.calls calls with their further calls and activity, dated
// from world.start to world.end in key order; keys move past what is written.
bool write_calls(platform::db::Transaction& t, const GenerateOptions& options, const World& world, Keys& keys, Rng& r,
                 const Texts& texts, GenerateCounts& counts, std::string* error);

// Gives the users with keys first..last the password, each its own salted
// hash (hashed on every core). False with error set when a hash fails or
// the database refuses.
bool set_passwords(platform::db::Transaction& t, long first, long last, const std::string& password,
                   std::string* error);

}  // namespace config::gen
