# Developer tool over the desktop program: pictures of its windows (run under xvfb-run).
if(TARGET vemo_gui)
  add_executable(vemo_studio_shots ${CMAKE_CURRENT_LIST_DIR}/vemo_studio_shots.cpp)
  target_link_libraries(vemo_studio_shots PRIVATE vemo_gui)
  if(TARGET vemo_gui_tests)
    add_dependencies(vemo_gui_tests vemo_studio_shots)
    target_compile_definitions(vemo_gui_tests PRIVATE
      VEMO_STUDIO_SHOTS_TOOL="$<TARGET_FILE:vemo_studio_shots>")
  endif()
endif()
