# The About window's and the update check's web server, and the user guide pages beside the
# desktop program. Included by app/CMakeLists.txt once vemo_gui and vemo-studio exist.
set(VEMO_UPDATE_BASE_URL "https://vemo.app" CACHE STRING
  "The maker's web server: the version file, the installer page and the About window's link")
target_compile_definitions(vemo_gui PRIVATE VEMO_UPDATE_BASE_URL="${VEMO_UPDATE_BASE_URL}")

# Copied again whenever a page changes, not only when the program is linked.
file(GLOB VEMO_HELP_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/help/*.html)
set(VEMO_HELP_COPIES "")
foreach(page IN LISTS VEMO_HELP_PAGES)
  get_filename_component(name ${page} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/help/${name})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page} ${copy}
    DEPENDS ${page} VERBATIM)
  list(APPEND VEMO_HELP_COPIES ${copy})
endforeach()
add_custom_target(vemo_help_pages ALL DEPENDS ${VEMO_HELP_COPIES})
add_dependencies(vemo-studio vemo_help_pages)
