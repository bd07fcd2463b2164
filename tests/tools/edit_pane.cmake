# The edit pane run without a window: edits by script, prints the cut list, renders it. Also run
# from outside by the preview tests.
if(TARGET vemo_preview)
  add_executable(vemo_edit_pane ${CMAKE_CURRENT_LIST_DIR}/vemo_edit_pane.cpp)
  target_link_libraries(vemo_edit_pane PRIVATE vemo_preview Qt6::Widgets)
  if(TARGET vemo_preview_tests)
    add_dependencies(vemo_preview_tests vemo_edit_pane)
    target_compile_definitions(vemo_preview_tests PRIVATE
      VEMO_EDIT_PANE_TOOL="$<TARGET_FILE:vemo_edit_pane>")
  endif()
endif()
