# The dialog-window layer and its headless backend.
target_sources(dravik_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dialog_template.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_brush.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_window.cpp
)
