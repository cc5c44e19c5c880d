// hdadmin's progress line cut to the terminal's width: one row however
// long the step's text, counted in characters, never half a character.
#include <gtest/gtest.h>

#include "config/schema/progress.h"

namespace {

TEST(ProgressLine, IsCutToTheTerminalsWidthInCharacters) {
    const std::string eighty(80, 'x');
    const struct {
        const char* what;
        std::string text;
        size_t columns;
        std::string want;
    } cases[] = {
        {"short enough", "Generating calls: 1 / 10", 80, "Generating calls: 1 / 10"},
        {"the last column stays free", eighty, 80, std::string(79, 'x')},
        {"one short of the width", std::string(79, 'x'), 80, std::string(79, 'x')},
        {"cut", "Generating calls: 125000 / 1000000 (12 %), 3:05 left", 20, "Generating calls: 1"},
        {"two-byte letters count once", "Größe über alles", 7, "Größe "},
        {"three-byte letters count once", "日本語のテキスト", 4, "日本語"},
        {"no character cut in two", "ab€", 3, "ab"},
        {"nothing to draw", "", 80, ""},
        {"no room at all", "abc", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(config::progress::fit_to_width(c.text, c.columns), c.want) << c.what;
}

}  // namespace
