# SPDX-License-Identifier: GPL-3.0-or-later
# Building for Windows (mingw-w64): set before any target is made.

# No libstdc++/libgcc DLLs to ship or to find at run time.
add_link_options(-static-libgcc -static-libstdc++)
# Texts and file names are UTF-8 in the sources and at the Win32 boundary.
add_compile_definitions(UNICODE _UNICODE)

# The program sits at the top of its folder, the help folder beside it.
set(CMAKE_INSTALL_BINDIR .)

# The emulator script is written once Qt is found (cmake/WindowsPackage.cmake).
set(TESSALO_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSALO_WINE_RUN})

# Qt's translation catalogues (.qm): Debian's (qt6-translations-l10n) are the
# same on every system, and the cross-built Qt has none of its own.
set(TESSALO_QT_TRANSLATIONS_DIR /usr/share/qt6/translations
  CACHE PATH "Qt's translation catalogues to ship with the Windows program")

# The picture libraries built for Windows (tools/windows/build-deps.sh) are
# static archives, libjpeg-turbo's DLL aside: pkg-config then lists what each
# archive needs in turn (libtiff's zlib and libjpeg) for the static link.
set(PKG_CONFIG_ARGN --static)
