# The wipe patterns' differential fuzz target: libFuzzer with DRAVIK_FUZZ,
# otherwise the replay driver over generated inputs, run as a test.
if(DRAVIK_FUZZ)
  add_executable(wipe_patterns_fuzz ${CMAKE_CURRENT_LIST_DIR}/wipe_patterns_fuzz.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/libfuzzer_main.cpp)
  target_link_options(wipe_patterns_fuzz PRIVATE -fsanitize=fuzzer)
  set(_wipe_fuzz wipe_patterns_fuzz)
else()
  add_executable(wipe_patterns_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/wipe_patterns_fuzz.cpp
                                           ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  add_test(NAME wipe_patterns_fuzz_replay COMMAND wipe_patterns_fuzz_replay)
  set(_wipe_fuzz wipe_patterns_fuzz_replay)
endif()
target_include_directories(${_wipe_fuzz} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(${_wipe_fuzz} PRIVATE dravik_wipe_kernels dravik_framework)
