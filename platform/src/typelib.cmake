# Type libraries: loading from IDL text, registration.
target_sources(dravik_platform PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/typelib.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/typelib_registration.cpp
)
