# The release archive, dist/Popnote-<version>-win32.zip: Popnote.exe, README.txt for
# Windows users and SHA256SUMS. scripts/release.sh builds the target "release", which
# packs the archive anew each time, with the entry dates that SOURCE_DATE_EPOCH gives.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/release/README.txt
               @ONLY)
set(popnote_release_zip ${PROJECT_SOURCE_DIR}/dist/Popnote-${PROJECT_VERSION}-win32.zip)
add_custom_target(release
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/dist
  COMMAND ${POPNOTE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_zip.py ${popnote_release_zip}
          $<TARGET_FILE:Popnote> ${CMAKE_CURRENT_BINARY_DIR}/release/README.txt
  DEPENDS Popnote
  COMMENT "Packing ${popnote_release_zip}"
  VERBATIM)
