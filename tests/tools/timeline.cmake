# Developer tool over the montage timeline: loads a project into a hidden editor, runs timeline
# steps on it and prints the outcome; also run from outside by the montage window tests.
if(TARGET vemo_gui)
  add_executable(vemo_timeline ${CMAKE_CURRENT_LIST_DIR}/vemo_timeline.cpp)
  target_link_libraries(vemo_timeline PRIVATE vemo_gui)
  if(TARGET vemo_montage_ui_tests)
    add_dependencies(vemo_montage_ui_tests vemo_timeline)
    target_compile_definitions(vemo_montage_ui_tests PRIVATE
      VEMO_TIMELINE_TOOL="$<TARGET_FILE:vemo_timeline>")
  endif()
endif()
