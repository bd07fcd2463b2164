# Developer tool over the montage preview canvas: opens a project with a stand-in frame, runs
# mouse and key steps on the canvas, prints the outcome and takes shots.
if(TARGET vemo_gui)
  add_executable(vemo_canvas ${CMAKE_CURRENT_LIST_DIR}/vemo_canvas.cpp)
  target_link_libraries(vemo_canvas PRIVATE vemo_gui)
  if(TARGET vemo_montage_ui_tests)
    add_dependencies(vemo_montage_ui_tests vemo_canvas)
    target_compile_definitions(vemo_montage_ui_tests PRIVATE
      VEMO_CANVAS_TOOL="$<TARGET_FILE:vemo_canvas>")
  endif()
endif()
