# hd_embed_text(<target> <file> <function> [<namespace>]): compiles the text
# of <file> into <target> as `std::string_view <namespace>::<function>()`
# (namespace platform::dw when not given).
# Run with -P (script mode) it writes the C++ file itself.
if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT NS)
    set(NS platform::dw)
  endif()
  include("${CMAKE_CURRENT_LIST_DIR}/EmbedLiteral.cmake")
  hd_cxx_literal("${IN}" literal)
  file(WRITE "${OUT}.tmp"
    "// Generated from ${IN}.\n#include <string_view>\n\nnamespace ${NS} {\n"
    "namespace { const char text[] = ${literal}; }\n"
    "std::string_view ${FUNC}() {\n"
    "    return std::string_view(text, sizeof text - 1);\n}\n"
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
    DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake" "${PROJECT_SOURCE_DIR}/cmake/EmbedLiteral.cmake"
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
