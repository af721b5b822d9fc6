# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program's resources, install layout and packages: a portable
# ZIP and a per-user NSIS installer (cpack -G "ZIP;NSIS" in build-windows/).
# Layout: tessalo.exe with the DLLs it needs beside it, Qt's plugins in
# platforms/, styles/ and imageformats/, Qt's Japanese texts in translations/,
# the help document in help/.

set(TESSALO_ICON ${PROJECT_SOURCE_DIR}/resources/tessalo.ico)
set(TESSALO_COPYRIGHT "Copyright © 2026 Tessalo developers")
set(TESSALO_MANIFEST ${CMAKE_BINARY_DIR}/generated/tessalo.manifest)
configure_file(${PROJECT_SOURCE_DIR}/resources/tessalo.manifest.in ${TESSALO_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/tessalo.rc.in ${CMAKE_BINARY_DIR}/generated/tessalo.rc @ONLY)
target_sources(tessalo PRIVATE ${CMAKE_BINARY_DIR}/generated/tessalo.rc)
set_property(SOURCE ${CMAKE_BINARY_DIR}/generated/tessalo.rc APPEND PROPERTY OBJECT_DEPENDS ${TESSALO_MANIFEST})
set_target_properties(tessalo PROPERTIES WIN32_EXECUTABLE ON)

# Qt's plugins that the program loads.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
  get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin ${qt_core_dll} DIRECTORY)
get_filename_component(qt_prefix ${qt_bin} DIRECTORY)
install(FILES ${qt_prefix}/plugins/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${qt_prefix}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
install(FILES ${qt_prefix}/plugins/imageformats/qgif.dll DESTINATION imageformats)
# The program reads WebP and TIFF itself (libwebp, libtiff) and ships no Qt
# plug-in for them; the tests write their WebP and TIFF pictures through Qt's
# plug-ins, built in a prefix of their own: copies beside the test programs,
# where Qt looks for plug-ins.
foreach(format IN ITEMS qwebp qtiff)
  # Looked up afresh each time: the prefixes change with the cache's keys.
  unset(TESSALO_PLUGIN_${format} CACHE)
  find_file(TESSALO_PLUGIN_${format} ${format}.dll PATHS ${TESSALO_WINDOWS_PREFIXES}
    PATH_SUFFIXES plugins/imageformats NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH NO_CACHE)
  if(NOT TESSALO_PLUGIN_${format})
    message(FATAL_ERROR "Qt's ${format}.dll is not in TESSALO_WINDOWS_PREFIXES (tools/windows/build-deps.sh builds it)")
  endif()
  file(COPY ${TESSALO_PLUGIN_${format}} DESTINATION ${CMAKE_BINARY_DIR}/tests/imageformats)
endforeach()

# Qt's own texts in Japanese (the dialogs' labels and buttons, the replace
# question), beside the program where it looks for them. Debian's catalogues
# (qt6-translations-l10n) are the same on every system; the cross-built Qt
# has none of its own. Also into the build tree, for the program run there.
set(TESSALO_QT_TRANSLATIONS ${TESSALO_QT_TRANSLATIONS_DIR}/qtbase_ja.qm)
if(NOT EXISTS ${TESSALO_QT_TRANSLATIONS})
  message(FATAL_ERROR "Qt's Japanese catalogue is missing: install qt6-translations-l10n")
endif()
file(COPY ${TESSALO_QT_TRANSLATIONS} DESTINATION ${CMAKE_BINARY_DIR}/translations)
install(FILES ${TESSALO_QT_TRANSLATIONS} DESTINATION translations)

# The DLLs the program and the plugins import, from the folders of every
# library built for Windows and of the mingw runtime.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
  OUTPUT_VARIABLE winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
set(TESSALO_DLL_DIRS ${qt_bin})
foreach(prefix IN LISTS TESSALO_WINDOWS_PREFIXES)
  list(APPEND TESSALO_DLL_DIRS ${prefix}/bin)
endforeach()
foreach(runtime IN ITEMS ${winpthread} ${libstdcxx})
  if(IS_ABSOLUTE ${runtime})
    get_filename_component(dir ${runtime} DIRECTORY)
    list(APPEND TESSALO_DLL_DIRS ${dir})
  endif()
endforeach()
list(REMOVE_DUPLICATES TESSALO_DLL_DIRS)

# The tests find the same DLLs through WINEPATH (Z: is the Linux root).
set(TESSALO_WINEPATH "")
foreach(dir IN LISTS TESSALO_DLL_DIRS)
  string(REPLACE "/" "\\" wine_dir "Z:${dir}")
  list(APPEND TESSALO_WINEPATH "${wine_dir}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/tests/windows/wine-run.in ${TESSALO_WINE_RUN} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(TESSALO_DLL_LINKS ${CMAKE_BINARY_DIR}/dll-links)
configure_file(${PROJECT_SOURCE_DIR}/cmake/WindowsRuntime.cmake.in ${CMAKE_BINARY_DIR}/WindowsRuntime.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/WindowsRuntime.cmake)

# The program's licence, beside it: Debian's copy of the GPL's text.
set(TESSALO_LICENSE_TEXT /usr/share/common-licenses/GPL-3
  CACHE FILEPATH "The GNU GPL version 3 as text, shipped as LICENSE.txt")
if(NOT EXISTS ${TESSALO_LICENSE_TEXT})
  message(FATAL_ERROR "The GPL's text is missing at ${TESSALO_LICENSE_TEXT} (Debian's base-files has it)")
endif()
install(FILES ${TESSALO_LICENSE_TEXT} DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME Tessalo)
set(CPACK_PACKAGE_VENDOR "Tessalo developers")
# Shown in the version information of the program and of its installer.
set(CPACK_TESSALO_COPYRIGHT "${TESSALO_COPYRIGHT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tessalo)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tessalo)
set(CPACK_PACKAGE_FILE_NAME Tessalo-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Per user, without administrator rights, in Japanese: a template of our own
# (cmake/nsis/NSIS.template.in), which also makes the Start menu entries, the
# "Open with" registration and the uninstall entry.
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/nsis)
set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\\\Programs")
set(CPACK_NSIS_DISPLAY_NAME Tessalo)
set(CPACK_NSIS_PACKAGE_NAME Tessalo)
set(CPACK_NSIS_MUI_ICON ${TESSALO_ICON})
set(CPACK_NSIS_MUI_UNIICON ${TESSALO_ICON})
# Debian's makensis makes a 32-bit installer unless told otherwise.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackWindows.cmake)
# The version as cpack has it, so that an installer of another version
# (cpack -D CPACK_PACKAGE_VERSION=...) is named after it.
file(WRITE ${CMAKE_BINARY_DIR}/CPackWindows.cmake
  "if(CPACK_GENERATOR STREQUAL \"NSIS\")\n  set(CPACK_PACKAGE_FILE_NAME \"Tessalo-\${CPACK_PACKAGE_VERSION}-win64-setup\")\nendif()\n")
