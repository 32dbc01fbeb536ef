# CMake toolchain for 64-bit Windows with Debian's mingw-w64 compilers.
# The posix-thread variants are used: Qt needs std::thread and friends.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)

# Libraries come only from the mingw sysroot and from the cross-built
# prefixes listed (colon-separated) in MELVIX_WIN64_ROOTS, never from the
# Linux system. An environment variable, not a cache entry, so that CMake's
# own try-compile projects see the same roots.
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
if(DEFINED ENV{MELVIX_WIN64_ROOTS})
  string(REPLACE ":" ";" _melvix_roots "$ENV{MELVIX_WIN64_ROOTS}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${_melvix_roots})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
