/*
 * Holds one atomic reader pointer; page_text asks it, and falls back to the English default when
 * no reader is installed or the reader answers nullopt.
 */
#include "engine/page_text.h"

#include <atomic>

namespace engine {

namespace {

std::atomic<page_text_reader> g_reader{nullptr};

}  // namespace

std::string page_text(std::string_view as_languageinifile, std::string_view as_section,
                      std::string_view as_key, std::string_view as_english) {
    // A blank text from the reader is returned as is; only nullopt takes the default.
    if (page_text_reader r = g_reader.load(std::memory_order_acquire))
        if (std::optional<std::string> text = r(as_languageinifile, as_section, as_key)) return std::move(*text);
    return std::string(as_english);
}

void set_page_text_reader(page_text_reader reader) { g_reader.store(reader, std::memory_order_release); }

}  // namespace engine
