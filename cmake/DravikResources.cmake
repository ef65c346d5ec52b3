# dravik_resource_entries(IDS_HEADER BASE_DIR OUT_VAR): the "TYPE|ID|FILE"
# entries of every row of the ids table (resources/include/dravik/resources/
# ids.h) that names a file, so the numbers the code and the resource scripts
# use are the numbers the module embeds. A row reads
#   #define NAME number /* TYPE[+TYPE...] path */
# with the path relative to BASE_DIR. Re-runs the configure step when the
# table changes.
function(dravik_resource_entries header base out_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
  file(STRINGS "${header}" rows REGEX "^#define[ \t]")
  set(entries "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^#define[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+([0-9]+)[ \t]*(/\\*(.*)\\*/)?[ \t]*$")
      # Only the include guard may have no number.
      if(NOT row MATCHES "^#define[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*$")
        message(FATAL_ERROR "${header}: not a resource id row: ${row}")
      endif()
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(id "${CMAKE_MATCH_2}")
    string(STRIP "${CMAKE_MATCH_4}" comment)
    if(NOT comment MATCHES "^([A-Z]+(\\+[A-Z]+)*)[ \t]+([^ \t]+)$")
      continue()  # a control, or a resource the module does not hold
    endif()
    set(path "${base}/${CMAKE_MATCH_3}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${header}: ${name} names ${path}, which does not exist")
    endif()
    string(REPLACE "+" ";" types "${CMAKE_MATCH_1}")
    foreach(type IN LISTS types)
      list(APPEND entries "${type}|${id}|${path}")
    endforeach()
  endforeach()
  set(${out_var} "${entries}" PARENT_SCOPE)
endfunction()

# dravik_add_resources(TARGET SYMBOL ENTRY... [DEPENDS FILE...]) with each
# ENTRY "TYPE|ID|FILE": a static library that defines the resource table
# SYMBOL. DEPENDS lists files the entries include (resolved when embedding).
function(dravik_add_resources target symbol)
  cmake_parse_arguments(PARSE_ARGV 2 R "" "" "DEPENDS")
  set(entries "")
  set(depends ${R_DEPENDS})
  foreach(entry IN LISTS R_UNPARSED_ARGUMENTS)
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
