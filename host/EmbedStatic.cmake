# Script mode: writes OUT, a C++ file holding every file named in LIST (one
# path a line) as host::static_entries(), keyed by its path below BASE.
file(STRINGS "${LIST}" files)
set(body "")
set(table "")
set(i 0)
foreach(f IN LISTS files)
  if(f STREQUAL "" OR IS_DIRECTORY "${f}")
    continue()
  endif()
  file(RELATIVE_PATH rel "${BASE}" "${f}")
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char f${i}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${rel}\", std::string_view(reinterpret_cast<const char*>(f${i}), ${len})},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUT}.tmp"
  "// Generated from the files of host/static.\n#include <span>\n#include \"host/static_files.h\"\n\n"
  "namespace host {\nnamespace {\n${body}"
  "const StaticEntry entries[] = {\n${table}    {\"\", std::string_view()}};\n}  // namespace\n\n"
  "std::span<const StaticEntry> static_entries() { return {entries, ${i}}; }\n}  // namespace host\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
