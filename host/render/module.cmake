# Module access (registry or the built module) and the registry commands.
target_sources(dravik-render PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/module_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cmd_registry.cpp
)
# Without a registration the host loads the module it was built with.
target_compile_definitions(dravik-render PRIVATE DRAVIK_BUILT_MODULE="$<TARGET_FILE:dravik>")
add_dependencies(dravik-render dravik)
