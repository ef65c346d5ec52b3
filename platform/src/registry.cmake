# Registry, registrar, run-time module loading.
target_sources(dravik_platform PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/registry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/registrar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/library.cpp
)
