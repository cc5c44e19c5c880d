#include "host/logged_off.h"

namespace host {

bool LoggedOff::add(const std::string& nonce, int64_t expires, int64_t now) {
    std::lock_guard lock(mutex_);
    if (const auto it = until_.find(nonce); it != until_.end()) {
        by_expiry_.erase({it->second, nonce});
        until_.erase(it);
    }
    bool kept_all = true;
    if (until_.size() >= bound_) {
        while (!by_expiry_.empty() && by_expiry_.begin()->first <= now) {
            until_.erase(by_expiry_.begin()->second);
            by_expiry_.erase(by_expiry_.begin());
        }
        if (until_.size() >= bound_) {
            until_.erase(by_expiry_.begin()->second);
            by_expiry_.erase(by_expiry_.begin());
            kept_all = false;
        }
    }
    until_.emplace(nonce, expires);
    by_expiry_.emplace(expires, nonce);
    return kept_all;
}

bool LoggedOff::has(std::string_view nonce, int64_t now) const {
    std::lock_guard lock(mutex_);
    const auto it = until_.find(nonce);
    return it != until_.end() && it->second > now;
}

size_t LoggedOff::size() const {
    std::lock_guard lock(mutex_);
    return until_.size();
}

}  // namespace host
