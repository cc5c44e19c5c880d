# hd_add_definitions(<target> <dir or file>...): links into <target> every
# *.dw.toml file found under the given folders, and the given files,
# registered by file name (without ".dw.toml") when the program or library
# loads. No file is read at run time. Each folder or file is compiled once,
# into an object library that every target naming it links.
function(hd_add_definitions target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    # An object library passes on no objects it links.
    message(FATAL_ERROR "hd_add_definitions: ${target} is an object library; name the folders on its users")
  endif()
  set(seen "")
  foreach(item IN LISTS ARGN)
    _hd_definitions_library(lib names "${item}")
    # Names are looked up without regard to case; two files of one name would
    # silently replace each other.
    foreach(key IN LISTS names)
      if(key IN_LIST seen)
        message(FATAL_ERROR "DataWindow object ${key} is defined twice for ${target} (${item})")
      endif()
      list(APPEND seen "${key}")
    endforeach()
    target_link_libraries(${target} PRIVATE ${lib})
  endforeach()
endfunction()

# Sets <lib-var> to the object library of <item> (made at its first use) and
# <names-var> to the lower-case names it registers.
function(_hd_definitions_library lib_var names_var item)
  if(item MATCHES "\\.dw\\.toml$")
    set(files "${item}")
  else()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${item}/*.dw.toml")
    list(SORT files)
  endif()
  set(names "")
  foreach(f IN LISTS files)
    get_filename_component(fname "${f}" NAME)
    string(REGEX REPLACE "\\.dw\\.toml$" "" key "${fname}")
    string(TOLOWER "${key}" key)
    if(key IN_LIST names)
      message(FATAL_ERROR "DataWindow object ${key} is defined twice (${f})")
    endif()
    list(APPEND names "${key}")
  endforeach()
  set(${names_var} "${names}" PARENT_SCOPE)

  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${item}")
  string(REGEX REPLACE "\\.dw\\.toml$" "" rel "${rel}")
  string(MAKE_C_IDENTIFIER "hd_definitions_${rel}" lib)
  set(${lib_var} ${lib} PARENT_SCOPE)
  if(TARGET ${lib})
    return()
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${lib}.cpp")
  # Rewritten only when the set of files changes, so that a removed file
  # also regenerates the registrations (a removal touches no DEPENDS file).
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${lib}.files")
  file(CONFIGURE OUTPUT "${listing}" CONTENT "${files}\n" @ONLY)
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedDefinitions.cmake"
    DEPENDS ${files} "${listing}" "${PROJECT_SOURCE_DIR}/cmake/EmbedDefinitions.cmake"
            "${PROJECT_SOURCE_DIR}/cmake/EmbedLiteral.cmake"
    COMMENT "Embedding the DataWindow definitions of ${rel}"
    VERBATIM)
  add_library(${lib} OBJECT "${out}")
  target_link_libraries(${lib} PRIVATE hdplatform)
  # Linked into programs and component libraries alike; exports nothing.
  set_target_properties(${lib} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
