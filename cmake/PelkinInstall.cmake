# Install rules: the header, both libraries, a CMake package, two pkg-config
# files and, for Windows, what a player's developer needs beside the DLL.
# Every installed file finds the others relative to itself, so the tree can
# be installed to any prefix and moved afterwards.

# The static library is C++ inside, built without exceptions and RTTI, but
# it still calls the global allocation operators (the tests replace them to
# make allocations fail) and so needs the C++ runtime. A C program's linker
# driver does not add it: the runtime is whatever the C++ compiler links
# beyond what the C compiler does (libstdc++ for g++ and MinGW, libc++ and
# its ABI library for clang with -stdlib=libc++). libgcc_s is left out: the
# C driver brings libgcc itself, shared or static as the program chooses.
set(PELKIN_CXX_RUNTIME ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
if(PELKIN_CXX_RUNTIME)
  list(REMOVE_ITEM PELKIN_CXX_RUNTIME ${CMAKE_C_IMPLICIT_LINK_LIBRARIES} gcc_s)
  list(REMOVE_DUPLICATES PELKIN_CXX_RUNTIME)
endif()
# PRIVATE on a static library: exported as $<LINK_ONLY:...>, so anything
# that links pelkin::static links the runtime after it.
target_link_libraries(pelkin_static PRIVATE ${PELKIN_CXX_RUNTIME})

install(FILES include/pelkin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The licence travels with the library: where a Unix system keeps package
# documentation, and at the top of the Windows SDK beside README.txt, as a
# .txt file Windows opens with a double click.
if(WIN32)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(TARGETS pelkin pelkin_static EXPORT pelkinTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# CMake package: find_package(pelkin), targets pelkin::pelkin and
# pelkin::static. CMake writes the targets file relative to its own folder.
set(PELKIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pelkin)
install(EXPORT pelkinTargets NAMESPACE pelkin:: DESTINATION ${PELKIN_CMAKE_DIR})
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/pelkinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/pelkinConfig.cmake INSTALL_DESTINATION ${PELKIN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pelkinConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pelkinConfig.cmake ${PROJECT_BINARY_DIR}/pelkinConfigVersion.cmake
  DESTINATION ${PELKIN_CMAKE_DIR})

# pkg-config: pelkin.pc (the shared library; with --static the runtime for
# the archive of the same name) and pelkin-static.pc. The prefix is taken
# from where pkg-config finds the file (${pcfiledir}), not from the prefix
# given when configuring, so `cmake --install build --prefix DIR` works for
# any DIR. Install folders given as absolute paths stay as they are.
set(PELKIN_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${PELKIN_PC_DIR}")
  set(PELKIN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  string(REGEX REPLACE "[^/]+" ".." PELKIN_PC_UP "${PELKIN_PC_DIR}")
  set(PELKIN_PC_PREFIX "\${pcfiledir}/${PELKIN_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(PELKIN_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(PELKIN_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(PELKIN_PC_RUNTIME "")
foreach(lib ${PELKIN_CXX_RUNTIME})
  string(APPEND PELKIN_PC_RUNTIME " -l${lib}")
endforeach()
foreach(pc pelkin pelkin-static)
  configure_file(cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${PELKIN_PC_DIR})
endforeach()

# Windows: beside the DLL and the MinGW import library, the .def file and
# pelkin.lib, an import library in the short form Microsoft's linker (and
# lld-link) reads, made from the .def file so that it names exactly the six
# exports. llvm-dlltool makes it; the MinGW dlltool's archives are refused
# by a linker that wants every object safe for structured exceptions.
if(WIN32)
  install(FILES src/interface/pelkin.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  find_program(PELKIN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)
  if(PELKIN_LLVM_DLLTOOL)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(PELKIN_DLLTOOL_MACHINE i386:x86-64)
    else()
      set(PELKIN_DLLTOOL_MACHINE i386)
    endif()
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/pelkin.lib
      COMMAND ${PELKIN_LLVM_DLLTOOL} -m ${PELKIN_DLLTOOL_MACHINE}
        -d ${PROJECT_SOURCE_DIR}/src/interface/pelkin.def -l ${PROJECT_BINARY_DIR}/pelkin.lib
      DEPENDS ${PROJECT_SOURCE_DIR}/src/interface/pelkin.def
      COMMENT "Import library for Microsoft's linker: pelkin.lib")
    add_custom_target(pelkin_msvc_import_library ALL DEPENDS ${PROJECT_BINARY_DIR}/pelkin.lib)
    install(FILES ${PROJECT_BINARY_DIR}/pelkin.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
  else()
    message(WARNING "llvm-dlltool not found (Debian: llvm): no pelkin.lib for Microsoft's linker")
  endif()
  # What the SDK's reader sees first.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(PELKIN_SDK_ARCH "64-bit (x86-64)")
  else()
    set(PELKIN_SDK_ARCH "32-bit (i686)")
  endif()
  configure_file(cmake/sdk-README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
endif()
