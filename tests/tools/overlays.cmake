# Developer tools over the export pre-renders, slide videos and tracing; the graphics tests run
# them from outside.
if(TARGET vemo_graphics)
  foreach(tool vemo_prerender vemo_write_slide vemo_trace)
    add_executable(${tool} ${CMAKE_CURRENT_LIST_DIR}/${tool}.cpp)
    target_link_libraries(${tool} PRIVATE vemo_graphics)
  endforeach()
  if(TARGET vemo_graphics_tests)
    add_dependencies(vemo_graphics_tests vemo_prerender vemo_write_slide vemo_trace)
    target_compile_definitions(vemo_graphics_tests PRIVATE
      VEMO_PRERENDER_TOOL="$<TARGET_FILE:vemo_prerender>"
      VEMO_WRITE_SLIDE_TOOL="$<TARGET_FILE:vemo_write_slide>"
      VEMO_TRACE_TOOL="$<TARGET_FILE:vemo_trace>")
  endif()
endif()
