target_sources(dravik_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/host_files.cpp)
