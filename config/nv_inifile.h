// nv_inifile: the install folder and the configuration files in it, and the
// profile-string reading and writing of INI files (platform/ini.h gives the
// rules: names matched without regard to case, a default on absence,
// comments, quotes).
//
// The install folder is the registry value "Install Dir" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Morvelan\Calvora, taken from the registry
// stand-in (platform/registry.h) anew at every use; paths join with "/".
// docs/configuration.md lists the files and their keys.
#pragma once

#include <string>
#include <string_view>

class nv_inifile {
public:
    static constexpr std::string_view registry_key =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvelan\\Calvora";
    static constexpr std::string_view registry_value = "Install Dir";

    // The install folder without a trailing "/"; "" when the value is
    // missing, empty or unreadable (never "/").
    static std::string of_getinifilepath();

    // The install folder + "/" + a fixed file name; with no folder the path
    // is the bare "/name", as the original formed "\name".
    static std::string of_getappinifilepath();       // tressa.ini
    static std::string of_getlanguageinifilepath();  // language.ini
    static std::string of_getdberrorinifilepath();   // tressd.ini
    static std::string of_getlogfilepath();          // Pelto.log

    // key in section of the INI file as_file: its value as written (possibly
    // empty); as_default when the file, the section or the key is missing.
    static std::string of_getprofilestring(const std::string& as_file, std::string_view as_section,
                                           std::string_view as_key, std::string_view as_default);

    // Sets key in section of as_file (created when missing); 1 on success, -1
    // when the file cannot be written or a text cannot be stored as one line.
    static int of_setprofilestring(const std::string& as_file, std::string_view as_section,
                                   std::string_view as_key, std::string_view as_value);
};
