// The language-text hook of the page engine: a text the page base shows
// itself, looked up by language file, section and key with its English
// default. Until the configuration service installs its reader
// (language.ini), the English default is the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The text of [section] key in the language file, or english when the file,
// section or key is missing. A key present with a blank value is a blank
// text: only a missing key takes the default.
std::string page_text(std::string_view as_languageinifile, std::string_view as_section,
                      std::string_view as_key, std::string_view as_english);

// Installs the reader for this library (nullptr restores the defaults). The
// reader answers the key's text, or nullopt when the file, section or key
// is missing.
using page_text_reader = std::optional<std::string> (*)(std::string_view as_languageinifile,
                                                        std::string_view as_section, std::string_view as_key);
void set_page_text_reader(page_text_reader reader);

}  // namespace engine
