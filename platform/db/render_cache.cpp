#include "platform/db/render_cache.h"

namespace platform::db {

const Rendered& RenderCache::get(std::string_view sql, Dialect d) {
    if (d != dialect_) {
        entries_.clear();
        dialect_ = d;
    }
    if (auto it = entries_.find(sql); it != entries_.end()) return it->second;
    Rendered r = render_sql(sql, d);
    if (!r.error.empty()) {
        scratch_ = std::move(r);
        return scratch_;
    }
    // Statement texts come from definitions and code, so a connection sees a
    // bounded set; starting over when full keeps the rare flood cheap.
    if (entries_.size() >= capacity_) entries_.clear();
    return entries_.emplace(std::string(sql), std::move(r)).first->second;
}

void RenderCache::clear() {
    entries_.clear();
    dialect_ = Dialect::Unknown;
}

}  // namespace platform::db
