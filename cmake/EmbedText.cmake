# hd_embed_text(<target> <file> <function>): compiles the text of <file>
# into <target> as `std::string_view platform::dw::<function>()`.
# Run with -P (script mode) it writes the C++ file itself.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE "${OUT}.tmp"
    "// Generated from ${IN}.\n#include <string_view>\n\nnamespace platform::dw {\n"
    "namespace { const unsigned char text[] = {${bytes}0}; }\n"
    "std::string_view ${FUNC}() {\n"
    "    return std::string_view(reinterpret_cast<const char*>(text), ${len});\n}\n"
    "}  // namespace platform::dw\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
  return()
endif()

function(hd_embed_text target file func)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${func}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DFUNC=${func}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake"
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
