# Developer tools over the captions: a transcriber from the command line and the maker of the
# random-weight test models; both are also run from outside by the captions tests.
if(TARGET vemo_captions)
  add_executable(vemo_transcribe ${CMAKE_CURRENT_LIST_DIR}/vemo_transcribe.cpp)
  target_link_libraries(vemo_transcribe PRIVATE vemo_captions)
  add_executable(vemo_make_caption_models ${CMAKE_CURRENT_LIST_DIR}/vemo_make_caption_models.cpp)
  target_link_libraries(vemo_make_caption_models PRIVATE vemo_testing vemo_captions)
  if(TARGET vemo_captions_tests)
    add_dependencies(vemo_captions_tests vemo_transcribe vemo_make_caption_models)
    target_compile_definitions(vemo_captions_tests PRIVATE
      VEMO_TRANSCRIBE_TOOL="$<TARGET_FILE:vemo_transcribe>"
      VEMO_MAKE_CAPTION_MODELS_TOOL="$<TARGET_FILE:vemo_make_caption_models>")
  endif()
  add_executable(vemo_translate ${CMAKE_CURRENT_LIST_DIR}/vemo_translate.cpp)
  target_link_libraries(vemo_translate PRIVATE vemo_captions vemo_testing)
  if(TARGET vemo_captions_tests)
    add_dependencies(vemo_captions_tests vemo_translate)
    target_compile_definitions(vemo_captions_tests PRIVATE
      VEMO_TRANSLATE_TOOL="$<TARGET_FILE:vemo_translate>")
  endif()
endif()

# Fetches one catalogue model from a hub into the models folder, verified; run by the captions
# tests against a loopback HTTPS server.
if(TARGET vemo_captions)
  add_executable(vemo_model_fetch ${CMAKE_CURRENT_LIST_DIR}/vemo_model_fetch.cpp)
  target_link_libraries(vemo_model_fetch PRIVATE vemo_captions vemo_testing)
  if(TARGET vemo_captions_tests)
    add_dependencies(vemo_captions_tests vemo_model_fetch)
    target_compile_definitions(vemo_captions_tests PRIVATE
      VEMO_MODEL_FETCH_TOOL="$<TARGET_FILE:vemo_model_fetch>")
  endif()
endif()
