# Fails when one of FILES includes a project header from a folder that is not in ALLOWED.
cmake_minimum_required(VERSION 3.25)

foreach(file IN LISTS FILES)
  file(STRINGS ${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
    cmake_path(GET header PARENT_PATH folder)
    if(NOT folder IN_LIST ALLOWED)
      message(SEND_ERROR "${file} includes ${header}, but its library does not link ${folder}/")
    endif()
  endforeach()
endforeach()
