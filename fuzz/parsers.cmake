# The parser fuzz target: libFuzzer with DRAVIK_FUZZ, otherwise a replay
# test over mutations of the real registry text, scripts and IDL.
if(DRAVIK_FUZZ)
  add_executable(parser_fuzz ${CMAKE_CURRENT_LIST_DIR}/parser_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/parser_libfuzzer_main.cpp)
  target_link_options(parser_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(parser_fuzz PRIVATE dravik_platform)
else()
  add_executable(parser_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/parser_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/parser_replay_main.cpp)
  target_link_libraries(parser_fuzz_replay PRIVATE dravik_platform)
  file(GLOB _scripts "${PROJECT_SOURCE_DIR}/resources/registry/*.rgs")
  add_test(NAME parser_fuzz_replay
           COMMAND parser_fuzz_replay ${CMAKE_CURRENT_BINARY_DIR}/parser-fuzz-registry.reg
                   ${PROJECT_SOURCE_DIR}/resources/typelib/dravik.idl ${_scripts})
endif()
