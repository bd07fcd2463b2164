# The editor's speech-to-text tests download from a loopback HTTPS server.
if(TARGET vemo_montage_ui_tests AND TARGET vemo_testing_gui)
  target_link_libraries(vemo_montage_ui_tests PRIVATE vemo_testing_gui)
endif()

# Developer tools over the editor's speech to text and its subtitle files; the montage window
# tests run them from outside.
if(TARGET vemo_gui AND TARGET vemo_captions)
  add_executable(vemo_caption_ui ${CMAKE_CURRENT_LIST_DIR}/vemo_caption_ui.cpp)
  target_link_libraries(vemo_caption_ui PRIVATE vemo_gui vemo_testing)
  add_executable(vemo_caption_srt ${CMAKE_CURRENT_LIST_DIR}/vemo_caption_srt.cpp)
  target_link_libraries(vemo_caption_srt PRIVATE vemo_gui vemo_testing)
  if(TARGET vemo_montage_ui_tests)
    add_dependencies(vemo_montage_ui_tests vemo_caption_ui vemo_caption_srt)
    target_compile_definitions(vemo_montage_ui_tests PRIVATE
      VEMO_CAPTION_UI_TOOL="$<TARGET_FILE:vemo_caption_ui>"
      VEMO_CAPTION_SRT_TOOL="$<TARGET_FILE:vemo_caption_srt>")
  endif()
endif()
