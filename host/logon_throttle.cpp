#include "host/logon_throttle.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/text.h"

namespace host {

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

LogonThrottle::LogonThrottle(ThrottleLimits limits) : limits_(limits), slots_(std::max<size_t>(limits.slots, 2)) {
    limits_.failures = std::max(limits_.failures, 1);
}

const LogonThrottle::Slot* LogonThrottle::find(const std::string& key) const {
    for (const Slot& s : slots_)
        if (s.key == key) return &s;
    return nullptr;
}

LogonThrottle::Slot* LogonThrottle::find(const std::string& key) {
    return const_cast<Slot*>(std::as_const(*this).find(key));
}

// A free slot, else the one whose last failure is oldest.
LogonThrottle::Slot& LogonThrottle::claim(const std::string& key) {
    Slot* pick = &slots_.front();
    for (Slot& s : slots_) {
        if (s.key.empty()) {
            pick = &s;
            break;
        }
        if (s.last_failure < pick->last_failure) pick = &s;
    }
    *pick = Slot{};
    pick->key = key;
    return *pick;
}

void LogonThrottle::count(const std::string& key, Clock::time_point now) {
    Slot* s = find(key);
    if (!s) s = &claim(key);
    if (s->count > 0 && now - s->last_failure > limits_.window) s->count = 0;
    if (s->count < 1000000) ++s->count;
    s->last_failure = now;
    const int over = s->count - limits_.failures;
    if (over < 0) return;
    Clock::duration delay = limits_.first_delay;
    for (int i = 0; i < over && delay < limits_.max_delay; ++i) delay *= 2;
    s->blocked_until = now + std::min<Clock::duration>(delay, limits_.max_delay);
}

LogonThrottle::Clock::duration LogonThrottle::wait(std::string_view name, std::string_view address,
                                                   Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    Clock::duration longest = Clock::duration::zero();
    for (const std::string& key : {name.empty() ? std::string() : name_key(name), address_key(address)}) {
        if (key.empty()) continue;
        if (const Slot* s = find(key); s && s->blocked_until > now) longest = std::max(longest, s->blocked_until - now);
    }
    return longest;
}

void LogonThrottle::failed(std::string_view name, std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!name.empty()) count(name_key(name), now);
    count(address_key(address), now);
}

void LogonThrottle::succeeded(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (Slot* s = find(name_key(name))) *s = Slot{};
}

}  // namespace host
