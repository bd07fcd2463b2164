# Pictures of the montage editor on each of its pages, for people to look at (under xvfb-run);
# also run from outside by the montage window tests.
if(TARGET vemo_gui)
  add_executable(vemo_montage_shots ${CMAKE_CURRENT_LIST_DIR}/vemo_montage_shots.cpp)
  target_link_libraries(vemo_montage_shots PRIVATE vemo_gui)
  if(TARGET vemo_montage_ui_tests)
    add_dependencies(vemo_montage_ui_tests vemo_montage_shots)
    target_compile_definitions(vemo_montage_ui_tests PRIVATE
      VEMO_MONTAGE_SHOTS_TOOL="$<TARGET_FILE:vemo_montage_shots>")
  endif()
endif()
