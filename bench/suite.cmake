# The benchmark suite that scripts/bench runs: every kernel family that has
# landed, the memcpy baselines, the FFmpeg peers and the thread scaling, in
# one executable so that one run times them side by side.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(DRAVIK_LIBAV IMPORTED_TARGET libavfilter libavutil)
endif()

if(DRAVIK_LIBAV_FOUND)
  set(_suite_sources
    ${CMAKE_CURRENT_LIST_DIR}/suite_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/suite_peers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/suite_scaling.cpp
    ${CMAKE_CURRENT_LIST_DIR}/peer_ffmpeg.cpp
  )
  set(_suite_libs benchmark::benchmark PkgConfig::DRAVIK_LIBAV)
  # A family joins the suite once its kernel library exists; the report
  # lists the cases of the others as missing.
  foreach(_family crossfade fade chromakey_overlay wipe watermark)
    set(_file ${CMAKE_CURRENT_LIST_DIR}/suite_${_family}.cpp)
    if(TARGET dravik_${_family}_kernels AND EXISTS ${_file})
      list(APPEND _suite_sources ${_file})
      list(APPEND _suite_libs dravik_${_family}_kernels)
    endif()
  endforeach()
  # The cross fade driven as an effect object, over host frame objects.
  if(TARGET dravik_crossfade AND TARGET dravik_hostmedia)
    list(APPEND _suite_sources ${CMAKE_CURRENT_LIST_DIR}/suite_objects.cpp)
    list(APPEND _suite_libs dravik_crossfade dravik_hostmedia)
  endif()
  add_executable(dravik_bench_suite ${_suite_sources})
  target_include_directories(dravik_bench_suite PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(dravik_bench_suite PRIVATE ${_suite_libs})
else()
  message(STATUS "libavfilter not found: dravik_bench_suite is not built")
endif()
