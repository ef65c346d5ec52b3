# The wipe patterns and audio mix against the memcpy baseline; prints each
# case's time as a ratio to the memcpy of the same frame size.
add_executable(dravik_wipe_bench ${CMAKE_CURRENT_LIST_DIR}/wipe_bench.cpp)
target_include_directories(dravik_wipe_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dravik_wipe_bench PRIVATE dravik_wipe_kernels benchmark::benchmark)
