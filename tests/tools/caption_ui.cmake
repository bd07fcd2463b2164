# The editor's speech-to-text tests download from a loopback HTTPS server.
if(TARGET vemo_montage_ui_tests AND TARGET vemo_testing_gui)
  target_link_libraries(vemo_montage_ui_tests PRIVATE vemo_testing_gui)
endif()
