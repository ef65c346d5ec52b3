# Cross build of dravik.dll for 32-bit Windows with mingw-w64 (posix thread
# model, for std::mutex). SSE2 arithmetic instead of the x87 unit, so that
# every double rounds as on the 64-bit and Linux builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(_triple i686-w64-mingw32)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(DRAVIK_WIDL_TARGET win32)
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
