# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with Debian's mingw-w64 (POSIX threads).
# TESSALO_WINDOWS_PREFIXES lists the folders of libraries built for Windows
# (Qt, libjpeg-turbo): find_package, find_library and pkg-config look there
# and in the mingw runtime, never in the host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TESSALO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSALO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSALO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSALO_MINGW}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# try_compile re-reads this file in a project of its own: hand the list on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSALO_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${TESSALO_MINGW} ${TESSALO_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(tessalo_pkg_config_dirs "")
foreach(prefix IN LISTS TESSALO_WINDOWS_PREFIXES)
  list(APPEND tessalo_pkg_config_dirs ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" tessalo_pkg_config_dirs "${tessalo_pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${tessalo_pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
