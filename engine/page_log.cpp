/*
 * Holds one atomic writer pointer; page_log and page_log_lines forward their lines to it, or
 * return -1 while none is installed.
 */
#include "engine/page_log.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<page_log_writer> g_writer{nullptr};
}  // namespace

int page_log(std::string_view as_msg) { return page_log_lines({as_msg}); }

int page_log_lines(std::initializer_list<std::string_view> as_lines) {
    // The acquire load pairs with the release store in set_page_log_writer.
    page_log_writer w = g_writer.load(std::memory_order_acquire);
    return w ? w(std::span<const std::string_view>(as_lines.begin(), as_lines.size())) : -1;
}

void set_page_log_writer(page_log_writer writer) { g_writer.store(writer, std::memory_order_release); }

}  // namespace engine
