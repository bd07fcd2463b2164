# Developer tool over the montage editor frame: opens it as the converter does, runs commands,
# prints its state; also run from outside by the montage window tests.
if(TARGET vemo_gui)
  add_executable(vemo_montage_window ${CMAKE_CURRENT_LIST_DIR}/vemo_montage_window.cpp)
  target_link_libraries(vemo_montage_window PRIVATE vemo_gui)
  if(TARGET vemo_montage_ui_tests)
    add_dependencies(vemo_montage_ui_tests vemo_montage_window)
    target_compile_definitions(vemo_montage_ui_tests PRIVATE
      VEMO_MONTAGE_WINDOW_TOOL="$<TARGET_FILE:vemo_montage_window>")
  endif()
endif()
