# The type library: its IDL text is the embedded description as well.
list(APPEND DRAVIK_RESOURCE_ENTRIES "TYPELIB|1|${CMAKE_CURRENT_SOURCE_DIR}/typelib/dravik.idl")
