# zavo_library(<name> [SOURCES <file>...] [PUBLIC <library>...] [PRIVATE <library>...])
#
# Makes a static library of the current folder, or of the named files in it. Its files may include
# headers of their own folder and of the folders that the link list reaches; any other include of
# a project header fails the build.
function(zavo_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  if(NOT arg_SOURCES)
    file(GLOB arg_SOURCES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.h *.cpp)
  endif()

  file(RELATIVE_PATH offered ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  _zavo_append_folders(offered ${arg_PUBLIC})
  set(allowed ${offered})
  _zavo_append_folders(allowed ${arg_PRIVATE})

  set(check ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.includes-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${arg_SOURCES}" "-DALLOWED=${allowed}" -P ${check}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${arg_SOURCES} ${check}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Checking the includes of ${name}"
    VERBATIM)

  add_library(${name} STATIC ${arg_SOURCES} ${stamp})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX ZAVO_FOLDERS "${offered}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

# Only libraries that are already defined count, so includes can only point up the list of folders.
function(_zavo_append_folders list)
  foreach(library IN LISTS ARGN)
    if(TARGET ${library})
      get_property(folders TARGET ${library} PROPERTY ZAVO_FOLDERS)
      list(APPEND ${list} ${folders})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES ${list})
  return(PROPAGATE ${list})
endfunction()
