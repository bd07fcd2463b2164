# vemo_update_check: one manual update check against a given server, printed as the user sees it.
if(TARGET vemo_gui)
  add_executable(vemo_update_check ${CMAKE_CURRENT_LIST_DIR}/vemo_update_check.cpp)
  target_link_libraries(vemo_update_check PRIVATE vemo_gui)
  if(TARGET vemo_gui_tests)
    add_dependencies(vemo_gui_tests vemo_update_check)
    target_compile_definitions(vemo_gui_tests PRIVATE
      VEMO_UPDATE_CHECK_TOOL="$<TARGET_FILE:vemo_update_check>")
  endif()
endif()
