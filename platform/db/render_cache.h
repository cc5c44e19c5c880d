// The rendered form of each neutral statement a connection has run, so a
// statement run again skips the lexer and the rewrites. Private to the
// database layer.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/db/dialect.h"
#include "platform/text.h"

namespace platform::db {

class RenderCache {
public:
    explicit RenderCache(size_t capacity = 256) : capacity_(capacity) {}

    // sql rendered for d, as render_sql gives it. The reference stays valid
    // until the next call or clear(). Texts that cannot be rendered are not
    // kept.
    const Rendered& get(std::string_view sql, Dialect d);
    // Forgets everything; the dialect may change with the next connection.
    void clear();
    size_t size() const { return entries_.size(); }

private:
    size_t capacity_;
    Dialect dialect_ = Dialect::Unknown;
    std::unordered_map<std::string, Rendered, platform::text::TextHash, std::equal_to<>> entries_;
    Rendered scratch_;  // the last uncacheable result
};

}  // namespace platform::db
