# dravik_add_resources(TARGET SYMBOL ENTRY...) with each ENTRY "TYPE|ID|FILE":
# a static library that defines the resource table SYMBOL.
function(dravik_add_resources target symbol)
  set(entries "")
  set(depends "")
  foreach(entry IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 2 path)
    list(APPEND depends "${path}")
    list(APPEND entries "${entry}")
  endforeach()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp")
  # The list travels in a file: a list on the command line loses its items.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.txt")
  string(REPLACE ";" "\n" lines "${entries}")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${lines}\n")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DSYMBOL=${symbol} -DENTRIES_FILE=${list_file}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_resources.cmake"
    DEPENDS ${depends} "${list_file}" "${PROJECT_SOURCE_DIR}/cmake/embed_resources.cmake"
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  add_library(${target} STATIC "${output}")
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${target} PUBLIC dravik_platform)
endfunction()
