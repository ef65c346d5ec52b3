# dravik_add_windows_resources(TARGET SYMBOL ENTRY... [DEPENDS FILE...]) with
# each ENTRY "TYPE|ID|FILE" (DEPENDS: files the entries include): the module's resources compiled into its image by the
# resource compiler. The type library is compiled by widl for the target's
# architecture (its slot offsets differ between them); dialog scripts are
# included whole, so their DLGINIT entries come with their DIALOG entries.
# TARGET is a static library whose users link the compiled resources; it
# defines SYMBOL as an empty table, since the image holds them itself.
find_program(DRAVIK_WRC wrc REQUIRED)
find_program(DRAVIK_WIDL widl REQUIRED)

function(dravik_add_windows_resources target symbol)
  cmake_parse_arguments(PARSE_ARGV 2 R "" "" "DEPENDS")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  set(rc "")
  set(depends ${R_DEPENDS})
  set(included "")
  # wrc looks for every file it names below its include folders, absolute
  # names too, so the script names them relative to the source and build
  # folders.
  set(include_dirs "-I${PROJECT_SOURCE_DIR}" "-I${PROJECT_BINARY_DIR}")
  if(DRAVIK_WIDL_TARGET STREQUAL "win32")
    set(stdole_dir /usr/lib/i386-linux-gnu/wine/i386-windows)
  else()
    set(stdole_dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  endif()
  foreach(entry IN LISTS R_UNPARSED_ARGUMENTS)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 type)
    list(GET parts 1 id)
    list(GET parts 2 path)
    if(type STREQUAL "DIALOG" OR type STREQUAL "DLGINIT")
      if(NOT path IN_LIST included)
        list(APPEND included "${path}")
        get_filename_component(folder "${path}" DIRECTORY)
        list(APPEND include_dirs "-I${folder}")
        file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${path}")
        string(APPEND rc "#include \"${name}\"\n")
        list(APPEND depends "${path}")
      endif()
    elseif(type STREQUAL "TYPELIB")
      get_filename_component(stem "${path}" NAME_WE)
      set(tlb "${dir}/${stem}.tlb")
      add_custom_command(
        OUTPUT "${tlb}"
        COMMAND ${DRAVIK_WIDL} -t --${DRAVIK_WIDL_TARGET} -L ${stdole_dir} -o "${tlb}" "${path}"
        DEPENDS "${path}"
        COMMENT "Compiling the type library ${stem}.tlb (${DRAVIK_WIDL_TARGET})"
        VERBATIM)
      file(RELATIVE_PATH name "${PROJECT_BINARY_DIR}" "${tlb}")
      string(APPEND rc "${id} TYPELIB \"${name}\"\n")
      list(APPEND depends "${tlb}")
    else()
      file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${path}")
      string(APPEND rc "${id} ${type} \"${name}\"\n")
      list(APPEND depends "${path}")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT "${dir}/${target}.rc"
       CONTENT "// Generated from resources/ at configure time; do not edit.\n#include <windows.h>\n\n${rc}")
  set(res "${dir}/${target}.res")
  set(obj "${dir}/${target}.res.obj")
  # wrc reads the dialog scripts as written (windres rejects some of their
  # DLGINIT lines); windres turns the result into an object for the target.
  add_custom_command(
    OUTPUT "${obj}"
    COMMAND ${DRAVIK_WRC} -DIDC_STATIC=-1 ${include_dirs} -o "${res}" "${dir}/${target}.rc"
    COMMAND ${CMAKE_RC_COMPILER} -J res -O coff -i "${res}" -o "${obj}"
    DEPENDS ${depends} "${dir}/${target}.rc"
    COMMAND_EXPAND_LISTS
    COMMENT "Compiling the module's resources"
    VERBATIM)
  add_custom_target(${target}_compiled DEPENDS "${obj}")
  file(CONFIGURE OUTPUT "${dir}/${target}_table.cpp"
       CONTENT "// Generated; the image holds the resources.\n#include \"dravik/platform/runtime.h\"\n\nextern const dravik::platform::ResourceTable ${symbol};\nconst dravik::platform::ResourceTable ${symbol} = {nullptr, 0};\n")
  add_library(${target} STATIC "${dir}/${target}_table.cpp")
  add_dependencies(${target} ${target}_compiled)
  target_link_libraries(${target} PUBLIC dravik_platform)
  set_property(TARGET ${target} PROPERTY DRAVIK_RESOURCE_OBJECT "${obj}")
endfunction()
