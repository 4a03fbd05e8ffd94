# The part the two Windows toolchain files share; each sets
# CMAKE_SYSTEM_PROCESSOR, PELKIN_MINGW_TRIPLE, PELKIN_MINGW_DEBIAN_ARCH and
# optionally PELKIN_WINE_NAMES, then includes this.
#
# Wine reads WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES from the environment
# of ctest; scripts/ci/windows.sh sets them for an unattended run.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${PELKIN_MINGW_TRIPLE}-gcc-posix)
find_program(CMAKE_CXX_COMPILER NAMES ${PELKIN_MINGW_TRIPLE}-g++-posix)
find_program(CMAKE_RC_COMPILER NAMES ${PELKIN_MINGW_TRIPLE}-windres)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER OR NOT CMAKE_RC_COMPILER)
  message(FATAL_ERROR "The ${PELKIN_MINGW_TRIPLE} cross tools were not found "
    "(Debian: g++-mingw-w64-${PELKIN_MINGW_DEBIAN_ARCH}-posix, binutils-mingw-w64-${PELKIN_MINGW_DEBIAN_ARCH}).")
endif()

# Headers and libraries come only from the target's sysroot, programs only
# from the build machine. The sysroot sits beside the compiler's bin folder.
get_filename_component(PELKIN_MINGW_BIN "${CMAKE_CXX_COMPILER}" DIRECTORY)
get_filename_component(PELKIN_MINGW_SYSROOT "${PELKIN_MINGW_BIN}/../${PELKIN_MINGW_TRIPLE}" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH "${PELKIN_MINGW_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest (and gtest_discover_tests) start every test program through this:
# the loader named in PELKIN_WINE_NAMES, else wine, which runs PE32 and
# PE32+ programs alike.
find_program(PELKIN_WINE NAMES ${PELKIN_WINE_NAMES} wine PATHS /usr/lib/wine)
if(PELKIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PELKIN_WINE}")
endif()
