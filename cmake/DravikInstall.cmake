# The packages' side of the build.
#
# Windows: the installer of this architecture, build/dravik-VERSION-setup-ARCH.exe,
# made with makensis (Debian's nsis) from resources/packaging/windows/dravik.nsi
# whenever the module or the host changes; no installer without makensis.
if(WIN32)
  find_program(DRAVIK_MAKENSIS makensis)
  if(NOT DRAVIK_MAKENSIS)
    message(STATUS "makensis not found: the Windows installer is not made")
    return()
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(DRAVIK_ARCH x64)
  else()
    set(DRAVIK_ARCH x86)
  endif()
  set(_script ${PROJECT_SOURCE_DIR}/resources/packaging/windows/dravik.nsi)
  set(DRAVIK_INSTALLER ${PROJECT_BINARY_DIR}/dravik-${PROJECT_VERSION}-setup-${DRAVIK_ARCH}.exe)
  add_custom_command(OUTPUT ${DRAVIK_INSTALLER}
    COMMAND ${DRAVIK_MAKENSIS} -V2 -DARCH=${DRAVIK_ARCH} -DVERSION=${PROJECT_VERSION}
            -DBUILD_DIR=${PROJECT_BINARY_DIR} -DREADME=${PROJECT_SOURCE_DIR}/README.md
            -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUTFILE=${DRAVIK_INSTALLER} ${_script}
    DEPENDS ${_script} dravik dravik-render ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Making the ${DRAVIK_ARCH} installer with NSIS"
    VERBATIM)
  add_custom_target(dravik_installer ALL DEPENDS ${DRAVIK_INSTALLER})
  return()
endif()

# Linux: what `cmake --install` puts where, for the Debian package
# (scripts/package): the reference host in the programs' folder, the module
# and the platform runtime they share in a private folder of the library
# directory (no other program links the runtime), the README and the licence
# with the documentation. The MLT module, the frei0r plug-ins and the
# editors' files are installed by their own folders under adapters/.
set(DRAVIK_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/dravik)
set_target_properties(dravik PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(dravik-render PROPERTIES INSTALL_RPATH "$ORIGIN/../${DRAVIK_PRIVATE_LIBDIR}")
install(TARGETS dravik LIBRARY DESTINATION ${DRAVIK_PRIVATE_LIBDIR})
install(TARGETS dravik_platform LIBRARY DESTINATION ${DRAVIK_PRIVATE_LIBDIR}
        NAMELINK_SKIP)
install(TARGETS dravik-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
