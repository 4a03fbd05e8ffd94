# Cross build for 64-bit Windows (x86-64) with the Debian mingw-w64 toolchain
# (the POSIX-threads flavour, as for 32 bits), test programs run under Wine.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PELKIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(PELKIN_MINGW_DEBIAN_ARCH x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
