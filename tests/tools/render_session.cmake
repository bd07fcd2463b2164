# Developer tools over the montage preview session and the timeline mix-down; each is also run
# from outside by the render tests.
if(TARGET vemo_render)
  add_executable(vemo_montage_preview ${CMAKE_CURRENT_LIST_DIR}/vemo_montage_preview.cpp)
  target_link_libraries(vemo_montage_preview PRIVATE vemo_render)
  add_executable(vemo_montage_mixdown ${CMAKE_CURRENT_LIST_DIR}/vemo_montage_mixdown.cpp)
  target_link_libraries(vemo_montage_mixdown PRIVATE vemo_render)
  if(TARGET vemo_render_tests)
    add_dependencies(vemo_render_tests vemo_montage_preview vemo_montage_mixdown)
    target_compile_definitions(vemo_render_tests PRIVATE
      VEMO_MONTAGE_PREVIEW_TOOL="$<TARGET_FILE:vemo_montage_preview>"
      VEMO_MONTAGE_MIXDOWN_TOOL="$<TARGET_FILE:vemo_montage_mixdown>")
  endif()
endif()
