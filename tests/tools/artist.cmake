# Developer tool over the artist drawing videos; also run from outside by the artist tests.
if(TARGET vemo_artist)
  add_executable(vemo_artist_draw ${CMAKE_CURRENT_LIST_DIR}/vemo_artist_draw.cpp)
  target_link_libraries(vemo_artist_draw PRIVATE vemo_artist)
  if(TARGET vemo_artist_tests)
    add_dependencies(vemo_artist_tests vemo_artist_draw)
    target_compile_definitions(vemo_artist_tests PRIVATE
      VEMO_ARTIST_DRAW_TOOL="$<TARGET_FILE:vemo_artist_draw>")
  endif()
endif()
