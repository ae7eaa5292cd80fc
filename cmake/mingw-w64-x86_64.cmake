# Cross-building for Windows x64 with Debian's mingw-w64 (posix threads, for std::thread and friends).
#
# The libraries that Debian does not ship built for Windows come from scripts/windows-deps, installed
# under one prefix: pass it as -DVIMO_WINDOWS_PREFIX=<folder> (or in the environment variable of that
# name). Qt for Windows (scripts/windows-deps qt) is found under -DVIMO_WINDOWS_QT_PREFIX=<folder>, given
# also as CMAKE_PREFIX_PATH, with Debian's own host tools (QT_HOST_PATH=/usr). Programs are linked
# statically against MinGW's C and C++ runtimes, so that they run from any folder without its DLLs
# beside them (scripts/package-windows links them against the DLLs that Qt uses too). Tests run under
# wine (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vimo_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vimo_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vimo_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_vimo_triplet}-windres)

if(NOT VIMO_WINDOWS_PREFIX AND DEFINED ENV{VIMO_WINDOWS_PREFIX})
  set(VIMO_WINDOWS_PREFIX "$ENV{VIMO_WINDOWS_PREFIX}")
endif()
# try_compile projects see the prefixes too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VIMO_WINDOWS_PREFIX VIMO_WINDOWS_QT_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_vimo_triplet} ${VIMO_WINDOWS_PREFIX} ${VIMO_WINDOWS_QT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks only at the prefix's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${VIMO_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
find_program(VIMO_WINE_PROGRAM NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VIMO_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VIMO_WINE_PROGRAM})
endif()
