# Dialog templates and their dialog-init lists, embedded as resource script
# text; the dialog-window layer parses the block of the id it is asked for.
foreach(_dialog "205|fade" "203|wipe" "218|watermark")
  string(REPLACE "|" ";" _parts "${_dialog}")
  list(GET _parts 0 _id)
  list(GET _parts 1 _file)
  list(APPEND DRAVIK_RESOURCE_ENTRIES "DIALOG|${_id}|${CMAKE_CURRENT_SOURCE_DIR}/dialogs/${_file}.rc")
  list(APPEND DRAVIK_RESOURCE_ENTRIES "DLGINIT|${_id}|${CMAKE_CURRENT_SOURCE_DIR}/dialogs/${_file}.rc")
endforeach()
