# The wipe patterns' differential fuzz target.
dravik_fuzz_target(wipe_patterns SOURCES ${CMAKE_CURRENT_LIST_DIR}/wipe_patterns_fuzz.cpp
                   LIBS dravik_wipe_kernels dravik_framework REPLAY_ARGS --generated 20000)
