# 32-bit x86 Linux build on a 64-bit Debian host with g++-multilib: the same
# compiler family as the shipped 32-bit DLL, the i386 libraries from
# /usr/lib/i386-linux-gnu (libgif-dev:i386, libpng-dev:i386). The programs
# run on the host as they are; GoogleTest is built from its sources. Flags
# given on the command line replace the -m32 below: give it there too.
#
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-i686.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
