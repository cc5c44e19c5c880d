// Texts of language.ini: every visible text is read by section and key with
// an English default at the call site. Only a missing file, section or key
// gives the default: a key present with a blank value is a blank text, as
// the installation wrote it. (Relabelling a DataWindow skips blank texts at
// its call site, so a blank entry keeps the form's own label.) Texts are
// returned as they stand (not escaped): the file is the installation's own
// configuration.
#pragma once

#include <string>
#include <string_view>

namespace config {

// key in section of the language file as_file, blank or not; as_default for
// a missing file, section or key.
std::string language_text(const std::string& as_file, std::string_view as_section,
                          std::string_view as_key, std::string_view as_default);

// language_text for a text that must not be blank, an error message: a
// blank one would let a refusal read as a success, so it gives as_default.
std::string language_text_not_blank(const std::string& as_file, std::string_view as_section,
                                    std::string_view as_key, std::string_view as_default);

// Registers the expression function of_profilestring(section, key, default)
// for DataWindow labels; it reads language.ini of the install folder anew
// on each evaluation. A null argument gives null. Call once per library at
// start-up (registering again replaces the same function).
void register_language_functions();

}  // namespace config

// language_text on language.ini of the install folder, read anew.
std::string of_profilestring(std::string_view as_section, std::string_view as_key,
                             std::string_view as_default);
