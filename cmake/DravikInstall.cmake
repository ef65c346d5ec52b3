# What `cmake --install` puts where on Linux, for the Debian package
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
