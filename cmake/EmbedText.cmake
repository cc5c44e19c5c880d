# hd_embed_text(<target> <file> <function> [<namespace>]): compiles the text
# of <file> into <target> as `std::string_view <namespace>::<function>()`
# (namespace platform::dw when not given).
# Run with -P (script mode) it writes the C++ file itself.
if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT NS)
    set(NS platform::dw)
  endif()
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE "${OUT}.tmp"
    "// Generated from ${IN}.\n#include <string_view>\n\nnamespace ${NS} {\n"
    "namespace { const unsigned char text[] = {${bytes}0}; }\n"
    "std::string_view ${FUNC}() {\n"
    "    return std::string_view(reinterpret_cast<const char*>(text), ${len});\n}\n"
    "}  // namespace ${NS}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
  return()
endif()

function(hd_embed_text target file func)
  set(ns platform::dw)
  if(ARGC GREATER 3)
    set(ns "${ARGV3}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${func}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DFUNC=${func} -DNS=${ns}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
