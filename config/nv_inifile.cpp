// nv_inifile over the registry stand-in and platform/ini.
#include "config/nv_inifile.h"

#include <optional>

#include "config/ini_cache.h"
#include "platform/ini.h"
#include "platform/registry.h"

namespace {

// The name is joined with "/" even when the folder is empty, which gives "/name".
std::string in_install_folder(std::string_view name) {
    return nv_inifile::of_getinifilepath() + "/" + std::string(name);
}

}  // namespace

// The value is read through the INI file cache. Trailing slashes are stripped, so "/opt/x/" gives
// "/opt/x" and a bare "/" gives "".
std::string nv_inifile::of_getinifilepath() {
    // As platform::registry::read_value answers it, through the file cache:
    // every page asks for the install folder several times.
    std::string folder = config::cached_ini_value(platform::registry::location(), registry_key,
                                                  registry_value)
                             .value_or("");
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

// Each path is built anew from the current install folder on every call.
std::string nv_inifile::of_getappinifilepath() { return in_install_folder("tressa.ini"); }
std::string nv_inifile::of_getlanguageinifilepath() { return in_install_folder("language.ini"); }
std::string nv_inifile::of_getdberrorinifilepath() { return in_install_folder("tressd.ini"); }
std::string nv_inifile::of_getlogfilepath() { return in_install_folder("Pelto.log"); }

std::string nv_inifile::of_getprofilestring(const std::string& as_file,
                                            std::string_view as_section, std::string_view as_key,
                                            std::string_view as_default) {
    // A key present with an empty value returns that empty text, not as_default.
    std::optional<std::string> v = config::cached_ini_value(as_file, as_section, as_key);
    return v ? std::move(*v) : std::string(as_default);
}

int nv_inifile::of_setprofilestring(const std::string& as_file, std::string_view as_section,
                                    std::string_view as_key, std::string_view as_value) {
    const bool written = platform::ini::write_value(as_file, as_section, as_key, as_value);
    // The file's cache entry is dropped even when the write failed, so the next read goes back to
    // the file as it is on disk.
    config::forget_ini_file(as_file);
    return written ? 1 : -1;
}
