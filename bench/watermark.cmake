# The watermark's frame step over the presets, beside the one-frame memcpy.
add_executable(watermark_bench ${CMAKE_CURRENT_LIST_DIR}/watermark_bench.cpp)
target_include_directories(watermark_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(watermark_bench PRIVATE dravik_watermark_kernels benchmark::benchmark)
