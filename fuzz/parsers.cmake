# The parser and dialog-field fuzz targets. Their replay tests also run a
# fixed series of edits of every corpus file (--mutations), and
# the files the module ships as they are now, beside their copies in the
# corpora, so that a change to them meets the fuzz checks.
function(dravik_parser_fuzz name libs mutations)
  dravik_fuzz_target(${name}
                     SOURCES ${DRAVIK_FUZZ_DIR}/${name}_fuzz.cpp ${DRAVIK_FUZZ_DIR}/parser_check.cpp
                     LIBS ${libs}
                     REPLAY_ARGS --mutations ${mutations} ${ARGN})
endfunction()

file(GLOB _dravik_scripts "${PROJECT_SOURCE_DIR}/resources/registry/*.rgs")
dravik_parser_fuzz(registry dravik_platform 400)
dravik_parser_fuzz(registrar dravik_platform 60 ${_dravik_scripts})
dravik_parser_fuzz(typelib dravik_platform 300 ${PROJECT_SOURCE_DIR}/resources/typelib/dravik.idl)
dravik_parser_fuzz(dialog_numbers dravik_effects 40)
