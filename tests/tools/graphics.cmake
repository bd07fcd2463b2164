# Developer tool over the montage graphics painter; the graphics tests run it from outside.
if(TARGET vemo_graphics)
  add_executable(vemo_draw_graphic ${CMAKE_CURRENT_LIST_DIR}/vemo_draw_graphic.cpp)
  target_link_libraries(vemo_draw_graphic PRIVATE vemo_graphics)
  if(TARGET vemo_graphics_tests)
    add_dependencies(vemo_graphics_tests vemo_draw_graphic)
    target_compile_definitions(vemo_graphics_tests PRIVATE
      VEMO_DRAW_GRAPHIC_TOOL="$<TARGET_FILE:vemo_draw_graphic>")
  endif()
endif()
