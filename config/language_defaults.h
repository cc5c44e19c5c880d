// The English text of every language.ini key the pages read: the one table
// from which `hdadmin install` writes the install's language.ini. A page
// that reads a new key adds it here (the call site keeps its own English
// default, which must be the same text); tests/hdadmin_test.cpp finds keys
// read in the sources but missing here.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace config {

struct LanguageText {
    std::string_view section;
    std::string_view key;
    std::string_view english;
};

// Every section and key the pages read, with its English text, in the
// order the file lists them.
std::span<const LanguageText> language_defaults();

// The text of language.ini: existing (the file's text, or "") with every
// key of language_defaults() that it lacks added under its section. Keys
// already present keep their value, so a translation is never replaced.
std::string language_ini_text(const std::string& existing);

}  // namespace config
