# Script mode: writes OUT, a C++ file that registers each of FILES.
# Texts are emitted as unsigned byte arrays so that any content survives
# (UTF-8 bytes above 0x7f would be narrowing conversions in a char array).
cmake_minimum_required(VERSION 3.25)  # script mode sets no policies otherwise
set(body "// Generated: DataWindow definitions compiled into this library.\n#include \"platform/dw/definition/registry.h\"\n\nnamespace {\n")
set(regs "")
set(seen "")
set(i 0)
foreach(f IN LISTS FILES)
  get_filename_component(fname "${f}" NAME)
  string(REGEX REPLACE "\\.dw\\.toml$" "" name "${fname}")
  # Names are looked up without regard to case; two files of one name would
  # silently replace each other.
  string(TOLOWER "${name}" key)
  if(key IN_LIST seen)
    message(FATAL_ERROR "DataWindow object ${name} is defined twice (${f})")
  endif()
  list(APPEND seen "${key}")
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPLACE "\\" "\\\\" name "${name}")
  string(REPLACE "\"" "\\\"" name "${name}")
  string(APPEND body "const unsigned char def${i}[] = {${bytes}0};\n")
  string(APPEND regs "    platform::dw::register_definition_text(\"${name}\",\n        std::string_view(reinterpret_cast<const char*>(def${i}), ${len}));\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND body "struct Registrar {\n  Registrar() {\n${regs}  }\n} registrar;\n}  // namespace\n")
file(WRITE "${OUT}.tmp" "${body}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
