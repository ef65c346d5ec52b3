# Adds every immediate subdirectory of the current source directory that has
# a CMakeLists.txt, so that areas can be added without editing a shared list.
function(dravik_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# Includes every *.cmake file of the current source directory.
macro(dravik_include_parts)
  file(GLOB _dravik_parts CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cmake")
  list(SORT _dravik_parts)
  foreach(_part IN LISTS _dravik_parts)
    include("${_part}")
  endforeach()
endmacro()
