# Developer tools over the shell: the interface texts and settings.ini; each is also run from
# outside by the shell tests.
if(TARGET vemo_shell)
  add_executable(vemo_ui_text ${CMAKE_CURRENT_LIST_DIR}/vemo_ui_text.cpp)
  target_link_libraries(vemo_ui_text PRIVATE vemo_shell)
  add_executable(vemo_settings_rewrite ${CMAKE_CURRENT_LIST_DIR}/vemo_settings_rewrite.cpp)
  target_link_libraries(vemo_settings_rewrite PRIVATE vemo_shell)
  if(TARGET vemo_shell_tests)
    add_dependencies(vemo_shell_tests vemo_ui_text vemo_settings_rewrite)
    target_compile_definitions(vemo_shell_tests PRIVATE
      VEMO_UI_TEXT_TOOL="$<TARGET_FILE:vemo_ui_text>"
      VEMO_SETTINGS_REWRITE_TOOL="$<TARGET_FILE:vemo_settings_rewrite>")
  endif()
endif()
