# Developer tool over the montage timeline's painter: paint times of a generated 2-hour project.
if(TARGET vemo_gui)
  add_executable(vemo_timeline_paint_bench ${CMAKE_CURRENT_LIST_DIR}/vemo_timeline_paint_bench.cpp)
  target_link_libraries(vemo_timeline_paint_bench PRIVATE vemo_gui)
  if(TARGET vemo_montage_ui_tests)
    add_dependencies(vemo_montage_ui_tests vemo_timeline_paint_bench)
    target_compile_definitions(vemo_montage_ui_tests PRIVATE
      VEMO_TIMELINE_PAINT_BENCH="$<TARGET_FILE:vemo_timeline_paint_bench>")
  endif()
endif()
