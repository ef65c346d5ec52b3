# The rendering core of dravik-render (media input and output, the timeline,
# the host's frame objects and the render loop) and its commands.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DRAVIK_FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavfilter libavutil libswscale libswresample)
find_package(Threads REQUIRED)

add_library(dravik_render_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clip_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/title.cpp
)
target_include_directories(dravik_render_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dravik_render_core PUBLIC dravik_arith dravik_platform dravik_hostobject PkgConfig::DRAVIK_FFMPEG
  Threads::Threads)

target_sources(dravik-render PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cmd_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_demo.cpp
)
target_link_libraries(dravik-render PRIVATE dravik_render_core)
