# Developer tools over the platform services; each is also run from outside by the platform tests.
if(TARGET vemo_platform)
  set(VEMO_PLATFORM_TOOLS vemo_fonts vemo_fetch vemo_play_tone)
  foreach(tool IN LISTS VEMO_PLATFORM_TOOLS)
    add_executable(${tool} ${CMAKE_CURRENT_LIST_DIR}/${tool}.cpp)
    target_link_libraries(${tool} PRIVATE vemo_platform)
  endforeach()
  if(TARGET vemo_platform_tests)
    add_dependencies(vemo_platform_tests ${VEMO_PLATFORM_TOOLS})
    target_compile_definitions(vemo_platform_tests PRIVATE
      VEMO_FONTS_TOOL="$<TARGET_FILE:vemo_fonts>"
      VEMO_FETCH_TOOL="$<TARGET_FILE:vemo_fetch>"
      VEMO_PLAY_TONE_TOOL="$<TARGET_FILE:vemo_play_tone>")
  endif()
endif()
