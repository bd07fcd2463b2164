# Developer tools over the montage renderer's texts and pixel operations; each is also run from
# outside by the render tests.
if(TARGET vemo_render)
  add_executable(vemo_graph_text ${CMAKE_CURRENT_LIST_DIR}/vemo_graph_text.cpp)
  target_link_libraries(vemo_graph_text PRIVATE vemo_render)
  add_executable(vemo_frame_ops ${CMAKE_CURRENT_LIST_DIR}/vemo_frame_ops.cpp)
  target_link_libraries(vemo_frame_ops PRIVATE vemo_render)
  if(TARGET vemo_render_tests)
    add_dependencies(vemo_render_tests vemo_graph_text vemo_frame_ops)
    target_compile_definitions(vemo_render_tests PRIVATE
      VEMO_GRAPH_TEXT_TOOL="$<TARGET_FILE:vemo_graph_text>"
      VEMO_FRAME_OPS_TOOL="$<TARGET_FILE:vemo_frame_ops>")
  endif()
endif()

if(TARGET vemo_render)
  add_executable(vemo_montage_export ${CMAKE_CURRENT_LIST_DIR}/vemo_montage_export.cpp)
  target_link_libraries(vemo_montage_export PRIVATE vemo_render)
  if(TARGET vemo_render_tests)
    add_dependencies(vemo_render_tests vemo_montage_export)
    target_compile_definitions(vemo_render_tests PRIVATE
      VEMO_MONTAGE_EXPORT_TOOL="$<TARGET_FILE:vemo_montage_export>")
  endif()
endif()
