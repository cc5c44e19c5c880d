#include "platform/guess_throttle.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "platform/text.h"

namespace platform {

namespace {

std::string name_key(std::string_view name) { return "n:" + platform::text::lower(name); }

std::string address_key(std::string_view address) { return "a:" + std::string(address); }

std::optional<int64_t> positive(std::string_view text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return std::nullopt;
    return v;
}

}  // namespace

std::optional<ThrottleLimits> parse_throttle_limits(std::string_view text) {
    int64_t v[4] = {};
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',');
        if ((i < 3) == (comma == std::string_view::npos)) return std::nullopt;
        const std::optional<int64_t> n = positive(text.substr(0, comma));
        if (!n) return std::nullopt;
        v[i] = *n;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    // Bounds keep every later sum and shift far from overflow.
    constexpr int64_t kWeekMs = 7LL * 24 * 3600 * 1000;
    if (v[0] > 1000 || v[1] > kWeekMs || v[2] > kWeekMs || v[3] > kWeekMs || v[2] > v[3]) return std::nullopt;
    ThrottleLimits limits;
    limits.failures = static_cast<int>(v[0]);
    limits.window = std::chrono::milliseconds(v[1]);
    limits.first_delay = std::chrono::milliseconds(v[2]);
    limits.max_delay = std::chrono::milliseconds(v[3]);
    return limits;
}

ThrottleLimits throttle_limits_from_env(const char* variable) {
    if (const char* text = std::getenv(variable))
        if (std::optional<ThrottleLimits> l = parse_throttle_limits(text)) return *l;
    return {};
}

GuessThrottle::GuessThrottle(ThrottleLimits limits) : limits_(limits), slots_(std::max<size_t>(limits.slots, 2)) {
    limits_.failures = std::max(limits_.failures, 1);
}

const GuessThrottle::Slot* GuessThrottle::find(const std::string& key) const {
    for (const Slot& s : slots_)
        if (s.key == key) return &s;
    return nullptr;
}

GuessThrottle::Slot* GuessThrottle::find(const std::string& key) {
    return const_cast<Slot*>(std::as_const(*this).find(key));
}

// A free slot, else the one whose last failure is oldest, sparing those
// with attempts being checked while there are others.
GuessThrottle::Slot& GuessThrottle::claim(const std::string& key) {
    Slot* pick = nullptr;
    for (Slot& s : slots_) {
        if (s.key.empty()) {
            pick = &s;
            break;
        }
        if (!pick || (pick->checking > 0 && s.checking == 0) ||
            ((pick->checking > 0) == (s.checking > 0) && s.last_failure < pick->last_failure))
            pick = &s;
    }
    *pick = Slot{};
    pick->key = key;
    return *pick;
}

void GuessThrottle::count(const std::string& key, Clock::time_point now) {
    Slot* s = find(key);
    if (!s) s = &claim(key);
    if (s->checking > 0) --s->checking;
    if (s->count > 0 && now - s->last_failure > limits_.window) s->count = 0;
    if (s->count < 1000000) ++s->count;
    s->last_failure = now;
    const int over = s->count - limits_.failures;
    if (over < 0) return;
    Clock::duration delay = limits_.first_delay;
    for (int i = 0; i < over && delay < limits_.max_delay; ++i) delay *= 2;
    s->blocked_until = now + std::min<Clock::duration>(delay, limits_.max_delay);
}

std::vector<std::string> GuessThrottle::keys(std::string_view name, std::string_view address) {
    std::vector<std::string> k;
    if (!name.empty()) k.push_back(name_key(name));
    if (!address.empty()) k.push_back(address_key(address));
    return k;
}

GuessThrottle::Clock::duration GuessThrottle::wait(std::string_view name, std::string_view address,
                                                   Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    Clock::duration longest = Clock::duration::zero();
    for (const std::string& key : keys(name, address))
        if (const Slot* s = find(key); s && s->blocked_until > now) longest = std::max(longest, s->blocked_until - now);
    return longest;
}

GuessThrottle::Admission GuessThrottle::begin(std::string_view name, std::string_view address,
                                              Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const std::vector<std::string> k = keys(name, address);
    Admission a{true, Clock::duration::zero(), settled_};
    for (const std::string& key : k) {
        Slot* s = find(key);
        if (!s) continue;
        if (s->count > 0 && s->checking == 0 && now - s->last_failure > limits_.window) s->count = 0;
        if (s->blocked_until > now) {
            a.admitted = false;
            a.wait = std::max<Clock::duration>(a.wait, s->blocked_until - now);
        } else if (s->checking > 0 && s->count + s->checking >= limits_.failures) {
            a.admitted = false;
        }
    }
    if (!a.admitted) return a;
    for (const std::string& key : k) {
        Slot* s = find(key);
        if (!s) {
            s = &claim(key);
            s->last_failure = now;
        }
        ++s->checking;
    }
    return a;
}

void GuessThrottle::settle() {
    ++settled_;
    settled_cv_.notify_all();
}

bool GuessThrottle::await_settled(uint64_t settled, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return settled_cv_.wait_for(lock, limit, [&] { return settled_ != settled; });
}

void GuessThrottle::failed(std::string_view name, std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (const std::string& key : keys(name, address)) count(key, now);
    settle();
}

void GuessThrottle::succeeded(std::string_view name, std::string_view address) {
    std::lock_guard lock(mutex_);
    settle();
    if (Slot* s = find(address_key(address)); s && s->checking > 0) --s->checking;
    if (name.empty()) return;
    if (Slot* s = find(name_key(name))) {
        const int checking = s->checking > 0 ? s->checking - 1 : 0;
        const std::string key = s->key;
        *s = Slot{};
        s->key = key;
        s->checking = checking;
        if (checking == 0) s->key.clear();
    }
}

void GuessThrottle::withdraw(std::string_view name, std::string_view address) {
    std::lock_guard lock(mutex_);
    settle();
    for (const std::string& key : keys(name, address))
        if (Slot* s = find(key); s && s->checking > 0) --s->checking;
}

}  // namespace platform
