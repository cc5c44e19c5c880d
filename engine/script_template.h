// Script text a contract member must return, taken from the page's own .js
// file instead of written in C++: the file holds it as a named template in a
// comment its script never runs,
//
//   /*@template clicked
//   function dwClient_Clicked(alRow,asObjName)
//   {
//   	hd_custom_fields_clicked(asObjName,@details@);
//   }
//   @end*/
//
// and the member fills each @name@ with the JSON of its value
// (engine::script_json: safe in a script element; inside an HTML attribute
// pass numbers only). docs/page-scripts.md.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// The template name of script (a page's .js file) with its lines joined by
// line_end (none after the last) and every @key@ replaced by the JSON of
// values[key]. "" when the file has no such template or a key has no value
// (the page's tests fill every template the page uses).
[[nodiscard]] std::string script_template(std::string_view script, std::string_view name,
                                          const nlohmann::json& values, std::string_view line_end = "\n");

}  // namespace engine
