# hd_add_definitions(<target> <dir or file>...): compiles every *.dw.toml file
# found under the given folders, and the given files, into <target>, registered by file name (without
# ".dw.toml") when the program or library loads. No file is read at run time.
function(hd_add_definitions target)
  set(files)
  foreach(dir IN LISTS ARGN)
    if(dir MATCHES "\\.dw\\.toml$")
      list(APPEND files ${dir})
      continue()
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.dw.toml")
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_definitions.cpp")
  # Rewritten only when the set of files changes, so that a removed file
  # also regenerates the registrations (a removal touches no DEPENDS file).
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_definitions.files")
  file(CONFIGURE OUTPUT "${listing}" CONTENT "${files}\n" @ONLY)
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedDefinitions.cmake"
    DEPENDS ${files} "${listing}" "${PROJECT_SOURCE_DIR}/cmake/EmbedDefinitions.cmake"
    COMMENT "Embedding DataWindow definitions into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
