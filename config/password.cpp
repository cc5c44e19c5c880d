// argon2id through libsodium's string API (crypto_pwhash_str*).
#include "config/password.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <mutex>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

#include "config/nv_inifile.h"
#include "config/schema/user_name_keys.h"
#include "platform/canonical_name.h"
#include "platform/db/transaction.h"
#include "platform/text.h"

namespace config {

namespace {

constexpr unsigned kMaxHashMemoryMiB = 4096;
constexpr ptrdiff_t kMaxLanes = 1024;

// Every hashing and verifying path asks this first and gives up (nullopt, false or no work) when
// libsodium cannot be initialised, which sodium_init reports with a negative result.
bool sodium_ready() {
    // sodium_init is thread-safe and answers 1 once already initialised.
    return sodium_init() >= 0;
}

// The typed password must be 1 to kMaxPasswordLength bytes: 128 bytes passes, 129 does not, so an
// over-long post is refused before any hash is run or waited for.
bool usable(std::string_view as_password) {
    return !as_password.empty() && as_password.size() <= kMaxPasswordLength;
}

// One place per core: a burst of logons hashes a core's worth at a time
// instead of holding memory for all of them at once.
class HashLanes {
public:
    // The semaphore starts with lanes() free places; enter blocks while none is free and leave
    // gives one back, so at most that many hashes run at once.
    HashLanes() : free_(lanes()) {}
    void enter() { free_.acquire(); }
    void leave() { free_.release(); }

private:
    // hardware_concurrency answers 0 when it cannot tell, which counts as one core; the result is
    // clamped to 1..kMaxLanes, the semaphore's largest count, so 8 cores give 8 places and 2000
    // give 1024.
    static ptrdiff_t lanes() {
        const unsigned cores = std::thread::hardware_concurrency();
        return std::clamp<ptrdiff_t>(cores == 0 ? 1 : cores, 1, kMaxLanes);
    }
    std::counting_semaphore<kMaxLanes> free_;
};

// A function-local static, built on first use; the language makes that first construction
// thread-safe.
HashLanes& hash_lanes() {
    static HashLanes lanes;
    return lanes;
}

// hashing counts the HashPlace objects alive now and hashing_peak the most ever seen, as reported
// by password_hashes_at_once.
std::atomic<unsigned> hashing{0};
std::atomic<unsigned> hashing_peak{0};

// Holds a place for one hash while it runs.
class HashPlace {
public:
    // The place is taken before counting, so hashing never exceeds the number of lanes. The loop
    // raises the peak to now; a failed compare_exchange_weak reloads peak, and the loop ends once
    // another thread has stored a value at least as large.
    HashPlace() {
        hash_lanes().enter();
        const unsigned now = ++hashing;
        for (unsigned peak = hashing_peak; now > peak && !hashing_peak.compare_exchange_weak(peak, now);) {
        }
    }
    // Undoes the constructor in reverse order; copies are deleted so each place is released
    // exactly once.
    ~HashPlace() {
        --hashing;
        hash_lanes().leave();
    }
    HashPlace(const HashPlace&) = delete;
    HashPlace& operator=(const HashPlace&) = delete;
};

std::atomic<uint64_t> verifications{0};

// Trims blanks and accepts only a whole unsigned number filling the text and within lo..hi: " 64 "
// gives 64, while "64MB", "" and "-1" give nullopt.
std::optional<unsigned> whole(std::string_view text, unsigned lo, unsigned hi) {
    text = platform::text::trim_blanks(text);
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// The stored form of a random password at cost, made once per cost.
const std::string& nothing_stored(HashCost cost) {
    // One decoy per (memory, passes) pair. The mutex is held across the hash, so callers asking
    // for the same new cost wait for the first one's result. A failed hash leaves the entry empty,
    // and the next call tries again.
    static std::mutex mutex;
    static std::map<std::pair<unsigned, unsigned>, std::string> made;
    std::lock_guard lock(mutex);
    std::string& stored = made[{cost.memory_mib, cost.passes}];
    if (stored.empty()) {
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        stored = password_hash(std::string_view(reinterpret_cast<const char*>(random), sizeof random), cost)
                     .value_or(std::string());
        sodium_memzero(random, sizeof random);
    }
    return stored;
}

// Whether as_password matches as_stored; nullopt, with nothing hashed, when
// as_stored is not a form libsodium reads (too long, a NUL, not a hash).
std::optional<bool> verify_stored(std::string_view as_password, std::string_view as_stored) {
    // libsodium needs a NUL-terminated buffer of crypto_pwhash_STRBYTES, so a form of that length
    // or longer cannot fit.
    if (as_stored.size() >= crypto_pwhash_STRBYTES) return std::nullopt;
    char stored[crypto_pwhash_STRBYTES] = {};
    as_stored.copy(stored, as_stored.size());
    // The buffer was zero-filled, so an embedded NUL makes the C string shorter than the input;
    // such a form is refused.
    if (std::string_view(stored).size() != as_stored.size()) return std::nullopt;
    // Used only as a format check: crypto_pwhash_str_needs_rehash answers -1 for text that is not
    // a hash it reads, whatever the limits passed.
    if (crypto_pwhash_str_needs_rehash(stored, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) < 0)
        return std::nullopt;
    HashPlace place;
    ++verifications;
    return crypto_pwhash_str_verify(stored, as_password.data(), as_password.size()) == 0;
}

}  // namespace

// Each part falls back to its default on its own: ("64", "0") gives 64 MiB and 2 passes.
HashCost parse_hash_cost(std::string_view memory_mib, std::string_view passes) {
    HashCost cost;
    if (std::optional<unsigned> m = whole(memory_mib, 8, kMaxHashMemoryMiB)) cost.memory_mib = *m;
    if (std::optional<unsigned> p = whole(passes, 1, 16)) cost.passes = *p;
    return cost;
}

// Reads tressa.ini on every call; a missing key gives "", which keeps the defaults.
HashCost hash_cost_setting() {
    const std::string file = nv_inifile::of_getappinifilepath();
    return parse_hash_cost(nv_inifile::of_getprofilestring(file, "Logon", "HashMemoryMiB", ""),
                           nv_inifile::of_getprofilestring(file, "Logon", "HashPasses", ""));
}

std::optional<std::string> password_hash(std::string_view as_password) {
    return password_hash(as_password, hash_cost_setting());
}

// The place is taken only after the password is checked. Memory is converted from MiB to bytes by
// shifting 20 bits, so 19 MiB becomes 19922944 bytes.
std::optional<std::string> password_hash(std::string_view as_password, HashCost cost) {
    if (!usable(as_password) || !sodium_ready()) return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    HashPlace place;
    if (crypto_pwhash_str_alg(out, as_password.data(), as_password.size(), cost.passes,
                              size_t{cost.memory_mib} << 20, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(out);
}

bool password_verify(std::string_view as_password, std::string_view as_stored) {
    if (!usable(as_password) || !sodium_ready()) return false;
    if (std::optional<bool> matched = verify_stored(as_password, as_stored)) return *matched;
    // A stored form that cannot be read costs a hash all the same.
    password_verify_nothing(as_password);
    return false;
}

// An empty decoy means it could not be made, and then no work is done.
void password_verify_nothing(std::string_view as_password) {
    if (!usable(as_password) || !sodium_ready()) return;
    const std::string& stored = nothing_stored(hash_cost_setting());
    if (!stored.empty()) (void)verify_stored(as_password, stored);
}

void prepare_password_decoy() {
    if (sodium_ready()) (void)nothing_stored(hash_cost_setting());
}

// crypto_pwhash_str_needs_rehash answers 1 when the form's cost differs from the setting, 0 when
// it matches and -1 when it is unreadable; only 1 leads to a new hash. The copy supplies the
// terminating NUL.
std::optional<std::string> password_rehash(std::string_view as_password, std::string_view as_stored) {
    if (!usable(as_password) || !sodium_ready() || as_stored.size() >= crypto_pwhash_STRBYTES) return std::nullopt;
    const HashCost cost = hash_cost_setting();
    const std::string stored(as_stored);
    if (crypto_pwhash_str_needs_rehash(stored.c_str(), cost.passes, size_t{cost.memory_mib} << 20) != 1)
        return std::nullopt;
    return password_hash(as_password, cost);
}

uint64_t password_verifications() { return verifications; }

unsigned password_hashes_at_once() { return hashing_peak; }

}  // namespace config

namespace config {

bool set_user_password(platform::db::Transaction& t, std::string_view as_username, std::string_view as_password,
                       std::string* error, std::string* stored_name) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (as_password.empty()) return fail("the password is empty");
    if (as_password.size() > kMaxPasswordLength) return fail("the password is too long");
    const std::string typed(as_username);
    // The user as the logon finds it: by the name's key, once every key is there.
    if (t.in_transaction() && t.commit() < 0) return fail("the database failed: " + t.sqlerrtext);
    // Every row gets its name key before the search, so the lookup by key sees every user.
    if (fill_user_name_keys(t) < 0) return fail("the user names' keys could not be computed: " + t.sqlerrtext);
    const std::string key = platform::text::canonical_name_key(typed);
    const platform::db::Param by_key[] = {{"key", platform::Value(key)}};
    const platform::db::Want wants[] = {platform::db::Want::Number, platform::db::Want::String};
    std::vector<std::pair<long, std::string>> found;
    if (t.query("SELECT USER_ID, USER_NAME FROM USERS WHERE USER_NAME_KEY = :key ORDER BY USER_ID", by_key, wants,
                [&](const std::vector<platform::Value>& row) {
                    const std::string name = row[1].is_null() ? std::string() : row[1].str();
                    // A row counts only when name_has_key confirms it; a NULL name is read as "".
                    if (name_has_key(name, key)) found.emplace_back(static_cast<long>(row[0].num()), name);
                    return true;
                }) < 0) {
        std::string why = "the database failed: " + t.sqlerrtext;
        (void)t.rollback();
        return fail(std::move(why));
    }
    (void)t.rollback();  // only a read so far
    // Zero matches and two or more matches are both refused; the message names the first two, in
    // USER_ID order.
    if (found.empty()) return fail("no user is named \"" + typed + "\"");
    if (found.size() > 1)
        return fail("the users \"" + found[0].second + "\" and \"" + found[1].second +
                    "\" have names that are one spelling apart: rename one first");
    // The hash is computed after the read transaction is rolled back, before any write.
    std::optional<std::string> stored = password_hash(as_password);
    if (!stored) return fail("the password could not be hashed");
    const platform::db::Param values[] = {{"pw", platform::Value(*stored)},
                                          {"id", platform::Value(found[0].first)},
                                          {"key", platform::Value(key)}};
    // Only while the row still has the key: a user renamed meanwhile is not the one asked for.
    const long rc = t.execute("UPDATE USERS SET USER_PASSWORD = :pw WHERE USER_ID = :id AND USER_NAME_KEY = :key",
                              values);
    // After a failed update the refusal is reported; its rollback's own
    // result adds nothing.
    if (rc == 100) {
        (void)t.rollback();
        // rc 100 is taken as no row updated: the user's key changed after the read.
        return fail("no user is named \"" + typed + "\"");
    }
    if (rc != 0) {
        std::string why = "the database refused the password: " + t.sqlerrtext;
        (void)t.rollback();
        return fail(std::move(why));
    }
    // Only a successful commit fills stored_name and returns true.
    if (t.commit() != 0) return fail("the database refused the password: " + t.sqlerrtext);
    if (stored_name) *stored_name = found[0].second;
    return true;
}

}  // namespace config
