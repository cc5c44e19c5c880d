#include "platform/dw/expr/expression_cache.h"

#include <functional>
#include <mutex>
#include <unordered_map>
#include "platform/text.h"

namespace platform::dw {

namespace {

using TextHash = platform::text::TextHash;

// Find and filter texts come from outside: past this many distinct texts the
// cache starts over instead of growing without bound.
constexpr size_t kMaxShared = 4096;

struct SharedCache {
    std::mutex mu;
    std::unordered_map<std::string, std::shared_ptr<const Expression>, TextHash, std::equal_to<>> parsed;
};

SharedCache& cache() {
    static SharedCache* c = new SharedCache;  // never destroyed: used until exit
    return *c;
}

}  // namespace

std::shared_ptr<const Expression> shared_expression(std::string_view text, std::string& error) {
    SharedCache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mu);
        if (auto it = c.parsed.find(text); it != c.parsed.end()) return it->second;
    }
    // Parsed outside the lock; a second thread parsing the same text at the
    // same time only wastes the work.
    auto parsed = Expression::parse(text, error);
    if (!parsed) return nullptr;
    auto shared = std::make_shared<const Expression>(std::move(*parsed));
    std::lock_guard<std::mutex> lock(c.mu);
    if (c.parsed.size() >= kMaxShared) c.parsed.clear();
    return c.parsed.emplace(std::string(text), std::move(shared)).first->second;
}

}  // namespace platform::dw
