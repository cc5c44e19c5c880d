// A page's own browser script and the one data block it reads.
//
// The script is a .js file beside the page's component, compiled in with
// hd_embed_text (cmake/EmbedText.cmake); it holds no server values. The page
// puts what the script needs (language texts, lists, formats, dates,
// levels) into one JSON object and appends both after its form:
//
//   <script type="application/json" id="ID">{...}</script>
//   <SCRIPT language=JavaScript>the files, in order</SCRIPT>
//
// and the script's first statement reads the object:
//
//   var page = JSON.parse(document.getElementById("ID").textContent);
//
// docs/page-scripts.md shows the pattern end to end.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// data as JSON text that can stand inside a script element: every "<", ">"
// and "&" is written as a \u escape, so no value can end the element
// ("</script") or open a comment ("<!--"), and so are U+2028 and U+2029;
// bytes that are not UTF-8 become U+FFFD. JSON.parse gives data back.
[[nodiscard]] std::string script_json(const nlohmann::json& data);

// A script file's text as it may stand inside a script element: "</" is
// written "<\/" and "<!--" "<\!--" (the same text inside a string or a
// regular expression, harmless in a comment).
[[nodiscard]] std::string script_element_text(std::string_view script);

// The data block under id, then one script element with the scripts in
// order (each as script_element_text gives it), framed by blank lines as a
// page appends them after its form.
[[nodiscard]] std::string page_script(std::string_view id, const nlohmann::json& data,
                                      std::initializer_list<std::string_view> scripts);

// A named template of a script file, for the members whose contract returns
// script text: the file holds templates, each running from its line
// "//@ <name>" to the next line that starts with "//@" (or the file's end),
// byte for byte. Each "{{slot}}" in it is replaced by script_json of the
// slot's value in slots (an object), so a value is a literal that cannot
// end a string, a statement or the element. "" when the file has no
// template of that name; a slot that slots lacks stays as written.
[[nodiscard]] std::string script_template(std::string_view file, std::string_view name,
                                          const nlohmann::json& slots);

}  // namespace engine
