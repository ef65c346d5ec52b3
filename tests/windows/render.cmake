# dravik-render.exe against the Linux build's dravik-render: the settings
# stored through the real dialogs, one frame per effect, wipe pattern and
# watermark preset (BMP and WAV files), what info tells, each shared
# command's help, and how frame guards its inputs and outputs, byte for byte.
if(DRAVIK_LINUX_BUILD)
  foreach(_mode settings frames info help outputs)
    add_test(NAME windows.render_${_mode}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/compare_render.py ${_mode}
                     "${DRAVIK_LINUX_BUILD}/bin/dravik-render" ${DRAVIK_WINE} $<TARGET_FILE:dravik-render>
                     "${CMAKE_CURRENT_BINARY_DIR}/render_${_mode}")
    # Whether the module is registered or not, the host reaches the same
    # file; a half-registered one it would not.
    set_tests_properties(windows.render_${_mode} PROPERTIES RESOURCE_LOCK registry)
  endforeach()
endif()

# Its own BMP and WAV readers on hostile headers, on each architecture.
add_test(NAME windows.render_hostile_files
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/hostile_files.py
                 ${DRAVIK_WINE} $<TARGET_FILE:dravik-render> "${CMAKE_CURRENT_BINARY_DIR}/render_hostile")
# It creates the effects as the other runs do: not while a test registers
# or unregisters the module.
set_tests_properties(windows.render_hostile_files PROPERTIES RESOURCE_LOCK registry)
