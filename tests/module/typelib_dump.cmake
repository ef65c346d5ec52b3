# typelib_dump_test: every late-binding answer of the module's type library
# against the system loader's answers for the widl-compiled library, one
# table for every platform. On Linux the platform's loader reads the IDL; on
# Windows (the cross build, run under Wine) the system's reads the DLL's
# TYPELIB resource. The table is compiled in, so the test opens no file but
# the library. Plain portable C++ over ITypeLib/ITypeInfo, for both builds.
set(typelib_dir "${CMAKE_CURRENT_LIST_DIR}")
set(typelib_table "${typelib_dir}/typelib_dump.table")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${typelib_table}")
file(READ "${typelib_table}" typelib_table_text)
file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/typelib_dump_table.cpp"
     CONTENT "// Generated from typelib_dump.table.\nextern const char kTypeLibDumpTable[];\nconst char kTypeLibDumpTable[] = R\"TABLE(${typelib_table_text})TABLE\";\n")
add_executable(typelib_dump_test "${typelib_dir}/typelib_dump_test.cpp" "${typelib_dir}/typelib_dump.cpp"
                                 "${CMAKE_CURRENT_BINARY_DIR}/typelib_dump_table.cpp")
target_include_directories(typelib_dump_test PRIVATE "${typelib_dir}")
target_link_libraries(typelib_dump_test PRIVATE dravik_platform GTest::gtest_main)
if(WIN32)
  target_link_libraries(typelib_dump_test PRIVATE oleaut32 ole32)
  set(typelib_source "$<TARGET_FILE:dravik>")
  add_dependencies(typelib_dump_test dravik)
else()
  set(typelib_source "${PROJECT_SOURCE_DIR}/resources/typelib/dravik.idl")
endif()
# A full path: the system's loader registers a library it finds by name.
target_compile_definitions(typelib_dump_test PRIVATE DRAVIK_TYPELIB_PATH="${typelib_source}")
# The system's loader registers the library it reads: under Wine it takes
# turns with the tests that register and remove the module.
gtest_discover_tests(typelib_dump_test PROPERTIES RESOURCE_LOCK registry)
