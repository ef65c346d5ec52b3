# Registration scripts, one per class of the module.
foreach(_script
    "101|DRVideoEffectPlugin" "102|DRPluginInfo" "104|VideoCrossFade" "105|VideoFadeIn"
    "106|VideoFadeOut" "107|VideoOverlay" "108|VideoChromaKey" "109|VideoWipe"
    "110|VideoWatermark")
  string(REPLACE "|" ";" _parts "${_script}")
  list(GET _parts 0 _id)
  list(GET _parts 1 _name)
  list(APPEND DRAVIK_RESOURCE_ENTRIES "REGISTRY|${_id}|${CMAKE_CURRENT_SOURCE_DIR}/registry/${_name}.rgs")
endforeach()
