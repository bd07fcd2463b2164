# The montage tools' dialog commands press keys and click through QTest. This fragment sorts after
# montage_shots.cmake and montage_ui.cmake, which declare the tools. The script test drives each
# of the editor's dialogs through vemo_montage_window on media made with ffmpeg (skipped without).
if(TARGET vemo_montage_window AND TARGET Qt6::Test)
  target_link_libraries(vemo_montage_window PRIVATE Qt6::Test)
  if(TARGET vemo_montage_shots)
    target_link_libraries(vemo_montage_shots PRIVATE Qt6::Test)
  endif()
  add_test(NAME montage_dialog_commands
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/montage_dialogs_test.sh $<TARGET_FILE:vemo_montage_window>)
  set_tests_properties(montage_dialog_commands PROPERTIES
    TIMEOUT ${VEMO_TEST_CAP_180} SKIP_RETURN_CODE 77 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
