# ProcessFrame of every effect, one target per family, through the shared
# host-object harness.
add_library(dravik_frame_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/frame_harness.cpp)
target_link_libraries(dravik_frame_harness PUBLIC dravik_effects dravik_hostmedia)
if(DRAVIK_FUZZ)
  # Still checked, but its copy and compare loops would swamp the coverage
  # feedback and the run time.
  target_compile_options(dravik_frame_harness PRIVATE -fno-sanitize=fuzzer-no-link)
endif()
foreach(_family crossfade fade chromakey wipe watermark)
  dravik_fuzz_target(${_family} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_family}_fuzz.cpp
                     LIBS dravik_frame_harness REPLAY_ARGS --generated 5000)
endforeach()
# The kernels' fast paths against their plain formulas.
dravik_fuzz_target(kernels SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels_fuzz.cpp
                   LIBS dravik_frame_harness REPLAY_ARGS --generated 5000)
