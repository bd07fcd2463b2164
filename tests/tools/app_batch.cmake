# Developer tool over the desktop program: one batch in the converter window, offscreen.
if(TARGET vemo_gui)
  add_executable(vemo_studio_batch ${CMAKE_CURRENT_LIST_DIR}/vemo_studio_batch.cpp)
  target_link_libraries(vemo_studio_batch PRIVATE vemo_gui)
  if(TARGET vemo_gui_tests)
    add_dependencies(vemo_gui_tests vemo_studio_batch)
    target_compile_definitions(vemo_gui_tests PRIVATE
      VEMO_STUDIO_BATCH_TOOL="$<TARGET_FILE:vemo_studio_batch>")
  endif()
endif()
