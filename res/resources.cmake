# The resources of Popnote.exe: the application icon, the version record and the
# application manifest. The icon is drawn as text in mainicon.txt and turned into an .ico
# file by make_icon.py; the version record and the manifest take the project's version.
enable_language(RC)

set(POPNOTE_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Python 3 that draws the icon and reads the resources back in the tests")

set(popnote_icon ${CMAKE_CURRENT_BINARY_DIR}/res/mainicon.ico)
add_custom_command(
  OUTPUT ${popnote_icon}
  COMMAND ${POPNOTE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_icon.py
          ${CMAKE_CURRENT_LIST_DIR}/mainicon.txt ${popnote_icon}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_icon.py ${CMAKE_CURRENT_LIST_DIR}/mainicon.txt
  COMMENT "Drawing mainicon.ico"
  VERBATIM)

configure_file(${CMAKE_CURRENT_LIST_DIR}/popnote_version.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/res/popnote_version.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/popnote.manifest.in
               ${CMAKE_CURRENT_BINARY_DIR}/res/popnote.manifest @ONLY)

set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/mainicon.rc PROPERTIES
  OBJECT_DEPENDS ${popnote_icon})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/manifest.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/res/popnote.manifest)
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/mainicon.rc ${CMAKE_CURRENT_LIST_DIR}/version.rc
  ${CMAKE_CURRENT_LIST_DIR}/manifest.rc
  PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR}/res)
target_sources(Popnote PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mainicon.rc
  ${CMAKE_CURRENT_LIST_DIR}/version.rc
  ${CMAKE_CURRENT_LIST_DIR}/manifest.rc
  ${popnote_icon})
