# Developer tools over the preview: the media readers and a screenshot of the preview pane; each
# is also run from outside by the preview tests.
if(TARGET vemo_preview)
  add_executable(vemo_media_tool ${CMAKE_CURRENT_LIST_DIR}/vemo_media_tool.cpp)
  target_link_libraries(vemo_media_tool PRIVATE vemo_preview)
  add_executable(vemo_preview_shot ${CMAKE_CURRENT_LIST_DIR}/vemo_preview_shot.cpp)
  target_link_libraries(vemo_preview_shot PRIVATE vemo_preview Qt6::Test)
  if(TARGET vemo_preview_tests)
    add_dependencies(vemo_preview_tests vemo_media_tool vemo_preview_shot)
    target_compile_definitions(vemo_preview_tests PRIVATE
      VEMO_MEDIA_TOOL="$<TARGET_FILE:vemo_media_tool>"
      VEMO_PREVIEW_SHOT_TOOL="$<TARGET_FILE:vemo_preview_shot>")
  endif()
endif()
