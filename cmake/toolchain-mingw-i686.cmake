# Cross build for 32-bit Windows with the Debian mingw-w64 toolchain (the
# POSIX-threads flavour, whose libstdc++ has std::thread and friends), test
# programs run under Wine.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PELKIN_MINGW_TRIPLE i686-w64-mingw32)
set(PELKIN_MINGW_DEBIAN_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
