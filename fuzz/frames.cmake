# The frame fuzz target. With clang and DRAVIK_FUZZ=ON it builds for
# libFuzzer; otherwise a replay driver runs it over generated inputs as a test.
if(DRAVIK_FUZZ)
  add_executable(frame_fuzz ${CMAKE_CURRENT_LIST_DIR}/frame_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/libfuzzer_main.cpp)
  target_link_options(frame_fuzz PRIVATE -fsanitize=fuzzer)
else()
  add_executable(frame_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/frame_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  add_test(NAME frame_fuzz_replay COMMAND frame_fuzz_replay)
endif()
foreach(_t frame_fuzz frame_fuzz_replay)
  if(TARGET ${_t})
    target_link_libraries(${_t} PRIVATE dravik_effects dravik_hostmedia)
  endif()
endforeach()
