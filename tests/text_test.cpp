// The shared text helpers: the trim rules callers rely on, ASCII-only case
// folding, names, and the one spelling of a user name.
#include "platform/text.h"

#include "platform/canonical_name.h"

#include <gtest/gtest.h>

namespace {

namespace text = platform::text;

TEST(TextTrim, EachRuleTrimsWhatItNames) {
    struct Case {
        std::string_view in, trim, blanks, spaces;
    };
    const Case cases[] = {
        {"  a b  ", "a b", "a b", "a b"},
        {"\ta\t", "a", "a", "\ta\t"},
        {"\r\n a \r\n", "a", "\r\n a \r\n", "\r\n a \r\n"},
        {"\v\fa\f\v", "a", "\v\fa\f\v", "\v\fa\f\v"},
        {" \t ", "", "", "\t"},
        {"", "", "", ""},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is data
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::trim(c.in), c.trim);
        EXPECT_EQ(text::trim_blanks(c.in), c.blanks);
        EXPECT_EQ(text::trim_spaces(c.in), c.spaces);
    }
    EXPECT_EQ(text::trim_left(" a "), "a ");
    EXPECT_EQ(text::trim_right(" a "), " a");
}

TEST(TextCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(text::lower("AbZ@[`{09_"), "abz@[`{09_");
    EXPECT_EQ(text::upper("aBz@[`{09_"), "ABZ@[`{09_");
    EXPECT_EQ(text::upper("\xC3\xA4\xC3\x84"), "\xC3\xA4\xC3\x84");  // UTF-8 untouched
    EXPECT_TRUE(text::iequals("Primary!", "PRIMARY!"));
    EXPECT_FALSE(text::iequals("abc", "abd"));
    EXPECT_FALSE(text::iequals("abc", "ab"));
    EXPECT_FALSE(text::iequals("@", "`"));  // differ by the case bit, but are no letters
}

TEST(TextNames, IdentifierRule) {
    for (std::string_view ok : {"a", "_", "call_no", "A1", "_9"}) EXPECT_TRUE(text::is_identifier(ok)) << ok;
    for (std::string_view bad : {"", "1a", "a-b", "a b", "a.b", "\xC3\xA4"})
        EXPECT_FALSE(text::is_identifier(bad)) << bad;
}

TEST(TextNumbers, WholeNumbersOfFields) {
    const struct {
        std::string_view in;
        std::optional<int32_t> want;
    } cases[] = {
        {"42", 42},          {" 42 ", 42},        {"\t7\r\n", 7},      {"+5", 5},         {"-5", -5},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
        {"", std::nullopt},  {"  ", std::nullopt}, {"+", std::nullopt}, {"+-5", std::nullopt},
        {"12a", std::nullopt}, {"1 2", std::nullopt}, {"1.0", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(text::to_long(c.in), c.want) << "'" << c.in << "'";
}

// A key has one spelling: what a person might type around it is no key.
TEST(TextNumbers, KeysOfAddresses) {
    const struct {
        std::string_view in;
        std::optional<int32_t> want;
    } cases[] = {
        {"2", 2},           {"0", 0},           {"-7", -7},          {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},             {"2147483648", std::nullopt},
        {"02", std::nullopt}, {"+2", std::nullopt}, {" 2", std::nullopt}, {"2 ", std::nullopt},
        {"2\n", std::nullopt}, {"1e0", std::nullopt}, {"-0", std::nullopt}, {"-", std::nullopt},
        {"", std::nullopt},  {"2.0", std::nullopt}, {"0x2", std::nullopt}, {"--2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(text::to_key(c.in), c.want) << "'" << c.in << "'";
}

TEST(TextBlank, OnlyBlanksAndTabsSayNothing) {
    for (std::string_view b : {"", " ", "\t \t"}) EXPECT_TRUE(text::blank(b)) << b;
    for (std::string_view t : {"a", " a ", "\n"}) EXPECT_FALSE(text::blank(t)) << t;
}

// The spellings a person cannot tell apart on the logon form are one name;
// what looks different stays different.
TEST(TextNames, CanonicalNameOfUserNames) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"SUPPORT", "support"},
        {"Support", "support"},
        {"SU\u00adPPORT", "support"},                       // soft hyphen
        {"SU\u200bPP\u200dORT\u2060", "support"},           // zero-width space, joiner, word joiner
        {"\ufeffSUPPORT\u034f", "support"},                 // BOM, combining grapheme joiner
        // Format characters NFKC_Casefold keeps: interlinear annotation
        // anchors, prepended concatenation marks.
        {"SUPPORT\ufff9", "support"},
        {"\u0600SUP\ufffaPORT\ufffb", "support"},
        {"e\ufff9\u0301mile", "\u00e9mile"},                 // what a format character stood between composes
        // Default-ignorable marks, no format characters: only NFKC_Casefold
        // drops them, not the format characters' removal.
        {"SUPPORT\ufe0f", "support"},                        // variation selector
        {"SUP\U000e0100PORT\u180b", "support"},              // supplementary and Mongolian variation selectors
        {"SUPP\u034fORT", "support"},                        // combining grapheme joiner
        {"\uff33\uff35\uff30\uff30\uff2f\uff32\uff34", "support"},  // full width
        {"\uff53u\u00adp\u200bport", "support"},
        {"Stra\u00dfe", "strasse"},
        {"\u00c9mile", "\u00e9mile"},
        {"E\u0301mile", "\u00e9mile"},  // composed
        {"\uff7b\uff8e\uff9f\uff70\uff84", "\u30b5\u30dd\u30fc\u30c8"},  // half-width katakana
        {"support ", "support "},
        {"supp0rt", "supp0rt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::canonical_name(c.in), c.out) << c.in;
        EXPECT_EQ(text::canonical_name(text::canonical_name(c.in)), c.out) << c.in;
    }
    EXPECT_EQ(text::canonical_name("a\xff" "b"), "a\ufffd" "b") << "invalid UTF-8";

    // A key stays short: a long canonical form is a hash of it, one per form.
    EXPECT_EQ(text::canonical_name_key("S\u00adUPPORT"), "support");
    std::string ligatures, other;
    for (int i = 0; i < 42; ++i) ligatures += "\ufdfa";  // 3 bytes, 33 once normalised
    other = ligatures + "x";
    const std::string key = text::canonical_name_key(ligatures);
    EXPECT_EQ(key.size(), 65u);
    EXPECT_EQ(key.front(), '#');
    EXPECT_EQ(text::canonical_name_key(ligatures), key);
    EXPECT_NE(text::canonical_name_key(other), key);
}

}  // namespace
