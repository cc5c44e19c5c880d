// The fields of the knowledge-base and home pages' argument strings, read as
// the runtime converts them: a field that is not a whole number reads 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kb_fields {

// The "\n"-separated fields (nv_string::of_parsetoarray): an empty rest
// after the last separator is no field.
std::vector<std::string> split(const std::string& as_argstring);
// A whole number: blanks around it and a sign allowed; anything else, or a
// value beyond 32 bits, is 0.
int32_t to_long(std::string_view text);
// Field i, or "" past the end.
std::string field(const std::vector<std::string>& fields, size_t i);

}  // namespace kb_fields
