// Language texts over nv_inifile.
#include "config/language.h"

#include <optional>
#include <span>
#include <stdexcept>

#include "config/ini_cache.h"
#include "config/nv_inifile.h"
#include "platform/text.h"
#include "platform/dw/expr/expression.h"

namespace config {

std::string language_text(const std::string& as_file, std::string_view as_section,
                          std::string_view as_key, std::string_view as_default) {
    // nullopt, for a file that cannot be read or a section or key it lacks, gives the default; a
    // value that is present but blank comes back as the blank string.
    std::optional<std::string> v = cached_ini_value(as_file, as_section, as_key);
    return v ? std::move(*v) : std::string(as_default);
}

std::string language_text_not_blank(const std::string& as_file, std::string_view as_section,
                                    std::string_view as_key, std::string_view as_default) {
    std::string text = language_text(as_file, as_section, as_key, as_default);
    // Only the test trims: a value of two spaces gives as_default, while " No " is returned with
    // its spaces kept.
    return platform::text::trim_blanks(text).empty() ? std::string(as_default) : text;
}

void register_language_functions() {
    platform::dw::register_host_function(
        "of_profilestring",
        [](platform::dw::EvalContext&, std::span<const platform::Value> args) {
            if (args.size() != 3) throw std::invalid_argument("of_profilestring needs 3 arguments");
            // Any null among the three arguments, checked after the count, makes the result null
            // without the file being read.
            for (const platform::Value& a : args)
                if (a.is_null()) return platform::Value();
            return platform::Value(
                of_profilestring(args[0].to_text(), args[1].to_text(), args[2].to_text()));
        });
}

}  // namespace config

std::string of_profilestring(std::string_view as_section, std::string_view as_key,
                             std::string_view as_default) {
    // The path is fetched afresh on each call and passed on unchanged; the file's text itself
    // comes through the ini cache.
    return config::language_text(nv_inifile::of_getlanguageinifilepath(), as_section, as_key,
                                 as_default);
}
