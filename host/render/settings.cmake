# Settings applied and read through the effects' properties dialogs.
target_sources(dravik-render PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_settings.cpp
)
