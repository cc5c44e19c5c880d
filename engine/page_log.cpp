#include "engine/page_log.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<page_log_writer> g_writer{nullptr};
}  // namespace

int page_log(std::string_view as_msg) {
    page_log_writer w = g_writer.load(std::memory_order_acquire);
    return w ? w(as_msg) : -1;
}

void set_page_log_writer(page_log_writer writer) { g_writer.store(writer, std::memory_order_release); }

}  // namespace engine
