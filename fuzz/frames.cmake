# The frame fuzz target: every effect's ProcessFrame.
dravik_fuzz_target(frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_fuzz.cpp
                   LIBS dravik_effects dravik_hostmedia REPLAY_ARGS --generated 20000)
