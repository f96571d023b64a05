# The resources of Popnote.exe: the application icon and the version record. The icon is
# drawn as text in mainicon.txt and turned into an .ico file by make_icon.py.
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

set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/mainicon.rc PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR}/res
  OBJECT_DEPENDS ${popnote_icon})
target_sources(Popnote PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mainicon.rc
  ${CMAKE_CURRENT_LIST_DIR}/version.rc
  ${popnote_icon})
