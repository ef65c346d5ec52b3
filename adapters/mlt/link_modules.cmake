# Links every module of the system's MLT module folder SOURCE into TARGET,
# except one of ours that may be installed there.
file(GLOB modules "${SOURCE}/*.so")
foreach(module IN LISTS modules)
  get_filename_component(name "${module}" NAME)
  if(NOT name STREQUAL "libmltdravik.so")
    file(CREATE_LINK "${module}" "${TARGET}/${name}" SYMBOLIC)
  endif()
endforeach()
