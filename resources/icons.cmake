# Icon bitmaps, 80 x 60, 24 bits per pixel (drawn by tools/make_icons.py).
foreach(_icon 202 203 204 207 215)
  list(APPEND DRAVIK_RESOURCE_ENTRIES "BITMAP|${_icon}|${CMAKE_CURRENT_SOURCE_DIR}/icons/${_icon}.bmp")
endforeach()
