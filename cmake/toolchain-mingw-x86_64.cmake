# Cross build for 64-bit Windows (x86-64) with the Debian mingw-w64 toolchain
# (the POSIX-threads flavour, as for 32 bits), test programs run under Wine.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PELKIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(PELKIN_MINGW_DEBIAN_ARCH x86-64)
# The 64-bit loader itself (Debian keeps it in /usr/lib/wine): Debian's
# `wine` starts the 32-bit loader, which hands a PE32+ program on to the
# 64-bit one, and under load that hand-over now and then fails before the
# program starts ("Application could not be started").
set(PELKIN_WINE_NAMES wine64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
