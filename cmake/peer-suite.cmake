# Where the public GIF test suite is looked for when PELKIN_PEER_SUITE_DIR
# does not say: shared/gifs/peer-suite beside the checkout. The one place
# this default is written: the build includes this file, and the scripts
# run it (`cmake -P cmake/peer-suite.cmake` prints the folder).
get_filename_component(PELKIN_DEFAULT_PEER_SUITE "${CMAKE_CURRENT_LIST_DIR}/../../shared/gifs/peer-suite" ABSOLUTE)
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${PELKIN_DEFAULT_PEER_SUITE}")
endif()
