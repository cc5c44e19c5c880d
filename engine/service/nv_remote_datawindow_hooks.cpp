// The configuration service's hooks into the page engine, installed when the
// library or program that holds them loads.
#include "engine/service/nv_remote_datawindow_hooks.h"

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/f_getdateformat.h"
#include "config/ini_cache.h"
#include "config/language.h"
#include "config/nv_logfile.h"
#include "engine/page_log.h"
#include "engine/page_text.h"

namespace config {

namespace {

int log_to_pelto(std::span<const std::string_view> as_lines) { return nv_logfile().of_loglines(as_lines); }

std::optional<std::string> language_file_text(std::string_view as_file, std::string_view as_section,
                                              std::string_view as_key) {
    return config::cached_ini_value(std::string(as_file), as_section, as_key);
}

}  // namespace

void install_page_hooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        engine::set_page_log_writer(&log_to_pelto);
        engine::set_page_text_reader(&language_file_text);
        register_language_functions();
        register_date_functions();
    });
}

}  // namespace config

// hdengine's link option names this symbol, so that every library and
// program that links the page engine takes this object file, and with it
// the initializer below, whether or not its code calls into it. Hidden: it
// is no entry of a component library.
extern "C" __attribute__((visibility("hidden"))) void engine_page_hooks_anchor() {}

namespace {

[[maybe_unused]] const bool g_hooks_installed = [] {
    config::install_page_hooks();
    return true;
}();

}  // namespace
