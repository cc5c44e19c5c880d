// A page's script and its data block (engine/page_script.h): nothing in a
// value can end the block or the script element, and the block parses back
// to the data.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/page_script.h"

namespace {

// Counts occurrences, letting matches overlap because each search restarts one byte past the last
// hit, so count_of("aaa", "aa") is 2; a closing tag cannot overlap itself, so the count in
// BlockThenScriptsInOrder is exact.
size_t count_of(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Each case text goes both into a field and into a mixed list, so escaping must reach array items
// too, while the number, null and boolean pass as plain JSON.
TEST(PageScript, DataBlockHoldsAnyText) {
    const struct {
        std::string text;
        // U+20AC and U+2027 stay raw in the expectations, so of these neighbours only U+2028 and
        // U+2029 are escaped.
        const char* written;  // how the text appears inside the block
    } cases[] = {
        {"</script><script>alert(1)</script>",
         "\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e"},
        {"</SCRIPT >", "\\u003c/SCRIPT \\u003e"},
        {"<!-- x", "\\u003c!-- x"},
        {"a & b", "a \\u0026 b"},
        {"line\u2028para\u2029end", "line\\u2028para\\u2029end"},
        {"\u2028\u20ac\u2029<&>\u2027", "\\u2028\u20ac\\u2029\\u003c\\u0026\\u003e\u2027"},
        {"quote \" back \\ nl \n", "quote \\\" back \\\\ nl \\n"},
        {"caf\u00e9 \u20ac", "caf\u00e9 \u20ac"},
        {"bad \xff\xfe utf-8", "bad \xef\xbf\xbd\xef\xbf\xbd utf-8"},
    };
    for (const auto& c : cases) {
        const nlohmann::json data = {{"text", c.text}, {"list", {c.text, 1, 2.5, nullptr, true}}};
        const std::string block = engine::script_json(data);
        EXPECT_NE(block.find(c.written), std::string::npos) << block;
        // No raw '<', '>', '&' or line separator may appear anywhere in the block, so no value can
        // start a closing tag or comment.
        for (const char* bad : {"<", ">", "&", "\u2028", "\u2029"})
            EXPECT_EQ(block.find(bad), std::string::npos) << bad;
        const nlohmann::json back = nlohmann::json::parse(block);
        // Invalid UTF-8 comes back as replacement sequences rather than the original bytes, so the
        // round trip is compared only for valid text.
        if (c.text.find('\xff') == std::string::npos) {
            EXPECT_EQ(back, data) << c.text;
        }
    }
}

// A backslash goes after '<' only when '/' or "!--" follows. In "<<//<!--<</" the first '<' is
// followed by '<' and stays, giving "<<\//<\!--<<\/". A trailing '<', "<!-" and "<!" are left
// unchanged.
TEST(PageScript, ScriptTextCannotEndItsElement) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"var a = 1;\n", "var a = 1;\n"},
        {"s = \"</script>\";", "s = \"<\\/script>\";"},
        {"s = '</SCRIPT' + '<!--';", "s = '<\\/SCRIPT' + '<\\!--';"},
        {"if (a<b && c</d/.test(e)) {}", "if (a<b && c<\\/d/.test(e)) {}"},
        {"ends with <", "ends with <"},
        {"almost <!- and <! and <", "almost <!- and <! and <"},
        {"<<//<!--<</", "<<\\//<\\!--<<\\/"},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::script_element_text(c.in), c.out) << c.in;
}

// A line end is added after a script only when it lacks one: "var one = 1;" gains "\n", while "var
// two = 2;\n" keeps its single one.
TEST(PageScript, BlockThenScriptsInOrder) {
    const std::string page =
        engine::page_script("my_page_data", {{"title", "</script>"}}, {"var one = 1;", "var two = 2;\n"});
    EXPECT_EQ(page,
              "\n\n<script type=\"application/json\" id=\"my_page_data\">{\"title\":\"\\u003c/script\\u003e\"}"
              "</script>\n<SCRIPT language=JavaScript>\nvar one = 1;\nvar two = 2;\n</SCRIPT>\n\n");
    // Exactly two closing tags, the block's and the script element's, because the one in the title
    // was escaped.
    EXPECT_EQ(count_of(page, "</script>") + count_of(page, "</SCRIPT>"), 2u);
}

}  // namespace

// A member's script text from a file of named templates: the lines of the
// template as written (line ends included), each slot a JSON literal that
// cannot end its element; an unknown name gives nothing.
TEST(PageScript, NamedTemplatesTakeTheirSlotsAsLiterals) {
    // Markers are "//@ name" lines, and a trailing space after the name is ignored. A body runs to
    // the next marker and keeps other comment lines, CRLF and a missing final newline. Text before
    // the first marker belongs to no template.
    const std::string file =
        "// templates\n"
        "//@ first\n"
        "\n// first\r\nf({{links}},{{text}});\n"
        "//@ second \n"
        "\tif(g({{list}})==1)\n\t\treturn {{missing}};\n"
        "//@ last\n"
        "h({{text}}{{text}})";
    const nlohmann::json slots = {
        {"links", {{"a", "x.asp?b=1&c=2"}}}, {"text", "</script>'\u2028"}, {"list", {1, nullptr}}};
    EXPECT_EQ(engine::script_template(file, "first", slots),
              "\n// first\r\nf({\"a\":\"x.asp?b=1\\u0026c=2\"},\"\\u003c/script\\u003e'\\u2028\");\n");
    // A slot with no value stays as literal text.
    EXPECT_EQ(engine::script_template(file, "second", slots), "\tif(g([1,null])==1)\n\t\treturn {{missing}};\n");
    EXPECT_EQ(engine::script_template(file, "last", slots),
              "h(\"\\u003c/script\\u003e'\\u2028\"\"\\u003c/script\\u003e'\\u2028\")");
    // Names match whole: a prefix finds nothing, and neither does a word from the leading comment.
    EXPECT_EQ(engine::script_template(file, "firs", slots), "");
    EXPECT_EQ(engine::script_template(file, "templates", slots), "");
}
