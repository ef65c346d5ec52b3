# The Windows part of the platform: the portable sources and a thin mapping
# onto the system's component, automation, registry and graphics libraries,
# linked into the module statically so that no C++ type crosses a DLL.
add_library(dravik_platform STATIC
  ${DRAVIK_PLATFORM_PORTABLE_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/dialog_brush.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/dialog_backend.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/module_dialogs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/module_resources.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/debug_output.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/registry_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/typelib.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/self_registration.cpp
  # What a host program needs: module loading, its output files, the
  # registry's plug-in list.
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/library.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/host_files.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/windows/host_registry.cpp
)
target_include_directories(dravik_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(dravik_platform PUBLIC ole32 oleaut32 advapi32 kernel32 gdi32 user32 comdlg32 uuid)
