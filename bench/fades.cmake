# The cross fade, fade, chroma key and audio mixing kernels against the
# memcpy of the same traffic; prints each case's ratio after the run.
add_executable(dravik_fades_bench ${CMAKE_CURRENT_LIST_DIR}/fades_bench.cpp)
target_include_directories(dravik_fades_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dravik_fades_bench PRIVATE dravik_crossfade_kernels dravik_fade_kernels
                      dravik_chromakey_overlay_kernels benchmark::benchmark)
