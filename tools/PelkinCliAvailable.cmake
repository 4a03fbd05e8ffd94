# Sets PELKIN_CLI_AVAILABLE when the pelkin tool can be built here: tools
# are on, the build is native (the tool is a developer's aid; the Windows
# cross build ships only the DLL) and libpng is found. tools/ and
# tests/cli/ both include this, so they agree without depending on the
# order in which they are added.
set(PELKIN_CLI_AVAILABLE OFF)
if(PELKIN_BUILD_TOOLS AND NOT CMAKE_CROSSCOMPILING)
  find_package(PNG QUIET)
  if(PNG_FOUND)
    set(PELKIN_CLI_AVAILABLE ON)
  endif()
endif()
